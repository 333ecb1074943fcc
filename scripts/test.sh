#!/usr/bin/env bash
# Builds the Debug (sanitizers) and Release builds and runs every test on both.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for type in Debug Release; do
  dir="build/$(echo "$type" | tr '[:upper:]' '[:lower:]')"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests, $type build"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
