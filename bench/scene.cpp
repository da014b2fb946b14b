/*
 * Builds one object through the module's own callbacks and works out beside it the plan a baseline
 * needs for the same update. The constructor makes the texts, feeds them through a tag stream,
 * prepares the object and runs one update, and only then records the decisions. A host must be
 * installed beforehand, for the same world as the scene.
 */
#include "scene.h"

#include <stdio.h>
#include <stdlib.h>

#include "fake_host.h"
#include "geo_world.h"
#include "sound_object/sound_object.h"

namespace bench {

const char* mixName(Mix mix) {
    switch (mix) {
        case Mix::OutOfRange: return "out_of_range";
        case Mix::InRange: return "in_range";
        case Mix::Half: return "half";
    }
    return "?";
}

std::string entryText(Mix mix, int32_t index, int32_t placeLength, fake_host::World world) {
    const bool near = mix == Mix::InRange || (mix == Mix::Half && index % 2 == 0);
    if (world == fake_host::World::Geo) return geo_world::entryText(near, static_cast<int>(index));
    // Index 27 with a place length of 10, when near, gives "b000002700": the letter, seven digits,
    // then the digits again from the start.
    std::string text(1, static_cast<char>((near ? 'a' : 'A') + index % 26));
    char digits[16];
    snprintf(digits, sizeof digits, "%07d", static_cast<int>(index));
    for (int32_t i = 1; i < placeLength; ++i) text += digits[(i - 1) % 7];
    return text + "=ambience/harbour.wav";
}

Scene::Scene(Mix mix, int32_t entryCount, int32_t placeLength, fake_host::World world) {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    std::vector<uint32_t> lengths;
    for (int32_t i = 0; i < entryCount; ++i) texts.push_back(entryText(mix, i, placeLength, world));
    // Pointers are taken only once all texts are in place, since a growing vector moves its
    // strings and short ones carry their characters with them.
    for (const std::string& text : texts) {
        pointers.push_back(text.c_str());
        lengths.push_back(static_cast<uint32_t>(text.size()));
    }
    fake_host::TagSource source{entryCount, 1.0f, pointers.data(), lengths.data(), entryCount, 0};
    const TagStream stream = fake_host::streamOf(&source);

    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle_);
    if (!handle_ || currentObject != handle_) {
        fprintf(stderr, "bench: the module made no current object\n");
        abort();
    }
    ReadTag(handle_, stream, kTagRange);
    ReadTag(handle_, stream, kTagEntryCount);
    // Without entries there is no text for ReadString to give, so the tag is skipped.
    if (entryCount > 0) ReadTag(handle_, stream, kTagEntries);
    PrepareObject(handle_);
    // This first update comes before the plan copies sharedSound below.
    TimeSlice();

    // The decisions the update takes, worked out here from the world alone.
    const double rangeFeet = 1.0 * 6076.0;
    for (const std::string& text : texts) {
        const double feet = fake_host::distanceTo(world, text.c_str());
        // At 150 ft the entry is in range with volume 1 - 150 / 6076, about 0.975. At 20000 ft the
        // volume is negative, but the baseline does not read it. NaN compares false and counts as
        // out of range.
        inRange_.push_back(rangeFeet > feet ? 1 : 0);
        volumes_.push_back(static_cast<float>(1.0 - feet / rangeFeet));
    }
    const SoundObject* object = static_cast<const SoundObject*>(handle_->pluginRecord);
    // The plan borrows the object's entries and this scene's vectors, so it must not be used once
    // the scene is gone.
    plan_ = baseline::UpdatePlan{object->entries, inRange_.data(), volumes_.data(), entryCount,
                                 sharedSound};
}

Scene::~Scene() { DestroyObject(handle_); }

}  // namespace bench
