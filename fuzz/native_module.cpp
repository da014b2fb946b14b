// The module built into this program from its sources. A fresh load is its globals put back
// to what they are when a DLL is loaded.
#include <string.h>

#include "host/host_services.h"
#include "module_loader.h"
#include "sound_object/sound_object.h"

bool loadModule(const char*, ModuleUnderTest& module, std::string&) {
    memset(&hostServices, 0, sizeof hostServices);
    referenceNumber = 0;
    currentObject = nullptr;
    sharedSound = 0;
    module = ModuleUnderTest{&DLLGetSDKVersion, &DLLInitPrivate, &DLLGetReferenceNumber, &DLLInit, &DLLKill,
                             &DestroyObject, &InstantiateObject, &TimeSlice, &ReadTag, &PrepareObject,
                             &currentObject, &hostServices};
    return true;
}

void unloadModule() {}
