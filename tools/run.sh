#!/usr/bin/env bash
# Sets up and builds Olvenic, then runs the command-line program with the
# given arguments (once it exists).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
build="${OLVENIC_BUILD_DIR:-$root/build}"
if [ -x "$build/apps/olvenic-cli/olvenic-cli" ]; then
  exec "$build/apps/olvenic-cli/olvenic-cli" "$@"
fi
echo "run: build complete; the command-line program is not built yet"
