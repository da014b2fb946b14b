// The bits of 20,000 distances and great-circle steps folded into one number, which every
// build of the preview must give: the native unit tests, a Windows program under Wine and a
// wasm module under Node.js each compare it with kGeoDigest (geo_digest.cpp).
#pragma once

#include <cstdint>
#include <cstring>

#include "geo.h"

namespace zp {

constexpr uint64_t kGeoDigest = 0x1ee2304e57c72662ull;

// Pairs of places all over the earth: three in four a few miles apart, one in four anywhere.
inline uint64_t geoDigest() {
    uint32_t state = 12345;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    uint64_t digest = 1469598103934665603ull;
    const auto mix = [&digest](double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        digest = (digest ^ bits) * 1099511628211ull;
    };
    for (int i = 0; i < 20000; ++i) {
        const GeoPoint a{-60 + 120 * uniform(), -180 + 360 * uniform(), 1000 * uniform()};
        GeoPoint b{a.lat + 0.2 * (uniform() - 0.5), a.lon + 0.2 * (uniform() - 0.5), 1000 * uniform()};
        if (i % 4 == 0) b = GeoPoint{-60 + 120 * uniform(), -180 + 360 * uniform(), 0};
        const GeoPoint on = interpolate(a, b, uniform());
        mix(slantDistanceFt(a, b));
        mix(on.lat);
        mix(on.lon);
    }
    return digest;
}

}  // namespace zp
