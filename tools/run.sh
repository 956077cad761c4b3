#!/usr/bin/env bash
# Sets up and builds Olvenic, then runs it.
#
# With no arguments it opens the GUI program `olvenic`, as `olvenic` with no
# arguments starts (an untitled package). Without a display (neither
# DISPLAY nor WAYLAND_DISPLAY set) it says so on stderr and runs the
# headless export instead: every output of the built-in sample into ./out,
# the files written printed on stdout.
#
# Any arguments are passed to the command-line program olvenic-cli instead
# (tools/run.sh --help lists its subcommands).
#
# Only the program that runs is built, and every message of the set-up and
# the build goes to stderr, so stdout is the program's own (for olvenic-cli,
# one JSON document). The first run installs the packages and configures
# the build; later runs only let the build tool bring the program up to
# date, which takes no time when nothing changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OLVENIC_BUILD_DIR:-$root/build}"
build_target() {
  if [ -f "$build/build.ninja" ]; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    cmake --build "$build" --target "$1" >&2
  else
    "$root/tools/setup.sh" --target "$1" >&2
  fi
}
if (($# == 0)); then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    build_target olvenic
    exec "$build/apps/olvenic/olvenic"
  fi
  echo "tools/run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the olvenic window cannot open;" \
    "exporting the built-in sample into out/ with olvenic-cli instead" >&2
  set -- export sample out
fi
build_target olvenic-cli
exec "$build/apps/olvenic-cli/olvenic-cli" "$@"
