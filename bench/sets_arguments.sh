# Sourced by the set benchmarks: DATA_DIR (default ../shared/data beside the
# checkout, falling back to tests/data/sets) and "l_min:d_max" pairs, with
# the caller's default pairs in default_params. Leaves data and params, and
# defines unrelated_set.
data=${1:-../shared/data}
[ -d "$data" ] || data=tests/data/sets
shift || true
params=("$@")
[ ${#params[@]} -gt 0 ] || params=("${default_params[@]}")

# unrelated_set FILE: the generated hard case, 250 unrelated random sequences
# of 600 letters (fixed seed), where every placement into an existing primer
# is refused.
unrelated_set() {
  awk -v count=250 -v length_=600 -v seed=21 'BEGIN {
    srand(seed); split("a c g t", base, " ")
    for (n = 0; n < count; n++) { s = ""; for (i = 0; i < length_; i++) s = s base[int(rand() * 4) + 1]
      printf ">u%d\n%s\n", n, s } }' >"$1"
}
