#!/usr/bin/env bash
# The thorough search against the depth-first search on real sequence sets.
# Prints, per set and parameter pair: sequences, primers of the depth-first
# search and of the thorough search, how many fewer (per cent), the lower
# bound and whether the result is proven optimal, the restarts done, and the
# wall time of each; then the median reduction over the diverse sets (rnpB,
# orchid ITS, 18S), and over those at the strictest pair. Fails if the
# thorough search ever gives more primers.
#
#   BUDGET=60 THREADS=15 bench/thorough_sets.sh [DATA_DIR] [PARAMS...]
#
# DATA_DIR defaults to ../shared/data beside the checkout, falling back to
# tests/data/sets; PARAMS are "l_min:d_max" pairs (default 20:256 20:4 15:1).
# BUDGET is the thorough search's --max-time in seconds (default 60), SEED
# its seed (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
default_params=(20:256 20:4 15:1)
source bench/sets_arguments.sh
budget=${BUDGET:-60}
seed=${SEED:-1}
threads=${THREADS:-$(nproc)}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target vorne >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }

printf '%-38s %5s %5s %5s %9s %8s %7s %6s %6s %8s %9s %10s\n' \
  set l_min d_max seqs depth_first thorough fewer% bound proven restarts depth_first_s thorough_s
: >"$out/reductions"
for fasta in "$data"/*.fa; do
  name=$(basename "$fasta" .fa)
  sequences=$(grep -c '>' "$fasta")
  for pair in "${params[@]}"; do
    lmin=${pair%%:*}
    dmax=${pair##*:}
    start=$EPOCHREALTIME
    build/release/vorne -t "$threads" "$fasta" "$lmin" "$dmax" "$out/depth_first.txt" 2>/dev/null
    depth_first_s=$(seconds_since "$start")
    depth_first=$(grep -c '^>' "$out/depth_first.txt")
    start=$EPOCHREALTIME
    build/release/vorne -t "$threads" --search thorough --max-time "$budget" --seed "$seed" \
      --details "$out/details.tsv" "$fasta" "$lmin" "$dmax" "$out/thorough.txt" 2>"$out/err"
    thorough_s=$(seconds_since "$start")
    thorough=$(grep -c '^>' "$out/thorough.txt")
    note() { awk -F'\t' -v key="# $1" '$1 == key { print $2 }' "$out/details.tsv"; }
    bound=$(note lower_bound)
    proven=$(note proven_optimal)
    restarts=$(note restarts)
    fewer=$(awk -v s="$depth_first" -v t="$thorough" 'BEGIN { printf "%.1f", 100 * (s - t) / s }')
    printf '%-38s %5s %5s %5s %9s %8s %7s %6s %6s %8s %9s %10s\n' \
      "$name" "$lmin" "$dmax" "$sequences" "$depth_first" "$thorough" "$fewer" "$bound" "$proven" "$restarts" \
      "$depth_first_s" "$thorough_s"
    if [ "$thorough" -gt "$depth_first" ]; then
      echo "MORE PRIMERS THAN THE DEPTH-FIRST SEARCH: $name $lmin $dmax" >&2
      exit 1
    fi
    case $name in rnpb_* | its_* | 18s_*) echo "$pair $fewer" >>"$out/reductions" ;; esac
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
strictest=${params[${#params[@]} - 1]}
echo "median reduction, diverse sets (rnpB, orchid ITS, 18S), every pair: $(awk '{ print $2 }' "$out/reductions" | median)%"
echo "median reduction, diverse sets at $strictest: $(awk -v p="$strictest" '$1 == p { print $2 }' "$out/reductions" | median)%"
