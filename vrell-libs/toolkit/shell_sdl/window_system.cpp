/*
 * Cuts texts to a byte limit and talks to the X server directly through the display and window
 * handles SDL exposes. The two pointer functions first ask SDL for those handles and return false
 * on any other window system. The error handler is process-wide state: it drops BadWindow and
 * passes the rest to the handler it replaced.
 */
#include "vrell-libs/toolkit/shell_sdl/window_system.hpp"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace vrell::tk::sdl {

std::string window_system_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  constexpr std::string_view kEllipsis = "\u2026";
  // Without this the unsigned subtraction below would wrap around.
  if (max_bytes < kEllipsis.size()) return {};
  std::size_t cut = max_bytes - kEllipsis.size();
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += kEllipsis;
  return out;
}


bool x11_start_move_resize(SDL_Window* window, int action) {
  SDL_SysWMinfo wm;
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // query.
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = wm.info.x11.display;
  const ::Window xwindow = wm.info.x11.window;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  // The window manager needs to grab the pointer itself, which fails while this program still
  // holds it.
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(display, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwindow;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = x;
  event.xclient.data.l[1] = y;
  event.xclient.data.l[2] = action;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // a normal application
  // Window managers listen on the root window with these masks; a message sent to the window
  // itself would not reach them.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  return true;
}

bool x11_pointer_in_window(SDL_Window* window, int& x, int& y) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0;
  unsigned int mask = 0;
  // Also false when the pointer is on another X screen, where no position relative to the window
  // exists.
  if (!XQueryPointer(wm.info.x11.display, wm.info.x11.window, &root, &child, &rx, &ry, &x, &y, &mask)) return false;
  return true;
}

namespace {
XErrorHandler earlier_x11_handler = nullptr;
int x11_error(::Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return earlier_x11_handler != nullptr ? earlier_x11_handler(display, e) : 0;
}
}  // namespace

void x11_survive_requests_to_gone_windows() {
  // SDL puts its own handler back each time it starts again.
  const XErrorHandler before = XSetErrorHandler(x11_error);
  // On a repeated call the handler returned may be x11_error itself; storing it would make
  // x11_error call itself without end.
  if (before != x11_error) earlier_x11_handler = before;
}

}  // namespace vrell::tk::sdl
