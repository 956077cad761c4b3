#!/usr/bin/env bash
# Times `vips gaussblur` (Debian libvips-tools) and our blur on the same
# 2048² RGBA float image, at deviations 2, 3, 8 and 64, on one thread and on
# all threads, and prints the ratio (vips time / our time: above 1 means ours
# is faster). vips runs as a command, so its time includes loading the image
# from and writing the result to a tmpfs file; the time of a plain
# `vips copy` is printed for comparison. With OLVENIC_BLUR_BEFORE=<another
# bench_blur> (an older build) its time and ratio are printed too, measured
# in the same run.
# Usage: bench/vips_blur.sh   (build first with tools/bench.sh; OLVENIC_BENCH_DIR
# picks the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OLVENIC_BENCH_DIR:-$root/build-bench}"
bench="$build/bench/bench_blur"
command -v vips >/dev/null || { echo "vips not found (Debian package libvips-tools)"; exit 1; }
[ -x "$bench" ] || { echo "$bench not built"; exit 1; }

base=/tmp; [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
tmp=$(mktemp -d "$base/vips_blur.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
side=2048
all=$(nproc)

# The image: random bytes scaled to floats in [0, 1], 4 bands.
head -c $((side * side * 4)) /dev/urandom >"$tmp/bytes.raw"
vips rawload "$tmp/bytes.raw" "$tmp/u8.v" $side $side 4
vips linear "$tmp/u8.v" "$tmp/img.v" 0.00392156862745098 0
vips rawsave "$tmp/img.v" "$tmp/img.raw"
rm -f "$tmp/bytes.raw" "$tmp/u8.v"

# Best of three wall-clock runs of a command, in milliseconds.
best_ms() {
  local best="" t0 t1 ms
  for _ in 1 2 3; do
    t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

before="${OLVENIC_BLUR_BEFORE:-}"
[ -z "$before" ] || [ -x "$before" ] || { echo "$before is not a program"; exit 1; }

ours_ms() {  # sigma, thread limit (0 = all), benchmark program
  OLVENIC_BLUR_RAW="$tmp/img.raw" "${3:-$bench}" --benchmark_filter="BM_Blur<$1>/side:$side/threads:$2/" \
    --benchmark_format=csv --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk -F, '/_median/ { print $3; exit }'
}

printf '%-6s %-8s %10s %10s %10s %8s' sigma threads "vips ms" "copy ms" "ours ms" ratio
[ -n "$before" ] && printf ' %10s %8s' "before ms" ratio
printf '\n'
for threads in 1 "$all"; do
  copy=$(best_ms vips copy "$tmp/img.v" "$tmp/copy.v" --vips-concurrency="$threads")
  for sigma in 2 3 8 64; do
    vms=$(best_ms vips gaussblur "$tmp/img.v" "$tmp/out.v" "$sigma" --precision float \
      --vips-concurrency="$threads")
    limit=$threads; [ "$threads" = "$all" ] && limit=0
    oms=$(ours_ms "$sigma" "$limit")
    ratio=$(awk -v a="$vms" -v b="$oms" 'BEGIN { printf "%.2f", a / b }')
    printf '%-6s %-8s %10s %10s %10.1f %8s' "$sigma" "$threads" "$vms" "$copy" "$oms" "$ratio"
    if [ -n "$before" ]; then
      bms=$(ours_ms "$sigma" "$limit" "$before")
      printf ' %10.1f %8s' "$bms" "$(awk -v a="$vms" -v b="$bms" 'BEGIN { printf "%.2f", a / b }')"
    fi
    printf '\n'
  done
done
