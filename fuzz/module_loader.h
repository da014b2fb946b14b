// How a program of ours gets the module: built in from its sources, or the real DLL through
// the Windows loader. Each load is a fresh one: the module's state as when it was loaded.
#pragma once

#include <string>

#include "session.h"

// path: the DLL to load (ignored when the module is built in). On failure, error says why.
bool loadModule(const char* path, ModuleUnderTest& module, std::string& error);
void unloadModule();
