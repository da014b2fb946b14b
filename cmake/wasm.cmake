# The module and the preview's engine for wasm32-wasi, run under Node.js: the host sessions'
# replayer (fuzz/replay.cmake) and the engine with its exported interface (tools/zone-preview/web).
set(CMAKE_EXECUTABLE_SUFFIX .wasm)

add_library(zoneambience OBJECT ${ZA_MODULE_SOURCES})
target_include_directories(zoneambience PUBLIC src)
target_compile_options(zoneambience PRIVATE ${ZA_MODULE_OPTIONS})

include(fuzz/replay.cmake)  # replay.wasm, the host sessions' replayer
include(tools/zone-preview/web/web.cmake)  # the preview's engine with the module linked in
