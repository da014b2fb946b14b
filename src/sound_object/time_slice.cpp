#include <string.h>

#include <cmath>
#include <limits>

#include "host/host_services.h"
#include "sound_object/float_environment.h"
#include "sound_object/sound_object.h"

SoundHandle sharedSound;

namespace {

// The entries of one update. Guarded, for a host whose MXCSR control bits are not the
// default ones: the module's arithmetic runs under the default environment and every host
// service under the host's, which is back in force when this returns. Unguarded, all of it
// runs in the environment as it stands, the default one, with no switch at all.
template <bool kGuarded>
void serveEntries(char* const* entries, char* const* end, float rangeNm, MeasureDistanceFn measureDistance,
                  Position* user, uint32_t hostMxcsr) {
    if constexpr (kGuarded) float_environment::enterOwn(rangeNm);
    // Exact in double: a float times 6076 needs at most 24 + 13 significant bits.
    double rangeFeet = static_cast<double>(rangeNm) * kFeetPerNauticalMile;
    if constexpr (kGuarded) float_environment::enterHost(hostMxcsr, rangeFeet);
    for (char* const* slot = entries; slot != end; ++slot) {
        const char* entry = *slot;
        if (!entry) continue;  // no text to measure

        // A distance the host does not store stays NaN and so is out of range.
        float distanceFeet = std::numeric_limits<float>::quiet_NaN();
        measureDistance(entry, user, &distanceFeet);
        if constexpr (kGuarded) float_environment::enterOwn(distanceFeet);
        const double distance = static_cast<double>(distanceFeet);
        // The edge and every NaN are out. An unordered compare: a quiet NaN raises no
        // invalid-operation exception, which is then also no flag the host finds set.
        if (!std::isgreater(rangeFeet, distance)) {
            if constexpr (kGuarded) float_environment::enterHost(hostMxcsr);
            continue;
        }

        float volume = static_cast<float>(1.0 - distance / rangeFeet);
        if constexpr (kGuarded) float_environment::enterHost(hostMxcsr, volume);
        SoundHandle sound = sharedSound;
        if (!hostIsSoundValid(sound)) {
            // An entry without "=" names no file: it loads nothing, as a failed load would.
            const char* equals = strchr(entry, '=');
            sound = equals ? hostLoadSound(equals + 1) : 0;
            sharedSound = sound;
        }
        hostSetSoundVolume(sound, volume);
        hostSetSoundPosition(sound, user);
    }
}

}  // namespace

extern "C" void ZA_CDECL TimeSlice(void) {
    ObjectHandle handle = currentObject;
    if (!handle) return;
    SoundObject* object = static_cast<SoundObject*>(handle->pluginRecord);
    if (!object->prepared) PrepareObject(handle);

    Position user;
    Position unusedFirst;
    Position unusedSecond;
    hostGetUserPosition(&user, &unusedFirst, &unusedSecond);

    // The host makes no other call into the module while an update runs, so neither the
    // record nor the service table can change under the loop: both are read once, here, not
    // after every host call.
    const int32_t entryCount = object->entryCount;
    // Without the service every distance would stay NaN: nothing can be in range.
    const MeasureDistanceFn measureDistance = hostMeasureDistanceService();
    if (entryCount <= 0 || !measureDistance) return;
    char* const* const entries = object->entries;
    char* const* const end = entries + entryCount;
    // Under any other environment a signalling NaN, an infinity over an infinity or a
    // division by zero would trap, and another rounding mode would change the volume's bits.
    const uint32_t hostMxcsr = float_environment::read();
    // Always true only on a target without an MXCSR.
    // cppcheck-suppress knownConditionTrueFalse
    if (float_environment::hostControlIsDefault(hostMxcsr)) {
        serveEntries<false>(entries, end, object->rangeNm, measureDistance, &user, hostMxcsr);
    } else {
        serveEntries<true>(entries, end, object->rangeNm, measureDistance, &user, hostMxcsr);
    }
}
