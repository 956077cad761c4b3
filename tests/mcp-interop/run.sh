#!/usr/bin/env bash
# Runs the MCP interoperability test against the given olvenic-cli program.
# Exits 77 (skipped) when Node.js is not installed; its client library is
# installed by tools/setup.sh from the lock file beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "mcp-interop: skipped: node is not installed"
  exit 77
fi
if [ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]; then
  echo "mcp-interop: the MCP SDK is not installed: run tools/setup.sh" >&2
  exit 1
fi
cd "$here"
OLVENIC_CLI="$1" exec node --test --test-reporter=spec interop.test.mjs
