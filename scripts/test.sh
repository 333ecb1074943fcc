#!/usr/bin/env bash
# Builds the Debug (sanitizers), Release and portable builds and runs every
# test on each.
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
# Folder, build type, options. The portable build (Release flags) has no x86
# intrinsics and no AVX2 code: the scalar alignment engine and the plain
# window filter, as a CPU without AVX2 or another processor runs them.
builds=(
  "debug Debug -DVORNE_PORTABLE=OFF"
  "release Release -DVORNE_PORTABLE=OFF"
  "portable Release -DVORNE_PORTABLE=ON"
)
for build in "${builds[@]}"; do
  read -r name type options <<<"$build"
  dir="build/$name"
  # shellcheck disable=SC2086  # options are words
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" $options >/dev/null
  cmake --build "$dir" -j "$jobs"
  # grep reads a process substitution: leaving at its first match must not
  # fail objdump's side of a pipe, which pipefail would count against it.
  if [ "$name" = portable ] && command -v objdump >/dev/null && grep -q '%ymm' <(objdump -d "$dir/vorne"); then
    echo "== the portable build holds AVX code" >&2
    exit 1
  fi
  echo "== tests, $name build"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
