// The real DLL through the Windows loader: LoadLibrary, the exports by name, and FreeLibrary,
// after which the next LoadLibrary maps the module afresh.
#include <windows.h>

#include <string.h>

#include "module_loader.h"

namespace {

HMODULE loaded = nullptr;

template <typename Function>
bool bind(const char* name, Function& function, std::string& error) {
    FARPROC address = GetProcAddress(loaded, name);
    if (!address) {
        error = std::string("no export ") + name;
        return false;
    }
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    return true;
}

}  // namespace

bool loadModule(const char* path, ModuleUnderTest& module, std::string& error) {
    loaded = LoadLibraryA(path);
    if (!loaded) {
        error = "LoadLibrary(" + std::string(path) + ") failed with error " + std::to_string(GetLastError());
        return false;
    }
    module = ModuleUnderTest{};
    if (!bind("DLLGetSDKVersion", module.getSdkVersion, error) || !bind("DLLInitPrivate", module.initPrivate, error) ||
        !bind("DLLGetReferenceNumber", module.getReferenceNumber, error) || !bind("DLLInit", module.init, error) ||
        !bind("DLLKill", module.kill, error)) {
        return false;
    }
    // A module still mapped from before would keep its number.
    if (module.getReferenceNumber() != 0) {
        error = "the DLL was not loaded afresh";
        return false;
    }
    // The callbacks are not exported: a DLLInit before any DLLInitPrivate hands them over. The
    // module has no services yet, so it calls none and keeps nothing of it.
    DLLCallbacks callbacks;
    DLLInfo info;
    memset(&callbacks, 0, sizeof callbacks);
    memset(&info, 0, sizeof info);
    module.init(&callbacks, &info, 0);
    module.destroyObject = callbacks.destroyObject;
    module.instantiateObject = callbacks.instantiateObject;
    module.timeSlice = callbacks.timeSlice;
    module.readTag = callbacks.readTag;
    module.prepareObject = callbacks.prepareObject;
    if (!module.destroyObject || !module.instantiateObject || !module.timeSlice || !module.readTag || !module.prepareObject) {
        error = "DLLInit left a callback slot empty";
        return false;
    }
    return true;
}

void unloadModule() {
    if (loaded) FreeLibrary(loaded);
    loaded = nullptr;
}
