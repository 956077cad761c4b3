// Giving a dialog program's window the keyboard on an X display without a
// window manager. Kept out of the unity build: Xlib's macros (None,
// Success, Status) would reach the files after it.
#include "vrell-libs/dialogs/native_dialogs.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

// After every project header: Xlib's macros would rename their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vrell {

namespace {

// Errors of the focus helper's own connection (a window gone between two
// requests) are ignored; those of any other connection go where they went.
Display* focus_display = nullptr;
XErrorHandler earlier_handler = nullptr;
int focus_error_handler(Display* d, XErrorEvent* e) {
  if (d == focus_display) return 0;
  return earlier_handler != nullptr ? earlier_handler(d, e) : 0;
}

bool has_property(Display* d, Window w, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(d, w, name, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
  if (data != nullptr) XFree(data);
  return got == Success && type != None;
}

std::optional<long> window_pid(Display* d, Window w, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> out;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && items == 1 && data != nullptr)
    out = *reinterpret_cast<const long*>(data);
  if (data != nullptr) XFree(data);
  return out;
}

}  // namespace

void focus_dialog_window(pid_t pid, const std::atomic<bool>& stop) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return;
  static std::mutex one_at_a_time;
  const std::scoped_lock lock(one_at_a_time);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  focus_display = d;
  static std::once_flag installed;
  std::call_once(installed, [] { earlier_handler = XSetErrorHandler(focus_error_handler); });
  const Window root = DefaultRootWindow(d);
  const Atom wm_check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  // With a window manager the focus is its business.
  const bool managed = has_property(d, root, wm_check);
  const auto until = std::chrono::steady_clock::now() + kFocusSearchLimit;
  while (!managed && !stop && std::chrono::steady_clock::now() < until) {
    Window root_back = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool done = false;
    if (XQueryTree(d, root, &root_back, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count && !done; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable || a.override_redirect) continue;
        if (window_pid(d, children[i], pid_atom) != pid) continue;
        XRaiseWindow(d, children[i]);
        XSetInputFocus(d, children[i], RevertToPointerRoot, CurrentTime);
        XSync(d, False);
        done = true;
      }
      if (children != nullptr) XFree(children);
    }
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XSync(d, False);
  focus_display = nullptr;
  XCloseDisplay(d);
}

}  // namespace vrell
