// Replays host sessions (the fuzzer's inputs) one after another in one process, each against
// a fresh load of the module, and writes their traces to one file, each behind a line
// "input <path> <size>". Built twice: with the module's sources, and as a Windows program
// that loads the real DLL. scripts/replay compares the two.
//
//   replay [--dll PATH] LIST TRACE   LIST: a file naming one input per line
// Exit status: 0 when every session kept the strict host's rules, 1 when one did not, 2 when
// the inputs or the module could not be had, 3 after a crash.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "module_loader.h"

namespace {

FILE* out = nullptr;
std::string trace;

// A crash ends the process, but the trace so far is written first, ending in a "crash" line,
// so that the comparison shows where.
void writeCrash(const char* what) {
    trace += std::string("  ! crash: ") + what + "\n";
    fwrite(trace.data(), 1, trace.size(), out);
    fflush(out);
    fprintf(stderr, "replay: crash: %s\n", what);
}

#ifdef _WIN32
LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    char what[64];
    snprintf(what, sizeof what, "exception 0x%08lX", static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    writeCrash(what);
    _exit(3);
}
void catchCrashes() { SetUnhandledExceptionFilter(onCrash); }
#else
void onCrash(int signal) {
    writeCrash(strsignal(signal));
    _exit(3);
}
void catchCrashes() {
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(signal, onCrash);
}
#endif

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = !ferror(file);
    fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dll = "KOVA_SCENE_OBJECTS_SOUND_v10.dll";
    int arg = 1;
    if (arg + 1 < argc && strcmp(argv[arg], "--dll") == 0) {
        dll = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 2) {
        fprintf(stderr, "usage: replay [--dll PATH] LIST TRACE\n");
        return 2;
    }
    std::vector<uint8_t> list;
    if (!readFile(argv[arg], list)) {
        fprintf(stderr, "replay: cannot read %s\n", argv[arg]);
        return 2;
    }
    out = fopen(argv[arg + 1], "wb");
    if (!out) {
        fprintf(stderr, "replay: cannot write %s\n", argv[arg + 1]);
        return 2;
    }

    catchCrashes();
    int inputs = 0;
    int faults = 0;
    std::vector<uint8_t> data;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = start;
        while (end < list.size() && list[end] != '\n') ++end;
        std::string path(list.begin() + static_cast<ptrdiff_t>(start), list.begin() + static_cast<ptrdiff_t>(end));
        start = end + 1;
        if (!path.empty() && path.back() == '\r') path.pop_back();
        if (path.empty()) continue;
        if (!readFile(path, data)) {
            fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        ModuleUnderTest module;
        std::string error;
        if (!loadModule(dll, module, error)) {
            fprintf(stderr, "replay: %s\n", error.c_str());
            return 2;
        }
        trace = "input " + path + " " + std::to_string(data.size()) + "\n";
        if (!playSession(module, data.data(), data.size(), &trace)) {
            ++faults;
            fprintf(stderr, "replay: %s: %s", path.c_str(), trace.substr(trace.rfind("  ! fault")).c_str());
        }
        unloadModule();
        ++inputs;
        // Written input by input, so that a crash leaves every trace before it whole.
        fwrite(trace.data(), 1, trace.size(), out);
        fflush(out);
    }
    fclose(out);
    printf("replayed %d inputs, %d with a fault\n", inputs, faults);
    return faults ? 1 : 0;
}
