#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 60; 0 only builds and lays out the scratch corpora) on a scratch copy of its
# seed corpus. Fails on any crash, sanitizer
# report, leak or broken outcome; the failing input is left in
# build/fuzz/artifacts/ and becomes a regression case in tests/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Release -DVORNE_BUILD_FUZZERS=ON \
  -DVORNE_BUILD_TESTS=OFF -DVORNE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_reader fuzz_run
mkdir -p build/fuzz/artifacts
for target in reader run; do
  work=build/fuzz/corpus-$target
  rm -rf "$work"
  cp -r tests/fuzz/corpus/$target "$work"
  [ "$seconds" != 0 ] || continue
  echo "== fuzz_$target for ${seconds}s"
  build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -rss_limit_mb=4096 \
    -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 "$work" 2>build/fuzz/fuzz_$target.log || {
    tail -n 60 build/fuzz/fuzz_$target.log; exit 1; }
  grep -E '^Done|number_of_executed_units|new_units_added' build/fuzz/fuzz_$target.log || true
done
