# Native 32-bit Linux build of the module sources, for the unit tests.
add_library(zoneambience STATIC ${ZA_MODULE_SOURCES})
target_include_directories(zoneambience PUBLIC src)
target_compile_options(zoneambience PRIVATE ${ZA_MODULE_OPTIONS})

option(ZA_BUILD_TESTS "Build the unit tests" ON)
if(ZA_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
  add_subdirectory(tests)
  add_subdirectory(tests/preview)  # the preview's portable core
  include(fuzz/replay.cmake)  # the host sessions' replayer
endif()
include(${PROJECT_SOURCE_DIR}/bench/bench.cmake OPTIONAL)  # the benchmarks, when ZA_BUILD_BENCH is on
