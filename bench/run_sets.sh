#!/usr/bin/env bash
# End-to-end benchmark: the Release binary on real sequence sets.
# Prints, per set and parameter pair: sequences, primers found, wall time and
# peak memory (resident set). Needs GNU time (Debian package "time").
#
#   bench/run_sets.sh [DATA_DIR] [PARAMS...]
#
# DATA_DIR defaults to ../shared/data beside the checkout, falling back to
# tests/data/sets; PARAMS are "l_min:d_max" pairs (default 20:256).
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data}
[ -d "$data" ] || data=tests/data/sets
shift || true
params=("$@")
[ ${#params[@]} -gt 0 ] || params=(20:256)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target vorne >/dev/null
binary=build/release/vorne
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-40s %6s %6s %9s %8s %9s %8s\n' set l_min d_max sequences primers wall_s peak_MB
for fasta in "$data"/*.fa; do
  name=$(basename "$fasta" .fa)
  sequences=$(grep -c '>' "$fasta")
  for pair in "${params[@]}"; do
    lmin=${pair%%:*}
    dmax=${pair##*:}
    /usr/bin/time -f '%e %M' -o "$out/time" "$binary" "$fasta" "$lmin" "$dmax" "$out/report" 2>"$out/err" || {
      echo "$name $lmin $dmax: failed: $(cat "$out/err")"; continue; }
    read -r wall kb < <(tail -n 1 "$out/time")
    primers=$(grep -c '^>' "$out/report")
    printf '%-40s %6s %6s %9s %8s %9s %8s\n' "$name" "$lmin" "$dmax" "$sequences" "$primers" "$wall" \
      "$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')"
  done
done
