# Sourced by scripts/fuzz and scripts/fuzz-corpus from the project's root: where the two
# fuzzers are built, how, and the limits every run of them takes. The scenery fuzzer plays
# host sessions against the module (corpus fuzz/corpus); the readers' fuzzer feeds
# zone-preview's readers of outside files (corpus fuzz/reader-corpus).
fuzz_build=build/fuzz
fuzz_max_len=-max_len=4096
fuzz_limits=("$fuzz_max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512)
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build_fuzzer() {
  cmake -S fuzz -B "$fuzz_build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$fuzz_build" -j8
}
