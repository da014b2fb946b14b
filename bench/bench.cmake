# Included by the native build. The bench preset turns the benchmarks on; they need the
# 32-bit Google Benchmark library that scripts/install-deps installs.
option(ZA_BUILD_BENCH "Build the benchmarks" OFF)
if(ZA_BUILD_BENCH)
  add_subdirectory(${PROJECT_SOURCE_DIR}/bench ${CMAKE_BINARY_DIR}/bench)
endif()
