#!/usr/bin/env bash
# Installs what the benchmarks need (tools/bench-packages.txt), builds them
# into ./build-bench (OLVENIC_BENCH_DIR overrides) and runs each benchmark
# executable with the given arguments, for example
#   tools/bench.sh --benchmark_filter=Pool
# Ratios against a reference measured in the same run are what to read;
# absolute times depend on the machine and its load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" --no-build --packages "$root/tools/bench-packages.txt"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="${OLVENIC_BENCH_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVENIC_BENCH=ON -DOLVENIC_TESTS=OFF
cmake --build "$build"
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "bench: $(basename "$exe")"
  "$exe" "$@"
done
