# Cross-compiles for 32-bit Windows with mingw-w64; Windows programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZA_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ZA_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${ZA_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${ZA_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${ZA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The first argument after the wrapper is the private Wine prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
