#!/usr/bin/env bash
# Full-size runs at the input limits, with wall time and peak memory:
#   - 10000 short sequences (30 letters, 20 families of point mutants), searched to the end
#   - 10000 identical short sequences
#   - two related sequences of 2000 letters (a 2000 x 2000 alignment)
#   - the 10001st sequence and the 2001st letter, which are refused
# Needs GNU time (Debian package "time") and awk.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target vorne >/dev/null
binary=$PWD/build/release/vorne
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# families COUNT LENGTH FAMILIES MUTATIONS SEED: COUNT sequences, each a copy
# of one of FAMILIES random ancestors with MUTATIONS random substitutions.
families() {
  awk -v count="$1" -v length_="$2" -v families="$3" -v mutations="$4" -v seed="$5" 'BEGIN {
    srand(seed); split("a c g t", base, " ")
    for (f = 0; f < families; f++) { s = ""; for (i = 0; i < length_; i++) s = s base[int(rand() * 4) + 1]; ancestor[f] = s }
    for (n = 0; n < count; n++) {
      s = ancestor[n % families]
      for (m = 0; m < mutations; m++) { p = int(rand() * length_) + 1; s = substr(s, 1, p - 1) base[int(rand() * 4) + 1] substr(s, p + 1) }
      printf ">s%d\n%s\n", n, s
    } }'
}

families 10000 30 20 1 11 > "$work/families.fa"
families 10000 30 1 0 12 > "$work/identical.fa"
families 2 2000 1 20 13 > "$work/long.fa"
families 10001 30 1 0 14 > "$work/too_many.fa"
families 1 2001 1 0 15 > "$work/too_long.fa"

printf '%-36s %6s %6s %7s %8s %9s %8s\n' case l_min d_max status primers wall_s peak_MB
run() {
  local name=$1 input=$2 lmin=$3 dmax=$4 status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$binary" "$input" "$lmin" "$dmax" "$work/report" 2>"$work/err" || status=$?
  read -r wall kb < <(tail -n 1 "$work/time")
  local primers=-
  [ "$status" != 0 ] || primers=$(grep -c '^>' "$work/report")
  printf '%-36s %6s %6s %7s %8s %9s %8s\n' "$name" "$lmin" "$dmax" "$status" "$primers" "$wall" \
    "$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')"
  rm -f "$work/report"
}
run "10000 x 30, 20 families" "$work/families.fa" 20 16
run "10000 x 30, identical" "$work/identical.fa" 20 1
run "2 x 2000, 20 substitutions" "$work/long.fa" 20 256
run "10001 sequences (refused)" "$work/too_many.fa" 20 1
run "2001 letters (refused)" "$work/too_long.fa" 20 1
