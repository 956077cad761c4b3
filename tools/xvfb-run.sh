#!/usr/bin/env bash
# Runs a command inside an X server of its own (Xvfb, on a display number
# the server picks itself, so that any number of these run side by side)
# with the settings that keep GUI frames fast. The toolkit's display tests
# start their server through this script, and so should the GUI's
# end-to-end tests:
#   tools/xvfb-run.sh [--screen WxH] command [args...]
#
# The settings, and why:
# - The server's allocator keeps the memory it frees (MALLOC_MMAP_THRESHOLD_,
#   MALLOC_TRIM_THRESHOLD_, MALLOC_TOP_PAD_). Every frame the window's image
#   (6 MB at 1600x960) goes through buffers the server allocates and frees;
#   with glibc's defaults each such block is mapped and unmapped again, and
#   most of a frame's time went to page faults in the server. The
#   1000-widget frame through the GLES renderer took 162 ms with the
#   defaults and 41 ms with these on a loaded 8-core machine; the server's
#   page faults per frame dropped to none.
# - One screen of 24-bit colour (1920x1080 unless --screen says otherwise),
#   no TCP listener, and no reset when the last client leaves (tests open
#   and close windows one after another).
# - For the program: Mesa's software renderer (LIBGL_ALWAYS_SOFTWARE=1) and
#   SDL's X11 driver (SDL_VIDEODRIVER=x11).
# - Only clients holding the server's random cookie may connect (an
#   authority file of its own, removed at the end with the server).
set -euo pipefail
set -euo pipefail
screen=1920x1080
if [[ "${1:-}" == "--screen" ]]; then
  screen=$2
  shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--screen WxH] command [args...]" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run.XXXXXX")
server=
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# The server takes the cookie from its authority file whatever display it
# ends up on; clients find it under the display's own entry, added below.
cookie=$(mcookie)
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
mkfifo "$work/display"
export MALLOC_MMAP_THRESHOLD_=268435456
export MALLOC_TRIM_THRESHOLD_=268435456
export MALLOC_TOP_PAD_=67108864
(
  exec Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 "${screen}x24" -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/server.log"
) &
server=$!
# The server writes its display number once it accepts clients (and the
# pipe ends empty when it fails to start).
number=
read -r number <"$work/display" || true
if [[ ! "$number" =~ ^[0-9]+$ ]]; then
  echo "xvfb-run.sh: Xvfb did not start:" >&2
  cat "$work/server.log" >&2 || true
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number"
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_VIDEODRIVER=x11
status=0
"$@" || status=$?
exit "$status"
