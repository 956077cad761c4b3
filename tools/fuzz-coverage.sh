#!/usr/bin/env bash
# Edge coverage of source files by the fuzzers' corpora: each fuzzer of a
# tools/fuzz.sh build replays a corpus folder once (-runs=0) and reports
# the edges of every function it links (-print_coverage=1); per function
# the most edges any fuzzer covers are counted, and the sum per file of
# those and of all the functions' edges is printed for each file named.
#
# Usage: tools/fuzz-coverage.sh CORPUS FILE...
#   CORPUS  a folder of one folder per fuzzer (fuzz/corpus, or the fuzz
#           build's corpus); fuzzers without one are left out
#   FILE    source paths from the root ("formats/sbs/xml.cpp")
# OLVENIC_FUZZ_BUILD_DIR overrides ./build-fuzz. Prints "file covered/total
# percent" lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OLVENIC_FUZZ_BUILD_DIR:-$root/build-fuzz}"
corpus=$1
shift
export ASAN_OPTIONS="detect_leaks=0"
[ -x /usr/bin/llvm-symbolizer-19 ] && export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-19
report=$(mktemp)
trap 'rm -f "$report"' EXIT
for dir in "$corpus"/*/; do
  f=$(basename "$dir")
  exe="$build/fuzz/fuzz_$f"
  [ -x "$exe" ] || continue
  "$exe" -runs=0 -print_coverage=1 -timeout=60 -rss_limit_mb=4096 "$dir" 2>&1 |
    grep -E '^(UN)?COVERED_FUNC:' >>"$report" || true
done
# "COVERED_FUNC: hits: H edges: C/T NAME FILE:LINE"
awk -v files="$*" '
  BEGIN { n = split(files, want, " "); for (i = 1; i <= n; i++) wanted[want[i]] = 1 }
  {
    split($5, e, "/"); loc = $NF; key = $0
    sub(/^[A-Z_]+: hits: [0-9]+ edges: [0-9]+\/[0-9]+ /, "", key)
    file = loc; sub(/:[0-9]+$/, "", file); sub(/^.*\/build-fuzz\/\.\.\//, "", file)
    sub("^" root "/", "", file)
    if (!(file in wanted)) next
    if (!(key in total)) { total[key] = e[2]; owner[key] = file }
    if (e[1] > covered[key]) covered[key] = e[1]
  }
  END {
    for (k in total) { t[owner[k]] += total[k]; c[owner[k]] += covered[k] }
    for (i = 1; i <= n; i++) {
      f = want[i]
      printf "%s %d/%d %.0f%%\n", f, c[f], t[f], t[f] ? 100 * c[f] / t[f] : 0
    }
  }' root="$root" "$report"
