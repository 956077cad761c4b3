#!/usr/bin/env bash
# tools/run.sh on an existing build: the program's stdout alone reaches
# stdout (build messages go to stderr), and only the program's target is
# brought up to date, without configuring again. With arguments that is
# olvenic-cli; without any, and with a display, the GUI program olvenic
# (here on a display that does not exist, so it reports that its window
# could not start, through a stand-in zenity).
#   run-sh-test.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A cmake that records how it is called, then does the real work.
mkdir "$work/bin"
real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/cmake-calls"
exec "$real_cmake" "\$@"
STUB
chmod +x "$work/bin/cmake"

cd "$work"
PATH="$work/bin:$PATH" OLVENIC_BUILD_DIR="$build_dir" "$source_dir/tools/run.sh" info sample >info.json 2>info.err
/usr/bin/python3 -c 'import json, sys; d = json.load(open("info.json")); sys.exit(0 if d["package"]["name"] == "Atomic sample" else 1)' ||
  { echo "stdout of tools/run.sh info sample is not the report alone:"; head -c 400 info.json; exit 1; }
expected="--build $build_dir --target olvenic-cli"
calls=$(cat cmake-calls)
[ "$calls" = "$expected" ] || { echo "cmake was called as:"; echo "$calls"; echo "expected only: $expected"; exit 1; }

cat >"$work/bin/zenity" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >"$work/zenity-args"
STUB
chmod +x "$work/bin/zenity"
: >cmake-calls
status=0
PATH="$work/bin:$PATH" OLVENIC_BUILD_DIR="$build_dir" DISPLAY=:99999 WAYLAND_DISPLAY= OLVENIC_NO_PREFS=1 \
  TMPDIR="$work" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$source_dir/tools/run.sh" >gui.out 2>gui.err || status=$?
[ "$status" = 1 ] || { echo "tools/run.sh without arguments ended with $status:"; tail -5 gui.err; exit 1; }
calls=$(cat cmake-calls)
expected="--build $build_dir --target olvenic"
[ "$calls" = "$expected" ] || { echo "cmake was called as:"; echo "$calls"; echo "expected only: $expected"; exit 1; }
grep -q "^Olvenic's window could not start" "$work/zenity-args" ||
  { echo "olvenic did not report its window:"; tail -5 gui.err; exit 1; }
[ ! -s gui.out ] || { echo "stdout is not empty:"; head -c 400 gui.out; exit 1; }
echo ok
