// Coverage-guided fuzzing of the whole plug-in as a host drives it: each input is one host
// session (session_input.h gives the encoding) against a freshly loaded module. A broken rule
// of the strict host aborts, which libFuzzer reports as a crash.
#include <stddef.h>
#include <stdint.h>

#include "module_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModuleUnderTest module;
    std::string unused;
    loadModule(nullptr, module, unused);
    playSession(module, data, size, nullptr);
    unloadModule();
    return 0;
}
