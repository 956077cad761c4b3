#!/usr/bin/env bash
# Installs the Debian packages Olvenic needs (idempotent), then configures and
# builds into ./build (OLVENIC_BUILD_DIR overrides).
#
# Usage: tools/setup.sh [--no-build] [--packages LIST]...
#   --no-build       install only
#   --packages LIST  also install the packages listed in LIST (one a line)
#
# Run as root, or as a user who may use sudo. Anyone else is told what to
# install and the script stops with status 1. On a bare Debian 12 system,
# root needs nothing but this tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lists=("$root/tools/packages.txt")
build_too=1
while (($#)); do
  case "$1" in
    --no-build) build_too=0 ;;
    --packages) lists+=("$2"); shift ;;
    *) echo "setup: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

wanted=()
for list in "${lists[@]}"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
done
missing=()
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
((build_too)) || exit 0

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
build="${OLVENIC_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVENIC_BENCH=OFF
cmake --build "$build"
