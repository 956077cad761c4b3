#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of their own (./build-fuzz), makes
# their seed inputs with the project's writers, and runs them.
#
# Usage: tools/fuzz.sh [FUZZER...|all] [SECONDS]
#   FUZZER   json, settings, records, docking, control_line, control_serve,
#            mcp_line, sbs, olvx, olvx_members, olvmat, olvmat_members,
#            package_open, library, obj, gltf, update_feed, update_archive,
#            ui_state, image_{png,jpeg,gif,webp,tiff,exr,hdr,bmp,pnm,dds,svg}
#            (default: all, one after another)
#   SECONDS  how long each fuzzer runs (default 60)
#
# OLVENIC_FUZZ_BUILD_DIR overrides ./build-fuzz; OLVENIC_JOBS sets the build
# jobs; OLVENIC_FUZZ_PARALLEL runs that many fuzzers at once (default 1).
# Each fuzzer keeps its corpus in {build}/corpus/{fuzzer}, which starts from
# the seeds and the stored corpus of the repository (fuzz/corpus/{fuzzer}),
# and what it finds in {build}/findings/{fuzzer}. OLVENIC_FUZZ_STORE=1 then
# merges each corpus into fuzz/corpus/{fuzzer}: a small set of inputs that
# reaches every edge the whole corpus reaches (hit counts aside), which
# fuzz_replay replays in the suite.
# Fails when any fuzzer reports anything; the line "fuzz: {fuzzer}: {n}
# executions" is printed for each one that ran.
# Not part of tools/test.sh: a finding becomes a test of the suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" --no-build --packages "$root/tools/clang-packages.txt"

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="${OLVENIC_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${OLVENIC_JOBS:-$(nproc)}"
parallel="${OLVENIC_FUZZ_PARALLEL:-1}"
names=()
seconds=60
for a in "$@"; do
  if [[ $a =~ ^[0-9]+$ ]]; then seconds=$a; else names+=("$a"); fi
done
((${#names[@]})) || names=(all)

all=(json settings records docking control_line control_serve mcp_line sbs olvx olvx_members olvmat
     olvmat_members package_open library obj gltf update_feed update_archive ui_state
     image_png image_jpeg image_gif image_webp image_tiff image_exr image_hdr image_bmp image_pnm
     image_dds image_svg)
fuzzers=()
for which in "${names[@]}"; do
  if [ "$which" = all ]; then
    fuzzers+=("${all[@]}")
    continue
  fi
  case " ${all[*]} " in
    *" $which "*) fuzzers+=("$which") ;;
    *) echo "fuzz: no fuzzer $which (one of: ${all[*]})" >&2; exit 2 ;;
  esac
done

CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVENIC_BENCH=OFF \
  -DOLVENIC_SANITIZE=ON -DOLVENIC_FUZZ=ON >/dev/null
targets=(fuzz_seeds)
for f in "${fuzzers[@]}"; do targets+=("fuzz_$f"); done
case " ${fuzzers[*]} " in *" records "*) targets+=(fuzz_record_seeds) ;; esac
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"
[ -x "$build/fuzz/fuzz_record_seeds" ] && "$build/fuzz/fuzz_record_seeds" "$seeds"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
# Reports with files and lines (llvm-19 of tools/clang-packages.txt).
if [ -x /usr/bin/llvm-symbolizer-19 ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-19
  export UBSAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-19
fi
stored="$root/fuzz/corpus"

run_one() {  # run_one <fuzzer>: its output in {build}/logs/{fuzzer}.log
  local f=$1
  mkdir -p "$build/corpus/$f" "$build/findings/$f" "$build/logs"
  [ -d "$seeds/$f" ] && cp -n "$seeds/$f"/* "$build/corpus/$f/" 2>/dev/null || true
  [ -d "$stored/$f" ] && cp -n "$stored/$f"/* "$build/corpus/$f/" 2>/dev/null || true
  # A few seconds' grace for the last input and the leak check.
  timeout $((seconds + 120)) "$build/fuzz/fuzz_$f" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$f/" \
    "$build/corpus/$f" >"$build/logs/$f.log" 2>&1 || return
  if [ "${OLVENIC_FUZZ_STORE:-0}" = 1 ]; then
    local merged="$build/merged/$f"
    rm -rf "$merged"
    mkdir -p "$merged"
    "$build/fuzz/fuzz_$f" -set_cover_merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=2048 -max_len=65536 "$merged" "$build/corpus/$f" \
      >>"$build/logs/$f.log" 2>&1 || return
    rm -rf "${stored:?}/$f"
    mkdir -p "$stored/$f"
    cp "$merged"/* "$stored/$f/"
  fi
}

status=0
pids=()
names=()
report() {  # report <index>
  local f=${names[$1]}
  if wait "${pids[$1]}"; then
    local n
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$f.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $f: $n executions"
  else
    echo "fuzz: $f: REPORT (see $build/logs/$f.log and $build/findings/$f)" >&2
    grep -m 5 -E 'ERROR:|runtime error:|fuzz check failed|==[0-9]+==' "$build/logs/$f.log" >&2 || true
    status=1
  fi
}
next=0
for f in "${fuzzers[@]}"; do
  run_one "$f" &
  pids+=($!)
  names+=("$f")
  if ((${#pids[@]} - next >= parallel)); then
    report "$next"
    next=$((next + 1))
  fi
done
while ((next < ${#pids[@]})); do
  report "$next"
  next=$((next + 1))
done
((status == 0)) && echo "fuzz: no reports"
exit "$status"
