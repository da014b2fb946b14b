// The two records DLLInit fills in host memory. The module writes only the fields named
// here and keeps no pointer to either record once DLLInit returns.
#pragma once

#include "host/host_abi.h"
#include "plugin/plugin_version.h"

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

constexpr int32_t kInfoVersion = 100;

extern "C" {
int32_t ZA_CDECL DLLInit(DLLCallbacks* callbacks, DLLInfo* info, HostContext context);
void ZA_CDECL DLLKill(void);
}
