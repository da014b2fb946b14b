# Compile options shared by every build of the module and its tests.

# IEEE double arithmetic in every build: SSE2, no x87 extended precision, no contraction
# into fused multiply-add, no fast-math, no flush-to-zero. wasm32's double is IEEE as it is.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  set(ZA_FLOAT_OPTIONS -ffp-contract=off -fno-fast-math)
else()
  set(ZA_FLOAT_OPTIONS -msse2 -mfpmath=sse -ffp-contract=off -fno-fast-math)
endif()

# The module itself: no exceptions, no RTTI, no guarded statics, warnings are errors.
set(ZA_MODULE_OPTIONS
  ${ZA_FLOAT_OPTIONS}
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wsign-conversion
  -Wcast-qual -Wold-style-cast -Wnon-virtual-dtor -Wundef -Wdouble-promotion)

set(ZA_TEST_OPTIONS ${ZA_FLOAT_OPTIONS} -Wall -Wextra -Werror)
