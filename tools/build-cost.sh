#!/usr/bin/env bash
# Where build time goes, from a build directory's ninja log: seconds spent
# per library and per test target, the 20 dearest files, and the total.
#
# Usage: tools/build-cost.sh [build dir]     (default ./build)
#
# The log records each step's start and end on the wall clock, so a step's
# seconds are CPU seconds only while the build does not oversubscribe the
# machine's cores; the total is their sum. Only the newest run of each
# output counts (ninja appends a line per rebuild), and a build that ccache
# served shows its lookups, not compilations: measure with CCACHE_DISABLE=1.
# Outputs the build no longer has (units of a batch size since changed) are
# left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
log="$build/.ninja_log"
if [ ! -f "$log" ]; then
  echo "build-cost: no ninja log at $log (build first)" >&2
  exit 1
fi

# The outputs the build has now, "path: rule" a line.
current="${TMPDIR:-/tmp}/build-cost-outputs.$$"
trap 'rm -f "$current"' EXIT
if command -v ninja >/dev/null 2>&1 && ninja -C "$build" -t targets all >"$current" 2>/dev/null; then :; else : >"$current"; fi

awk -F'\t' '
  FILENAME == ARGV[1] { sub(/: [^:]*$/, ""); known[$0] = 1; any = 1; next }
  /^#/ { next }
  any && !($4 in known) { next }
  { last[$4] = $2 - $1; step[$4] = $1 " " $2 " " $5 }   # the newest run of each output
  END {
    # A step with several outputs (a test program and its list of tests) is
    # logged once per output: it counts once, under its program.
    for (out in last) {
      if (!(step[out] in first) || first[step[out]] ~ /_tests\.cmake$/) first[step[out]] = out
    }
    for (out in last) {
      if (first[step[out]] != out) continue
      ms = last[out]; total += ms; steps++
      target = "(other)"
      if (match(out, /_tests\[[0-9]+\]_tests\.cmake$/)) {
        n = split(out, parts, "/"); target = "(test list) " substr(parts[n], 1, index(parts[n], "[") - 1)
      } else if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) {
        target = substr(out, RSTART + 11, RLENGTH - 16)
      } else if (out ~ /\.(a|so)$/ || out !~ /\.o$/) {
        n = split(out, parts, "/"); target = "(link) " parts[n]
      }
      per[target] += ms; files[target]++
      if (out ~ /\.o$/) printf "F\t%d\t%s\n", ms, out
    }
    for (t in per) printf "T\t%d\t%d\t%s\n", per[t], files[t], t
    printf "S\t%d\t%d\n", total, steps
  }' "$current" "$log" >"${TMPDIR:-/tmp}/build-cost.$$"
trap 'rm -f "${TMPDIR:-/tmp}/build-cost.$$" "$current"' EXIT
data="${TMPDIR:-/tmp}/build-cost.$$"

echo "Seconds per library and test target (steps; link steps apart):"
grep '^T' "$data" | sort -t$'\t' -k2,2nr |
  awk -F'\t' '{ printf "  %8.1f  %4d  %s\n", $2 / 1000, $3, $4 }'
echo
echo "The 20 dearest files:"
grep '^F' "$data" | sort -t$'\t' -k2,2nr | head -20 |
  awk -F'\t' '{ printf "  %8.1f  %s\n", $2 / 1000, $3 }'
echo
grep '^S' "$data" | awk -F'\t' '{ printf "Total: %.1f s (%.1f min) in %d steps\n", $2 / 1000, $2 / 60000, $3 }'
