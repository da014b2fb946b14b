// One host session decoded from bytes and played against a strict host: the scenery fuzzer
// and both replayers (the module built in, and the real DLL under the Windows loader) share
// it. session_input.h describes the encoding.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "host/host_abi.h"

// The module as the host reaches it: the five exports and the five callbacks DLLInit hands
// over. The strict host checks that every DLLInit hands over these same five.
struct ModuleUnderTest {
    int32_t(ZA_CDECL* getSdkVersion)(void);
    int32_t(ZA_CDECL* initPrivate)(const HostServiceTable* services, int32_t referenceNumber);
    int32_t(ZA_CDECL* getReferenceNumber)(void);
    int32_t(ZA_CDECL* init)(DLLCallbacks* callbacks, DLLInfo* info, HostContext context);
    void(ZA_CDECL* kill)(void);
    DestroyObjectFn destroyObject;
    InstantiateObjectFn instantiateObject;
    TimeSliceFn timeSlice;
    ReadTagFn readTag;
    PrepareObjectFn prepareObject;
    // The module's own state, where this program can see it (the module built in); null for
    // a DLL. A few checks of the strict host need it and are skipped without it.
    const ObjectHandle* currentObject;
    const HostServiceTable* services;
};

// Plays one input against a freshly loaded module. Without a trace, a broken rule aborts the
// process, which libFuzzer reports as a crash. With one, every host call in order with its
// arguments and answer, every answer of the module, and what the module holds in host memory
// after each call into it are appended as text in which no address appears; a broken rule is
// appended as a "fault" line and ends the session with false, the module then being fit only
// to be unloaded.
bool playSession(const ModuleUnderTest& module, const uint8_t* data, size_t size, std::string* trace);
