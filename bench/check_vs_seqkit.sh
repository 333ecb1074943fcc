#!/usr/bin/env bash
# vorne-check against seqkit amplicon on the same generated data: wall time,
# the ratio, peak memory, and whether the products agree.
#
#   bench/check_vs_seqkit.sh [THREADS [SEQUENCES [SEQKIT_SEQUENCES]]]
#
# THREADS (default: every CPU) for both tools; SEQUENCES generated sequences
# of 30000 letters (default 10000, 300 Mb of template) from five related
# random genomes with point mutations (bench/check_vs_seqkit_data.cpp, the
# target vorne_check_vs_seqkit_data; fixed seed), and 20 degenerate primer
# pairs of about 20 letters that bind most of them. vorne-check runs with --mismatches 2 --three-prime 3 on the plain and
# on the gzip-compressed file; seqkit amplicon with -m 2 (it cannot keep the
# 3' end free of mismatches) and -j THREADS on the first SEQKIT_SEQUENCES
# sequences (default: all of them; a smaller count is extrapolated, and
# vorne-check also runs on that part for a direct ratio).
#
# Agreement: seqkit reports one product per pair, sequence and strand (the
# longest), with its mismatches anywhere, so it is compared with a further
# vorne-check run with --three-prime 0: every seqkit product within
# vorne-check's 50:3000 must be one of vorne-check's, of the same length
# where vorne-check has only one, not shorter than its shortest otherwise.
# The other way does not hold: with -m above 0 seqkit reads a degenerate
# primer letter as itself (its -m allows no degenerate bases), so it finds
# fewer products than vorne-check.
#
# Needs seqkit, gzip and awk; GNU time (Debian package "time") for the
# figures, else wall time and peak memory come from /proc.
# VORNE_BUILD names the build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-$(nproc)}
count=${2:-10000}
seqkit_count=${3:-$count}
length=30000
pairs=20
seed=20261223
build=${VORNE_BUILD:-build/release}
command -v seqkit >/dev/null || { echo "seqkit is not installed (Debian package seqkit)" >&2; exit 1; }
(( seqkit_count <= count )) || { echo "SEQKIT_SEQUENCES must not exceed SEQUENCES" >&2; exit 2; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORNE_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorne-check vorne_check_vs_seqkit_data >/dev/null
check=$PWD/$build/vorne-check
work=$(mktemp -d "${TMPDIR:-/tmp}/check_vs_seqkit.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/vorne_check_vs_seqkit_data" "$count" "$length" "$pairs" "$seed" "$work/sequences.fa" "$work/primers.tsv"
gzip -c "$work/sequences.fa" > "$work/sequences.fa.gz"
seqkit_input=$work/sequences.fa
if (( seqkit_count < count )); then
  seqkit_input=$work/part.fa
  awk -v n="$seqkit_count" '/^>/ && ++seen > n { exit } { print }' "$work/sequences.fa" > "$seqkit_input"
fi

# measure NAME COMMAND...: runs COMMAND, its standard output to
# $work/NAME.out; sets wall (s) and peak (MB) and adds a line to the table.
declare -A wall_of peak_of
measure() {
  local name=$1; shift
  local wall peak
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err"
    read -r wall peak < <(tail -n 1 "$work/$name.time")
  else
    # No GNU time: the process's own high-water mark, read until it ends.
    local start end pid hwm=0 kb
    start=$(date +%s.%N)
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
      kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [[ -n $kb ]] && (( kb > hwm )) && hwm=$kb
      sleep 0.05
    done
    wait "$pid"
    end=$(date +%s.%N)
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    peak=$hwm
  fi
  wall_of[$name]=$wall
  peak_of[$name]=$(awk -v kb="$peak" 'BEGIN { printf "%.1f", kb / 1024 }')
  printf '%-34s %9s %9s\n' "$name" "$wall" "${peak_of[$name]}"
}

echo "data: $count sequences of $length letters ($(( count * length / 1000000 )) Mb), $pairs pairs, $threads threads; seqkit on $seqkit_count sequences"
printf '%-34s %9s %9s\n' run wall_s peak_MB
options=(-t "$threads" --mismatches 2 --three-prime 3)
measure vorne-check "$check" "${options[@]}" "$work/primers.tsv" "$work/sequences.fa" "$work/check.tsv"
measure vorne-check_gzip "$check" "${options[@]}" "$work/primers.tsv" "$work/sequences.fa.gz" "$work/check_gz.tsv"
if (( seqkit_count < count )); then
  measure vorne-check_seqkit_part "$check" "${options[@]}" "$work/primers.tsv" "$seqkit_input" "$work/check_part.tsv"
fi
measure vorne-check_three_prime_0 "$check" -t "$threads" --mismatches 2 --three-prime 0 \
  "$work/primers.tsv" "$seqkit_input" "$work/check_any.tsv"
measure seqkit seqkit amplicon --quiet -t dna --bed -m 2 -p "$work/primers.tsv" -j "$threads" "$seqkit_input"

cmp -s "$work/check.tsv" "$work/check_gz.tsv" && gzip_same=yes || gzip_same=NO
vorne=${wall_of[vorne-check]}
seqkit_wall=${wall_of[seqkit]}
echo
if (( seqkit_count < count )); then
  part=${wall_of[vorne-check_seqkit_part]}
  awk -v s="$seqkit_wall" -v v="$part" -v n="$seqkit_count" \
    'BEGIN { printf "on the same %d sequences: seqkit %.2f s, vorne-check %.2f s: %.1f times as fast\n", n, s, v, s / (v > 0 ? v : 0.01) }'
  awk -v s="$seqkit_wall" -v v="$vorne" -v n="$seqkit_count" -v N="$count" \
    'BEGIN { e = s * N / n; printf "seqkit extrapolated to %d sequences: %.0f s; vorne-check measured %.2f s: %.1f times as fast\n", N, e, v, e / (v > 0 ? v : 0.01) }'
else
  awk -v s="$seqkit_wall" -v v="$vorne" \
    'BEGIN { printf "vorne-check %.2f s, seqkit %.2f s: vorne-check %.1f times as fast\n", v, s, s / (v > 0 ? v : 0.01) }'
fi
echo "vorne-check on the gzip copy: ${wall_of[vorne-check_gzip]} s, ${peak_of[vorne-check_gzip]} MB, same output: $gzip_same"

# Products: vorne-check's rows (sequence, pair, length, ..., other_products
# last) against seqkit's BED lines (sequence, start, end, pair, ...).
awk -F'\t' '
  FILENAME == ARGV[1] { if (FNR > 1 && $3 != "-") { three[$1 "\t" $2] = 1; with3++ } next }
  FILENAME == ARGV[2] { if (FNR > 1 && $3 != "-") { len[$1 "\t" $2] = $3; others[$1 "\t" $2] = $14; with0++ } next }
  {
    n = $3 - $2; key = $1 "\t" $4; reported++
    if (n < 50 || n > 3000) { outside++; next }
    inside++
    if (!(key in len)) { missing++; if (missing <= 5) print "  seqkit only: " $1 " " $4 " " n " letters"; next }
    if (others[key] == 0) { if (n == len[key]) same++; else { differ++; if (differ <= 5) print "  other length: " $1 " " $4 " seqkit " n ", vorne-check " len[key] } }
    else if (n >= len[key]) longer++; else { shorter++; if (shorter <= 5) print "  shorter: " $1 " " $4 " " n " < " len[key] }
    if (key in three) kept++
  }
  END {
    printf "vorne-check products: %d (sequence, pair) with --three-prime 3, %d with --three-prime 0 (on the seqkit part)\n", with3, with0
    printf "seqkit products: %d, %d outside 50:3000; of the %d inside: %d not found by vorne-check, %d the same length as its only product, %d of another length, %d not shorter than its shortest, %d shorter\n", reported, outside, inside, missing, same, differ, longer, shorter
    printf "  %d of them also with --three-prime 3 (the rest have a mismatch among a primer'"'"'s 3 3'"'"'-most letters)\n", kept
    printf "agreement: %s\n", (missing + differ + shorter == 0 && inside > 0) ? "yes" : "NO"
  }' "$work/$( (( seqkit_count < count )) && echo check_part || echo check ).tsv" "$work/check_any.tsv" "$work/seqkit.out"
