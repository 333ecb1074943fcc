#!/usr/bin/env bash
# Thread scaling: the Release binary on 1 thread and on N threads of the same
# build, in one run, on generated family sets (bench/family_set.py: random
# ancestors, copies with a share of their positions changed, families spread
# over the file, fixed seed) and on every real set. Prints wall times, the
# ratio 1-thread time / N-thread time and the primers found; says so if the
# reports differ (time line aside).
#
#   THREADS=15 bench/threads.sh [DATA_DIR] [PARAMS...]
#
# DATA_DIR as in run_sets.sh; PARAMS are "l_min:d_max" pairs for the real
# sets (default 20:256 15:1). The family sets run at 20:16. LARGE=0 skips
# the 10000-sequence set. VORNE=path runs that binary instead of building
# build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
default_params=(20:256 15:1)
source bench/sets_arguments.sh
threads=${THREADS:-$(nproc)}
vorne=${VORNE:-}
if [ -z "$vorne" ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j "$(nproc)" --target vorne >/dev/null
  vorne=build/release/vorne
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 bench/family_set.py 2000 1500 40 0.05 1 >"$out/families_2000x1500.fa"
[ "${LARGE:-1}" = 0 ] || python3 bench/family_set.py 10000 1500 100 0.03 1 >"$out/families_10000x1500.fa"

# run REPORT THREADS INPUT LMIN DMAX: sets wall.
run() {
  local start end
  start=$EPOCHREALTIME
  "$vorne" -t "$2" "$3" "$4" "$5" "$out/$1" 2>"$out/err" || {
    echo "$3 $4 $5: failed: $(cat "$out/err")" >&2; return 1; }
  end=$EPOCHREALTIME
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
}

printf '%-40s %5s %5s %5s %7s %9s %9s %7s\n' set l_min d_max seqs primers 1_thread "${threads}_threads" ratio
for fasta in "$out"/families_*.fa "$data"/*.fa; do
  name=$(basename "$fasta" .fa)
  cases=("${params[@]}")
  [[ $name == families_* ]] && cases=(20:16)
  for pair in "${cases[@]}"; do
    lmin=${pair%%:*}
    dmax=${pair##*:}
    run one 1 "$fasta" "$lmin" "$dmax"
    single=$wall
    run many "$threads" "$fasta" "$lmin" "$dmax"
    cmp -s <(head -n -1 "$out/one") <(head -n -1 "$out/many") || echo "REPORTS DIFFER: $name $pair"
    printf '%-40s %5s %5s %5s %7s %9s %9s %7s\n' "$name" "$lmin" "$dmax" "$(grep -c '>' "$fasta")" \
      "$(grep -c '^>' "$out/one")" "$single" "$wall" "$(awk -v a="$single" -v b="$wall" 'BEGIN { printf "%.2f", a / b }')"
  done
done
