#!/usr/bin/env bash
# Builds the Debug (sanitizers) and Release builds and runs every test on both.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# A short fuzz run first (FUZZ_SECONDS per target, 0 to skip); needs clang.
fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != 0 ]; then
  if command -v clang++ >/dev/null; then
    scripts/fuzz.sh "$fuzz_seconds"
  else
    echo "== no clang++: fuzz run skipped"
  fi
fi
for type in Debug Release; do
  dir="build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests, $type build"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
