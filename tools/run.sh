#!/usr/bin/env bash
# Sets up and builds Olvenic's command-line program, then runs it: with no
# arguments it exports every output of the built-in sample into ./out and
# prints the files written; any arguments are passed to olvenic-cli instead
# (tools/run.sh --help lists its subcommands).
#
# Only the program is built, and every message of the set-up and the build
# goes to stderr, so stdout is the program's own (one JSON document). The
# first run installs the packages and configures the build; later runs only
# let the build tool bring the program up to date, which takes no time when
# nothing changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${OLVENIC_BUILD_DIR:-$root/build}"
cli="$build/apps/olvenic-cli/olvenic-cli"
if [ -f "$build/build.ninja" ]; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  cmake --build "$build" --target olvenic-cli >&2
else
  "$root/tools/setup.sh" --target olvenic-cli >&2
fi
if (($# == 0)); then
  set -- export sample out
fi
exec "$cli" "$@"
