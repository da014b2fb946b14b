// For the hosts in this repository (test hosts, the preview): builds a full 547-slot service
// table from the thirteen services the module uses, with every other slot a function of its
// own that knows its slot number. Not part of the module.
#pragma once

#include <cstring>
#include <utility>

#include "host/host_abi.h"

struct UsedHostServices {
    NewObjectHandleFn newObjectHandle;
    RegisterObjectKindFn registerObjectKind;
    ReadIntFn readInt;
    ReadFloatFn readFloat;
    ReadStringFn readString;
    LoadSoundFn loadSound;
    IsSoundValidFn isSoundValid;
    SetSoundVolumeFn setSoundVolume;
    SetSoundPositionFn setSoundPosition;
    AllocateFn allocate;
    FreeFn free;
    GetUserPositionFn getUserPosition;
    MeasureDistanceFn measureDistance;
};

namespace service_table_detail {

template <typename Service>
void put(HostServiceTable& table, int slot, Service service) {
    table.slots[slot] = reinterpret_cast<HostServiceSlot>(service);
}

// A pack expansion in an initializer rather than a fold expression: compilers limit how
// deeply a fold of 547 terms may nest.
template <template <int> class UnusedSlot, int... Slots>
void fillUnused(HostServiceTable& table, std::integer_sequence<int, Slots...>) {
    const HostServiceSlot unused[] = {reinterpret_cast<HostServiceSlot>(&UnusedSlot<Slots>::call)...};
    static_assert(sizeof unused == sizeof table.slots);
    std::memcpy(table.slots, unused, sizeof unused);
}

}  // namespace service_table_detail

// UnusedSlot<N>::call, a function of any type, is what slot N holds unless it is one of the
// thirteen.
template <template <int> class UnusedSlot>
HostServiceTable buildServiceTable(const UsedHostServices& services) {
    using service_table_detail::put;
    HostServiceTable table;
    service_table_detail::fillUnused<UnusedSlot>(table, std::make_integer_sequence<int, kHostServiceSlotCount>{});
    put(table, kSlotNewObjectHandle, services.newObjectHandle);
    put(table, kSlotRegisterObjectKind, services.registerObjectKind);
    put(table, kSlotReadInt, services.readInt);
    put(table, kSlotReadFloat, services.readFloat);
    put(table, kSlotReadString, services.readString);
    put(table, kSlotLoadSound, services.loadSound);
    put(table, kSlotIsSoundValid, services.isSoundValid);
    put(table, kSlotSetSoundVolume, services.setSoundVolume);
    put(table, kSlotSetSoundPosition, services.setSoundPosition);
    put(table, kSlotAllocate, services.allocate);
    put(table, kSlotFree, services.free);
    put(table, kSlotGetUserPosition, services.getUserPosition);
    put(table, kSlotMeasureDistance, services.measureDistance);
    return table;
}
