#!/usr/bin/env bash
# Builds the Release binary and designs primers for the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target vorne
build/release/vorne examples/cytb_apodemus_sylvaticus_15.fa 20 256 example_primers.txt
echo "wrote example_primers.txt:"
cat example_primers.txt
echo
