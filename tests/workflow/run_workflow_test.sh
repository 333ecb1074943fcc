#!/usr/bin/env bash
# The Snakemake workflow end to end on two bundled inputs:
#   run_workflow_test.sh SOURCE_DIR VORNE_BINARY [SNAKEMAKE]
# Exit 0: passed, 1: failed, 77: skipped (no snakemake).
set -u

source_dir=${1:?source folder}
vorne=${2:?vorne binary}
snakemake=${3:-}

if [[ -z "$snakemake" || "$snakemake" == *NOTFOUND ]]; then
  echo "snakemake not found: skipping the workflow test"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vorne-workflow.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

# Snakemake keeps caches and looks for profiles under HOME and XDG folders.
export HOME="$tmp/home" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
unset SNAKEMAKE_PROFILE
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$tmp/in" "$tmp/spaced" || exit 1

inputs=(
  "$source_dir/examples/cytb_apodemus_sylvaticus_15.fa"
  "$source_dir/tests/data/sets/its_cypripedioideae_orchids_94.fa"
)
cp "${inputs[@]}" "$tmp/in/" || exit 1

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Relative folders: the temporary folder's own path may hold anything.
cd "$tmp" || exit 1
run_workflow() {
  local input_dir=$1 output_dir=$2
  "$snakemake" -s "$source_dir/workflow/Snakefile" --configfile "$source_dir/workflow/config.yaml" \
    --cores 2 --config input_dir="$input_dir" output_dir="$output_dir" vorne="$vorne"
}

if ! run_workflow in out >first_run.txt 2>&1; then
  cat first_run.txt
  fail "the first run failed"
fi

for input in "${inputs[@]}"; do
  name=$(basename "$input" .fa)
  report="out/$name.primers.txt"
  details="out/$name.details.tsv"

  if [[ ! -s "$report" ]]; then
    fail "no report $report"
  elif [[ "$(head -n 1 "$report")" != ">primer0001" ]]; then
    fail "$report does not start with >primer0001: $(head -n 1 "$report")"
  fi

  if [[ ! -f "$details" ]]; then
    fail "no details file $details"
  else
    header=$(head -n 1 "$details")
    [[ "$header" == $'sequence\tid\tlength\tprimer\twindow\tposition' ]] || fail "$details header: $header"
    sequences=$(grep -c '^>' "$input")
    lines=$(awk 'END { print NR }' "$details")
    [[ "$lines" -eq $((sequences + 1)) ]] ||
      fail "$details has $lines lines, expected a header and $sequences rows"
  fi

  [[ -f "out/logs/$name.log" ]] || fail "no log out/logs/$name.log"
  [[ -s "out/benchmarks/$name.tsv" ]] || fail "no benchmark out/benchmarks/$name.tsv"
done

if ! run_workflow in out >second_run.txt 2>&1; then
  cat second_run.txt
  fail "the second run failed"
elif ! grep -q "Nothing to be done" second_run.txt; then
  cat second_run.txt
  fail "the second run did not say nothing was to be done"
fi

# A file name with a space is refused before any job runs.
cp "${inputs[0]}" "spaced/with space.fa" || exit 1
if run_workflow spaced spaced_out >spaced_run.txt 2>&1; then
  fail "a file name with a space was accepted"
elif ! grep -q "spaced/with space.fa' contains white space" spaced_run.txt; then
  cat spaced_run.txt
  fail "the refusal of a file name with a space does not name the file"
fi
[[ ! -e spaced_out ]] || fail "a refused run created its output folder"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "workflow test passed"
