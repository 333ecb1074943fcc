# Sourced by the set benchmarks: DATA_DIR (default ../shared/data beside the
# checkout, falling back to tests/data/sets) and "l_min:d_max" pairs, with
# the caller's default pairs in default_params. Leaves data and params.
data=${1:-../shared/data}
[ -d "$data" ] || data=tests/data/sets
shift || true
params=("$@")
[ ${#params[@]} -gt 0 ] || params=("${default_params[@]}")
