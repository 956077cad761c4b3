#pragma once
// Requests to the window manager that SDL does not offer. Internal.
#include <SDL2/SDL.h>

namespace vrell::tk::sdl {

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

}  // namespace vrell::tk::sdl
