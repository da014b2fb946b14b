// The module's copy of the host's service table, and one thin call per service it uses
// (for MeasureDistance, the service itself).
// A thin call passes its arguments unchanged. An empty slot is never called: its call does
// nothing and answers 0 or null, so that a host which calls DLLInit before DLLInitPrivate
// does not take itself down.
#pragma once

#include "host/host_abi.h"

// Snapshot taken by DLLInitPrivate; all null until then.
extern HostServiceTable hostServices;
// Given by DLLInitPrivate, handed back to NewObjectHandle; 0 until then.
extern int32_t referenceNumber;

namespace host_detail {

template <typename Service>
inline Service serviceAt(int slot) {
    // Every slot is stored as void(*)(void), which converts to any function pointer type.
    return reinterpret_cast<Service>(hostServices.slots[slot]);
}

}  // namespace host_detail

// Each call reads its slot once and answers 0 (or null) when the slot is empty.
#define ZA_CALL_SERVICE(Type, slot, ...)           \
    Type##Fn service = host_detail::serviceAt<Type##Fn>(slot); \
    return service ? service(__VA_ARGS__) : 0

inline ObjectHandle hostNewObjectHandle(void) {
    ZA_CALL_SERVICE(NewObjectHandle, kSlotNewObjectHandle, referenceNumber);
}
inline int32_t hostRegisterObjectKind(HostContext context, FourCC objectClass, FourCC objectType) {
    ZA_CALL_SERVICE(RegisterObjectKind, kSlotRegisterObjectKind, context, objectClass, objectType);
}
inline int32_t hostReadInt(int32_t* value, TagStream stream) {
    ZA_CALL_SERVICE(ReadInt, kSlotReadInt, value, stream);
}
inline int32_t hostReadFloat(float* value, TagStream stream) {
    ZA_CALL_SERVICE(ReadFloat, kSlotReadFloat, value, stream);
}
inline int32_t hostReadString(char* buffer, int32_t maxLength, TagStream stream) {
    ZA_CALL_SERVICE(ReadString, kSlotReadString, buffer, maxLength, stream);
}
inline SoundHandle hostLoadSound(const char* fileName) {
    ZA_CALL_SERVICE(LoadSound, kSlotLoadSound, fileName);
}
inline int32_t hostIsSoundValid(SoundHandle sound) {
    ZA_CALL_SERVICE(IsSoundValid, kSlotIsSoundValid, sound);
}
inline int32_t hostSetSoundVolume(SoundHandle sound, float volume) {
    ZA_CALL_SERVICE(SetSoundVolume, kSlotSetSoundVolume, sound, volume);
}
inline int32_t hostSetSoundPosition(SoundHandle sound, const Position* where) {
    ZA_CALL_SERVICE(SetSoundPosition, kSlotSetSoundPosition, sound, where);
}
inline void* hostAllocate(uint32_t size) {
    ZA_CALL_SERVICE(Allocate, kSlotAllocate, size);
}
inline int32_t hostFree(void* block) {
    ZA_CALL_SERVICE(Free, kSlotFree, block);
}
inline int32_t hostGetUserPosition(Position* user, Position* other1, Position* other2) {
    ZA_CALL_SERVICE(GetUserPosition, kSlotGetUserPosition, user, other1, other2);
}
// MeasureDistance is called once per entry of every update, so the update takes the service
// itself, once per update, and calls it directly with its arguments unchanged; null when the
// slot is empty, and then the caller calls nothing.
inline MeasureDistanceFn hostMeasureDistanceService(void) {
    return host_detail::serviceAt<MeasureDistanceFn>(kSlotMeasureDistance);
}

#undef ZA_CALL_SERVICE
