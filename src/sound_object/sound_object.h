// A proximity sound object: its record, the callbacks that create, read, prepare and
// destroy it, and the periodic update that makes it heard.
#pragma once

#include "host/host_abi.h"

constexpr int32_t kFileNameLimit = 31;     // characters of the file tag, before the NUL
constexpr int32_t kEntryTextLimit = 255;   // characters of one entry text, before the NUL
constexpr double kFeetPerNauticalMile = 6076.0;

// One per object, in a block from the host's allocator; the object's HostObject points at it.
struct SoundObject {
    char fileName[kFileNameLimit + 1];
    float rangeNm;
    int32_t entryCount;  // 0 or less: no entries
    char** entries;      // room for exactly entryCount texts while entryCount > 0
    uint8_t prepared;    // 0 until PrepareObject; never cleared
};
static_assert(offsetof(SoundObject, fileName) == 0);
static_assert(offsetof(SoundObject, rangeNm) == 32);
static_assert(offsetof(SoundObject, entryCount) == 36);
static_assert(offsetof(SoundObject, entries) == 40);
static_assert(offsetof(SoundObject, prepared) == 44);
static_assert(sizeof(SoundObject) == 48);

// The most recently created object, the one the update serves; null after any destroy.
extern ObjectHandle currentObject;
// The one sound the module drives, shared by every entry and object; never released.
extern SoundHandle sharedSound;

extern "C" {
void ZA_CDECL InstantiateObject(FourCC objectClass, FourCC objectType, ObjectHandle* handleOut);
int32_t ZA_CDECL ReadTag(ObjectHandle handle, TagStream stream, FourCC tag);
void ZA_CDECL PrepareObject(ObjectHandle handle);
void ZA_CDECL DestroyObject(ObjectHandle handle);
void ZA_CDECL TimeSlice(void);
}
