#!/usr/bin/env bash
# End-to-end benchmark: the Release binary on real sequence sets and on a
# generated set of unrelated sequences, against the same program with the
# straightforward kernel on one thread (bench/vorne_reference), in one run.
# Prints, per set and parameter pair: sequences, primers found, wall time,
# speed-up over the reference and peak memory (resident set), for the
# reference and for each thread count; every report must equal the
# reference's (time line aside). Needs GNU time (Debian package "time").
#
#   THREADS="1 4 15" bench/run_sets.sh [DATA_DIR] [PARAMS...]
#
# DATA_DIR defaults to ../shared/data beside the checkout, falling back to
# tests/data/sets; PARAMS are "l_min:d_max" pairs (default 20:256 15:1).
# REFERENCE=0 skips the reference runs (no ratios then).
set -euo pipefail
cd "$(dirname "$0")/.."
default_params=(20:256 15:1)
source bench/sets_arguments.sh
read -r -a threads <<<"${THREADS:-1 $(nproc)}"
reference=${REFERENCE:-1}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target vorne vorne_reference >/dev/null
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

unrelated_set "$out/unrelated_250x600.fa"

# run NAME BINARY THREADS INPUT LMIN DMAX: sets wall, kb and the report.
run() {
  local binary=$2 t=$3 input=$4 lmin=$5 dmax=$6 start end
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$out/time" "$binary" -t "$t" "$input" "$lmin" "$dmax" "$out/$1" 2>"$out/err" || {
    echo "$input $lmin $dmax: failed: $(cat "$out/err")" >&2; return 1; }
  end=$EPOCHREALTIME
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  kb=$(tail -n 1 "$out/time")
}

printf '%-40s %5s %5s %5s %7s %-9s %8s %8s %8s\n' set l_min d_max seqs primers engine wall_s speedup peak_MB
for fasta in "$data"/*.fa "$out/unrelated_250x600.fa"; do
  name=$(basename "$fasta" .fa)
  sequences=$(grep -c '>' "$fasta")
  cases=("${params[@]}")
  [[ $name == unrelated_* ]] && cases=(20:1)
  for pair in "${cases[@]}"; do
    lmin=${pair%%:*}
    dmax=${pair##*:}
    base=
    if [ "$reference" = 1 ]; then
      run reference build/release/bench/vorne_reference 1 "$fasta" "$lmin" "$dmax"
      base=$wall
      printf '%-40s %5s %5s %5s %7s %-9s %8s %8s %8.1f\n' "$name" "$lmin" "$dmax" "$sequences" \
        "$(grep -c '^>' "$out/reference")" reference "$wall" 1.0 "$(awk -v kb="$kb" 'BEGIN { print kb / 1024 }')"
    fi
    for t in "${threads[@]}"; do
      run fast build/release/vorne "$t" "$fasta" "$lmin" "$dmax"
      speedup=-
      if [ -n "$base" ]; then
        speedup=$(awk -v a="$base" -v b="$wall" 'BEGIN { printf "%.1f", a / b }')
        cmp -s <(head -n -1 "$out/reference") <(head -n -1 "$out/fast") || echo "REPORTS DIFFER: $name $pair $t threads"
      fi
      printf '%-40s %5s %5s %5s %7s %-9s %8s %8s %8.1f\n' "$name" "$lmin" "$dmax" "$sequences" \
        "$(grep -c '^>' "$out/fast")" "fast/$t" "$wall" "$speedup" "$(awk -v kb="$kb" 'BEGIN { print kb / 1024 }')"
    done
  done
done
