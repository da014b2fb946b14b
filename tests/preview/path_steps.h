// What the path readers' tests share: a path's findings as the listing writes them, and its
// steps held to figures worked out by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flight_path.h"

namespace zp {

inline std::vector<std::string> diagnosticLines(const Diagnostics& list) {
    std::vector<std::string> found;
    for (const Diagnostic& d : list) found.push_back(d.str());
    return found;
}

inline std::vector<std::string> listing(const FlightPath& p) { return diagnosticLines(p.diagnostics); }

struct Step {
    double t, lat, lon, altFt;
    int line;
};

// Times and altitudes within 1e-9, the places within `degrees`.
inline void expectSteps(const FlightPath& p, const std::vector<Step>& want, double degrees = 1e-12) {
    ASSERT_EQ(p.steps.size(), want.size()) << (listing(p).empty() ? "" : listing(p)[0]);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(p.steps[i].timeS, want[i].t, 1e-9) << "step " << i;
        EXPECT_NEAR(p.steps[i].user.lat, want[i].lat, degrees) << "step " << i;
        EXPECT_NEAR(p.steps[i].user.lon, want[i].lon, degrees) << "step " << i;
        EXPECT_NEAR(p.steps[i].user.altFt, want[i].altFt, 1e-9) << "step " << i;
        EXPECT_EQ(p.steps[i].line, want[i].line) << "step " << i;
    }
}

}  // namespace zp
