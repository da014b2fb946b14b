// The replayer compiled to WebAssembly with the module built in: one host session per call of
// replay_play, its trace left in memory for the runner (fuzz/replay.mjs under Node.js), which
// gives each input a fresh instance, as replay.cpp gives each a fresh load of the module.
// The trace is what replay.cpp writes for the input, without its "input" line.
#include <stdint.h>

#include <string>
#include <vector>

#include "module_loader.h"

namespace {

std::vector<uint8_t> input;
std::string trace;

}  // namespace

// Room for the next input, SIZE bytes, for the runner to fill.
extern "C" __attribute__((export_name("replay_input"))) uint8_t* replayInput(uint32_t size) {
    input.assign(size, 0);
    return input.data();
}

// 0: the session kept the strict host's rules; 2: the module could not be had. A broken rule
// never returns: the session is abandoned through the runner's import, with the fault as the
// trace's last line.
extern "C" __attribute__((export_name("replay_play"))) int32_t replayPlay(void) {
    ModuleUnderTest module;
    std::string error;
    trace.clear();
    if (!loadModule(nullptr, module, error)) {
        trace = "  ! " + error + "\n";
        return 2;
    }
    playSession(module, input.data(), input.size(), &trace);
    unloadModule();
    return 0;
}

extern "C" __attribute__((export_name("replay_trace"))) const char* replayTrace(void) { return trace.data(); }
extern "C" __attribute__((export_name("replay_trace_size"))) uint32_t replayTraceSize(void) {
    return static_cast<uint32_t>(trace.size());
}
