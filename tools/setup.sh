#!/usr/bin/env bash
# Installs the Debian packages Olvenic needs (idempotent), then configures and
# builds into ./build (OLVENIC_BUILD_DIR overrides).
#
# Usage: tools/setup.sh [--no-build] [--packages LIST]... [--target NAME]...
#   --no-build       install only
#   --packages LIST  also install the packages listed in LIST (one a line)
#   --target NAME    build only these targets (default: everything)
#
# Run as root, or as a user who may use sudo. Anyone else is told what to
# install and the script stops with status 1. On a bare Debian 12 system,
# root needs nothing but this tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lists=("$root/tools/packages.txt")
build_too=1
targets=()
while (($#)); do
  case "$1" in
    --no-build) build_too=0 ;;
    --packages) lists+=("$2"); shift ;;
    --target) targets+=(--target "$2"); shift ;;
    *) echo "setup: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

# A line "command NAME: PACKAGE..." installs its packages only when no
# command NAME is found (a program that may come from elsewhere).
wanted=()
missing=()
for list in "${lists[@]}"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*command[[:space:]]/d' \
    -e 's/[[:space:]]//g' -e '/^$/d' "$list")
  while read -r _ name pkgs; do
    if ! command -v "${name%:}" >/dev/null 2>&1; then
      read -r -a more <<<"$pkgs"
      missing+=("${more[@]}")
    fi
  done < <(sed -e 's/#.*//' "$list" | grep -E '^[[:space:]]*command[[:space:]]' || true)
done
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      {
        echo "setup: these Debian packages are missing: ${missing[*]}"
        echo "setup: install them as root, then run this again:"
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
      } >&2
      exit 1
    fi
  fi
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The MCP interoperability test's client library, from npm, exactly as its
# lock file pins it (installed again only when the lock file changes).
interop="$root/tests/mcp-interop"
if command -v npm >/dev/null 2>&1 &&
  { [ ! -f "$interop/node_modules/.package-lock.json" ] ||
    [ "$interop/package-lock.json" -nt "$interop/node_modules/.package-lock.json" ]; }; then
  echo "setup: installing the MCP interoperability test's npm packages"
  (cd "$interop" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
fi

((build_too)) || exit 0

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="${OLVENIC_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVENIC_BENCH=OFF
cmake --build "$build" "${targets[@]}"
