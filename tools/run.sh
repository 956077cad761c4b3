#!/usr/bin/env bash
# Sets up and builds Olvenic, then runs the command-line program: with no
# arguments it exports every output of the built-in sample into ./out and
# prints the files written; any arguments are passed to olvenic-cli instead
# (tools/run.sh --help lists its subcommands).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
build="${OLVENIC_BUILD_DIR:-$root/build}"
cli="$build/apps/olvenic-cli/olvenic-cli"
if (($# == 0)); then
  set -- export sample out
fi
exec "$cli" "$@"
