// A plug-in that loads and answers its exports but leaves the update's callback slot empty:
// the preview must stop with status 1 and leave no output file behind.
#include <string.h>

#include "host/host_abi.h"

namespace {
const HostServiceTable* services;

void ZA_CDECL destroyObject(ObjectHandle) {}
void ZA_CDECL instantiateObject(FourCC, FourCC, ObjectHandle*) {}
int32_t ZA_CDECL readTag(ObjectHandle, TagStream, FourCC) { return 0; }
void ZA_CDECL prepareObject(ObjectHandle) {}
}  // namespace

extern "C" {
__declspec(dllexport) int32_t ZA_CDECL DLLGetSDKVersion(void) { return 200; }
__declspec(dllexport) int32_t ZA_CDECL DLLInitPrivate(const HostServiceTable* table, int32_t referenceNumber) {
    services = table;
    return referenceNumber;
}
__declspec(dllexport) int32_t ZA_CDECL DLLGetReferenceNumber(void) { return 0; }
__declspec(dllexport) int32_t ZA_CDECL DLLInit(DLLCallbacks* callbacks, DLLInfo* info, HostContext context) {
    strcpy(info->name, "broken");
    callbacks->destroyObject = &destroyObject;
    callbacks->instantiateObject = &instantiateObject;
    callbacks->timeSlice = nullptr;
    callbacks->readTag = &readTag;
    callbacks->prepareObject = &prepareObject;
    reinterpret_cast<RegisterObjectKindFn>(services->slots[kSlotRegisterObjectKind])(context, kClassWorldObject,
                                                                                      kTypeProximitySound);
    return 1;
}
__declspec(dllexport) void ZA_CDECL DLLKill(void) {}
}
