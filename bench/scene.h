// One proximity sound object, created through the module from a scenery record whose
// entries are made up for a benchmark, and destroyed through the module.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "baselines.h"
#include "fake_host.h"
#include "host/host_abi.h"

namespace bench {

enum class Mix { OutOfRange, InRange, Half };  // half: in range and out in turn, in first

const char* mixName(Mix mix);

// An entry text: a place of placeLength characters, "=", a sound file. The place's first
// character decides its distance in the fake world (fake_host.h). In the geo world the place
// is a latitude and a longitude, and placeLength plays no part.
std::string entryText(Mix mix, int32_t index, int32_t placeLength,
                      fake_host::World world = fake_host::World::Letters);

class Scene {
public:
    // The fake host of that world must be installed. The object is created, read from its tags (range one
    // nautical mile), prepared, and updated once so that the shared sound is loaded.
    Scene(Mix mix, int32_t entryCount, int32_t placeLength,
          fake_host::World world = fake_host::World::Letters);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    ObjectHandle handle() const { return handle_; }
    // The update's calls, decided from the fake world alone, for the baseline to replay.
    const baseline::UpdatePlan& plan() const { return plan_; }

private:
    ObjectHandle handle_ = nullptr;
    std::vector<uint8_t> inRange_;
    std::vector<float> volumes_;
    baseline::UpdatePlan plan_{};
};

}  // namespace bench
