// The host's plug-in interface as this module sees it: types, codes, and the service table.
// Everything the host and the module share in memory is pinned here by static_assert, so a
// change of layout fails the build instead of corrupting the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every export, callback and host service uses the 32-bit x86 C calling convention:
// arguments pushed last first, removed by the caller.
#define ZA_CDECL __attribute__((cdecl))

static_assert(sizeof(void*) == 4, "the host is a 32-bit process");
static_assert(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8, "32-bit x86 types");

// Four 8-bit characters, the first in the most significant byte.
typedef uint32_t FourCC;

constexpr FourCC fourCC(const char (&code)[5]) {
    return (static_cast<FourCC>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<FourCC>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<FourCC>(static_cast<uint8_t>(code[2])) << 8) |
           static_cast<FourCC>(static_cast<uint8_t>(code[3]));
}

// The one object kind this module defines.
constexpr FourCC kClassWorldObject = fourCC("wobj");
constexpr FourCC kTypeProximitySound = fourCC("@snd");
// Tags of a proximity sound's scenery record.
constexpr FourCC kTagFile = fourCC("file");
constexpr FourCC kTagRange = fourCC("dist");
constexpr FourCC kTagEntryCount = fourCC("num_");
constexpr FourCC kTagEntries = fourCC("arry");

static_assert(kClassWorldObject == 0x776F626Au && kTypeProximitySound == 0x40736E64u);
static_assert(kTagFile == 0x66696C65u && kTagRange == 0x64697374u);
static_assert(kTagEntryCount == 0x6E756D5Fu && kTagEntries == 0x61727279u);

// A host-owned object record. The module uses only its first field, where it keeps the
// address of the object's own record; the rest of the host's record is never touched.
struct HostObject {
    void* pluginRecord;
};
typedef HostObject* ObjectHandle;
static_assert(offsetof(HostObject, pluginRecord) == 0 && sizeof(HostObject) == 4);

// Opaque 32-bit sound value from LoadSound; 0 stands for no sound.
typedef uint32_t SoundHandle;
// Opaque host value, passed unchanged from ReadTag to the read services.
typedef uint32_t TagStream;
// Opaque 32-bit value that DLLInit hands back to RegisterObjectKind.
typedef uint32_t HostContext;

// A place as the host describes it. The module provides the room and never looks inside.
struct Position {
    uint8_t opaque[24];
};
static_assert(sizeof(Position) == 24);

// ---- The service table -------------------------------------------------------------------
// 547 code pointers. Slots count from 0; the module calls the thirteen named below and no
// other. Every service answers a 32-bit integer or pointer.

constexpr int kHostServiceSlotCount = 547;

typedef void(ZA_CDECL* HostServiceSlot)(void);  // any slot, before it is cast to its own type

struct HostServiceTable {
    HostServiceSlot slots[kHostServiceSlotCount];
};
static_assert(sizeof(HostServiceTable) == 2188);

// Slot 0. Gives a new object record for the module's reference number; the host owns it,
// the module may set its first field until it destroys the object.
constexpr int kSlotNewObjectHandle = 0;
typedef ObjectHandle(ZA_CDECL* NewObjectHandleFn)(int32_t referenceNumber);

// Slot 5. Offers objects of this class and type to InstantiateObject. Result not read.
constexpr int kSlotRegisterObjectKind = 5;
typedef int32_t(ZA_CDECL* RegisterObjectKindFn)(HostContext context, FourCC objectClass, FourCC objectType);

// Slot 37. Stores the next signed 32-bit value of the tag into *value. Result not read.
constexpr int kSlotReadInt = 37;
typedef int32_t(ZA_CDECL* ReadIntFn)(int32_t* value, TagStream stream);

// Slot 39. Stores the next 32-bit float of the tag into *value. Result not read.
constexpr int kSlotReadFloat = 39;
typedef int32_t(ZA_CDECL* ReadFloatFn)(float* value, TagStream stream);

// Slot 41. Writes the next text of the tag into buffer: at most maxLength characters and a
// NUL, so the buffer holds maxLength + 1 bytes. Result not read.
constexpr int kSlotReadString = 41;
typedef int32_t(ZA_CDECL* ReadStringFn)(char* buffer, int32_t maxLength, TagStream stream);

// Slot 57. Loads a sound file; the name is the module's and need not outlive the call, the
// sound outlives it. Answers 0 when nothing was loaded.
constexpr int kSlotLoadSound = 57;
typedef SoundHandle(ZA_CDECL* LoadSoundFn)(const char* fileName);

// Slot 59. Non-zero while the sound can be driven without a new load; 0 for the handle 0.
constexpr int kSlotIsSoundValid = 59;
typedef int32_t(ZA_CDECL* IsSoundValidFn)(SoundHandle sound);

// Slot 60. Sets the sound's volume (passed by value as a 32-bit float); ignored for the
// handle 0. Result not read.
constexpr int kSlotSetSoundVolume = 60;
typedef int32_t(ZA_CDECL* SetSoundVolumeFn)(SoundHandle sound, float volume);

// Slot 61. Places the sound at *where, read during the call only; ignored for the handle 0.
// Result not read.
constexpr int kSlotSetSoundPosition = 61;
typedef int32_t(ZA_CDECL* SetSoundPositionFn)(SoundHandle sound, const Position* where);

// Slot 249. A block of size bytes, owned by the module until it gives it to Free; null when
// none can be had. Contents are not cleared.
constexpr int kSlotAllocate = 249;
typedef void*(ZA_CDECL* AllocateFn)(uint32_t size);

// Slot 250. Takes back a block that Allocate gave; each block comes back exactly once.
constexpr int kSlotFree = 250;
typedef int32_t(ZA_CDECL* FreeFn)(void* block);

// Slot 285. Fills user with the user's current position; other1 and other2 are 24-byte
// records the host may fill too. All three belong to the module. Result not read.
constexpr int kSlotGetUserPosition = 285;
typedef int32_t(ZA_CDECL* GetUserPositionFn)(Position* user, Position* other1, Position* other2);

// Slot 496. Stores into *feet the distance between the place named by entryText (the whole
// entry, "=" and file name included) and *from. Result not read.
constexpr int kSlotMeasureDistance = 496;
typedef int32_t(ZA_CDECL* MeasureDistanceFn)(const char* entryText, const Position* from, float* feet);

// ---- The three exports that concern the host interface alone ------------------------------
extern "C" {
int32_t ZA_CDECL DLLGetSDKVersion(void);
int32_t ZA_CDECL DLLInitPrivate(const HostServiceTable* services, int32_t referenceNumber);
int32_t ZA_CDECL DLLGetReferenceNumber(void);
}

constexpr int32_t kHostSdkVersion = 200;

// ---- The two records DLLInit fills in host memory --------------------------------------
// The module writes only the fields named here and keeps no pointer to either record once
// DLLInit returns.

constexpr int kInfoTextSize = 128;  // each text and its NUL; at most 127 characters

// The identification block.
struct DLLInfo {
    char name[kInfoTextSize];
    char company[kInfoTextSize];
    char author[kInfoTextSize];
    char date[kInfoTextSize];
    char email[kInfoTextSize];
    int32_t version;
};
static_assert(offsetof(DLLInfo, name) == 0);
static_assert(offsetof(DLLInfo, company) == 128);
static_assert(offsetof(DLLInfo, author) == 256);
static_assert(offsetof(DLLInfo, date) == 384);
static_assert(offsetof(DLLInfo, email) == 512);
static_assert(offsetof(DLLInfo, version) == 640);
static_assert(sizeof(DLLInfo) == 644);

typedef void(ZA_CDECL* DestroyObjectFn)(ObjectHandle handle);
typedef void(ZA_CDECL* InstantiateObjectFn)(FourCC objectClass, FourCC objectType, ObjectHandle* handleOut);
typedef void(ZA_CDECL* TimeSliceFn)(void);
typedef int32_t(ZA_CDECL* ReadTagFn)(ObjectHandle handle, TagStream stream, FourCC tag);
typedef void(ZA_CDECL* PrepareObjectFn)(ObjectHandle handle);

// The callback record. The host's bytes outside the five slots are not the module's.
struct DLLCallbacks {
    uint8_t hostBytes0[8];
    DestroyObjectFn destroyObject;          // 8: the host removes an object
    uint8_t hostBytes12[4];
    InstantiateObjectFn instantiateObject;  // 16: the host meets an object of some kind
    uint8_t hostBytes20[4];
    TimeSliceFn timeSlice;                  // 24: the periodic update
    uint8_t hostBytes28[4];
    ReadTagFn readTag;                      // 32: one tag of the object's scenery record
    uint8_t hostBytes36[24];
    PrepareObjectFn prepareObject;          // 60: the object's record is complete
};
static_assert(offsetof(DLLCallbacks, destroyObject) == 8);
static_assert(offsetof(DLLCallbacks, instantiateObject) == 16);
static_assert(offsetof(DLLCallbacks, timeSlice) == 24);
static_assert(offsetof(DLLCallbacks, readTag) == 32);
static_assert(offsetof(DLLCallbacks, prepareObject) == 60);
static_assert(sizeof(DLLCallbacks) == 64);

extern "C" {
int32_t ZA_CDECL DLLInit(DLLCallbacks* callbacks, DLLInfo* info, HostContext context);
void ZA_CDECL DLLKill(void);
}
