#!/usr/bin/env bash
# The HTML page's size and how long headless Chromium takes to open it.
#
#   REPEAT=5 bench/html_page.sh [DATA_DIR] [PARAMS...]
#
# For the 18S set of DATA_DIR (default ../shared/data beside the checkout,
# falling back to tests/data/sets) at each "l_min:d_max" pair (default 20:256
# 15:1), and for a generated set of 250 unrelated sequences of 600 letters at
# 20:1 (250 primers, more positions than the page draws tracks for): vorne -t
# THREADS --html, then per page
# - its size;
# - the load time Chromium measures: a copy of the page without its content
#   policy and with a line of script that logs the navigation's loadEventEnd
#   (parsed, styled, laid out) and the time of the second frame after it
#   (painted), both from the start of the navigation, median of REPEAT runs;
# - the wall time of `chromium --headless --dump-dom` on the page itself
#   against a blank page in the same run (Chromium's start-up dominates the
#   blank run), median of REPEAT runs.
# Needs chromium (Debian package chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
default_params=(20:256 15:1)
source bench/sets_arguments.sh
repeat=${REPEAT:-5}
threads=${THREADS:-$(nproc)}
build=${VORNE_BUILD:-build/release}
command -v chromium >/dev/null || { echo "needs chromium (apt-get install chromium)" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorne >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unrelated_set "$out/unrelated_250x600.fa"
printf '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>blank</title></head><body></body></html>\n' \
  >"$out/blank.html"

browse() {
  chromium --headless --disable-gpu --no-sandbox --hide-scrollbars --user-data-dir="$out/profile" \
    --enable-logging=stderr --v=0 "$@"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall seconds of one --dump-dom run of the page.
wall() {
  local start end
  start=$EPOCHREALTIME
  browse --dump-dom "file://$1" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

printf '%-36s %5s %5s %7s %9s %9s %10s %11s %11s\n' set l_min d_max primers size_MB load_ms painted_ms wall_s blank_wall_s
cases=()
for pair in "${params[@]}"; do cases+=("$data/18s_rrna_v4_protist_amplicons_2000.fa:$pair"); done
cases+=("$out/unrelated_250x600.fa:20:1")
for entry in "${cases[@]}"; do
  IFS=: read -r fasta lmin dmax <<<"$entry"
  name=$(basename "$fasta" .fa)
  page=$out/$name-$lmin-$dmax.html
  "$build/vorne" -t "$threads" --html "$page" "$fasta" "$lmin" "$dmax" "$out/report.txt" 2>"$out/err" || {
    echo "$name $lmin $dmax: $(cat "$out/err")" >&2; exit 1; }
  size=$(stat -c %s "$page")
  # The timing copy: the policy would refuse its script.
  timed=${page%.html}-timed.html
  sed -e '/http-equiv="Content-Security-Policy"/d' \
      -e 's|</body>|<script>addEventListener("load",()=>requestAnimationFrame(()=>requestAnimationFrame(()=>{const n=performance.getEntriesByType("navigation")[0];console.log("vorne-page "+n.loadEventEnd.toFixed(0)+" "+performance.now().toFixed(0))})))</script></body>|' \
      "$page" >"$timed"
  : >"$out/load" && : >"$out/painted" && : >"$out/wall" && : >"$out/blank"
  for ((r = 0; r < repeat; r++)); do
    line=$(browse --dump-dom "file://$timed" 2>&1 >/dev/null | grep -o '"vorne-page [0-9]* [0-9]*"' | tr -d '"') ||
      { echo "$name: no timing line from chromium" >&2; exit 1; }
    read -r _ load painted <<<"$line"
    echo "$load" >>"$out/load"
    echo "$painted" >>"$out/painted"
    wall "$page" >>"$out/wall"
    wall "$out/blank.html" >>"$out/blank"
  done
  printf '%-36s %5s %5s %7s %9.2f %9s %10s %11s %11s\n' "$name" "$lmin" "$dmax" "$(grep -c '^>' "$out/report.txt")" \
    "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" "$(median <"$out/load")" "$(median <"$out/painted")" \
    "$(median <"$out/wall")" "$(median <"$out/blank")"
done
