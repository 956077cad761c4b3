#pragma once
// Requests to the window manager that SDL does not offer. Internal.
#include <SDL2/SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vrell::tk::sdl {

// What the window system is given of a text: all of it up to `max_bytes`,
// else its first bytes up to a character boundary and "…", `max_bytes` in
// all. Window titles, class and application names (and what assistive
// tools read as the title) take kMaxWindowTextBytes: a longer text only
// ends in an X error, and no title bar shows that much.
inline constexpr std::size_t kMaxWindowTextBytes = 1024;
// The clipboard takes at most this much; a longer copy is cut (said on
// standard error).
inline constexpr std::size_t kMaxClipboardBytes = std::size_t{4} << 20;
std::string window_system_text(std::string_view text, std::size_t max_bytes = kMaxWindowTextBytes);

// `_NET_WM_MOVERESIZE` actions: 0-7 resize from a side or corner (north-west
// first, clockwise), 8 move.
inline constexpr int kMoveResizeMove = 8;

// Asks the X11 window manager to move or resize `window` with the pointer
// (the pointer grab is released first). False when the window is not an
// X11 window.
bool x11_start_move_resize(SDL_Window* window, int action);

// Where the pointer is relative to `window`'s top left corner, in window
// units, wherever on the screen it is (SDL stops its positions at the
// window's edges); false when the window is not an X11 window.
bool x11_pointer_in_window(SDL_Window* window, int& x, int& y);

// Keeps the program running past a request about a window that is gone.
// SDL wakes a waiting event loop from other threads by sending a message to
// one of the program's windows over a connection of its own, and that window
// may be closing meanwhile; it answers a clipboard or drop request by
// writing to the asking program's window, which may have closed before.
// The server answers BadWindow, and Xlib's default answer to any error is
// to end the process. Such a request had nothing left to do: it is dropped.
// Other errors go to the handler installed before. Called once the X11
// driver is up.
void x11_survive_requests_to_gone_windows();

}  // namespace vrell::tk::sdl
