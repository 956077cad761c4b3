#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: as built for use, in
# ./build, and with AddressSanitizer and UndefinedBehaviorSanitizer, in
# ./build-asan. Fails when a test fails or a sanitizer reports anything.
# Benchmarks are not built here (tools/bench.sh builds and runs them).
#
# OLVENIC_BUILD_DIR overrides ./build (the sanitizer build goes beside it,
# with the suffix -asan); OLVENIC_JOBS sets the parallel build jobs (default:
# the smaller of the cores and the memory in 2 GiB parts), and the tests run
# one more than that at a time.
#
# The build for use is GCC's; the sanitizer build is clang's (clang++-19,
# whose packages, tools/clang-packages.txt, are installed first): with the
# same checks its build takes about as long as GCC's, and its suite a third
# less CPU time (on two cores, 698 against 1058 CPU seconds). Both compilers
# build the same results bit for bit.
#
# CXX chooses one compiler for both builds instead. Another compiler than
# GCC builds in directories of its own, ./build-{compiler} and
# ./build-{compiler}-asan (so `CXX=clang++-19 tools/test.sh` builds in
# ./build-clang++-19), unless OLVENIC_BUILD_DIR says otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
default_build="$root/build"
if [ -n "${CXX:-}" ]; then
  compiler=$CXX
  checked_compiler=$CXX
  case "$(basename "$CXX")" in
    c++ | g++) ;;
    *) default_build="$root/build-$(basename "$CXX")" ;;
  esac
else
  compiler=c++
  checked_compiler=clang++-19
fi
case "$(basename "$checked_compiler")" in
  clang*) "$root/tools/setup.sh" --no-build --packages "$root/tools/clang-packages.txt" ;;
  *) "$root/tools/setup.sh" --no-build ;;
esac

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="${OLVENIC_BUILD_DIR:-$default_build}"
# One compiler of the heavier units takes up to about 2 GiB, so the default
# job count is the smaller of the cores and the memory in 2 GiB parts.
mem_jobs=$(awk '/^MemTotal:/ { n = int($2 / (2 * 1024 * 1024)); print (n < 1 ? 1 : n) }' /proc/meminfo)
jobs="${OLVENIC_JOBS:-$(( $(nproc) < mem_jobs ? $(nproc) : mem_jobs ))}"
# The window scenarios spend part of their time waiting on the X server and
# their replies; one test more than the build's jobs fills those waits (on 2
# cores the checked suite took 286 s instead of 307 s).
test_jobs=$(( jobs + 1 ))

# Any sanitizer report fails the test that caused it. Leak checking stays on.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

run_suite() {  # run_suite <build dir> <compiler> <cmake options>...
  local dir=$1 compiler=$2
  shift 2
  # CMake keeps the compiler a folder was first configured with: a folder
  # configured for another one is configured afresh. The compiler is given
  # by its path, as the folder's cache records it.
  local path fresh=()
  path=$(command -v "$compiler") || { echo "test: no compiler $compiler" >&2; exit 1; }
  if [ -f "$dir/CMakeCache.txt" ] &&
    [ "$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")" != "$path" ]; then
    fresh=(--fresh)
  fi
  cmake "${fresh[@]}" -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVENIC_BENCH=OFF \
    -DCMAKE_CXX_COMPILER="$path" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$test_jobs"
}

echo "test: the suite as built for use"
run_suite "$build" "$compiler" -DOLVENIC_SANITIZE=OFF
echo "test: the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite "$build-asan" "$checked_compiler" -DOLVENIC_SANITIZE=ON
echo "test: all passed"
