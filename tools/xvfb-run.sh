#!/usr/bin/env bash
# Runs a command inside an X server of its own (Xvfb, a free display number)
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
set -euo pipefail
screen=1920x1080
if [[ "${1:-}" == "--screen" ]]; then
  screen=$2
  shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--screen WxH] command [args...]" >&2; exit 2; }
export MALLOC_MMAP_THRESHOLD_=268435456
export MALLOC_TRIM_THRESHOLD_=268435456
export MALLOC_TOP_PAD_=67108864
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_VIDEODRIVER=x11
exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" "$@"
