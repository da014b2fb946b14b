// geoDigest() in a build of its own, for the targets without the unit tests: a Windows program
// (run under Wine) and a wasm module (its export geo_digest, run by geo_digest.mjs). Prints the
// digest; fails when it is not kGeoDigest.
#include <cinttypes>
#include <cstdio>

#include "geo_digest.h"

#ifdef __wasm__
extern "C" __attribute__((export_name("geo_digest")))
#endif
int geoDigestMatches(void) {
    const uint64_t digest = zp::geoDigest();
    std::printf("geo digest %016" PRIx64 ", expected %016" PRIx64 "\n", digest, zp::kGeoDigest);
    std::fflush(stdout);
    return digest == zp::kGeoDigest ? 0 : 1;
}

#ifndef __wasm__
int main() { return geoDigestMatches(); }
#endif
