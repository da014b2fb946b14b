#include <string.h>

#include <bit>
#include <cmath>
#include <limits>

#include "host/host_services.h"
#include "sound_object/sound_object.h"

SoundHandle sharedSound;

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
    // A signalling NaN from the scenery record is quieted first: widening it would raise the
    // invalid-operation exception (a trap under a host that unmasks it). Any NaN is out of range.
    uint32_t rangeBits = std::bit_cast<uint32_t>(object->rangeNm);
    if ((rangeBits & 0x7FFFFFFFu) > 0x7F800000u) rangeBits |= 0x00400000u;
    const float rangeNm = std::bit_cast<float>(rangeBits);
    // Exact in double: a float times 6076 needs at most 24 + 13 significant bits.
    const double rangeFeet = static_cast<double>(rangeNm) * kFeetPerNauticalMile;
    for (char* const* slot = entries; slot != end; ++slot) {
        const char* entry = *slot;
        if (!entry) continue;  // no text to measure

        // A distance the host does not store stays NaN and so is out of range.
        float distanceFeet = std::numeric_limits<float>::quiet_NaN();
        measureDistance(entry, &user, &distanceFeet);
        const double distance = static_cast<double>(distanceFeet);
        // The edge and every NaN are out. An unordered compare: a NaN raises no invalid-operation
        // exception, which a host running with it unmasked would take as a trap.
        if (!std::isgreater(rangeFeet, distance)) continue;

        const float volume = static_cast<float>(1.0 - distance / rangeFeet);
        SoundHandle sound = sharedSound;
        if (!hostIsSoundValid(sound)) {
            // An entry without "=" names no file: it loads nothing, as a failed load would.
            const char* equals = strchr(entry, '=');
            sound = equals ? hostLoadSound(equals + 1) : 0;
            sharedSound = sound;
        }
        hostSetSoundVolume(sound, volume);
        hostSetSoundPosition(sound, &user);
    }
}
