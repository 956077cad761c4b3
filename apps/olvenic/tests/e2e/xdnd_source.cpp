/*
 * Acts as an X client that drags files onto another process's window purely by messages, with no
 * pointer movement. The files become one URI list up front, which is served on request while a
 * loop waits for the target's replies, so the list and the source window must last until the final
 * reply. The whole drop shares one display connection, closed by a guard on each return, and one
 * deadline. The window origin lookup stands apart and opens a connection of its own.
 */
#include "apps/olvenic/tests/e2e/xdnd_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace olv::e2e {

namespace {

using XdndClock = std::chrono::steady_clock;
constexpr long kXdndVersion = 5;

// Atoms are numbers the server assigns to names, so they must be interned on the connection in
// use. False as the last argument creates a missing name, so the lookup doesn't depend on another
// client having used it first.
struct XdndAtoms {
  Atom aware, enter, position, status, drop, finished, selection, action_copy, uri_list, wm_pid;
  explicit XdndAtoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        action_copy(XInternAtom(d, "XdndActionCopy", False)),
        uri_list(XInternAtom(d, "text/uri-list", False)),
        wm_pid(XInternAtom(d, "_NET_WM_PID", False)) {}
};

// Closing the connection also makes the server destroy the source window and give up its
// selection, so the early returns need no cleanup.
struct DisplayCloser {
  Display* d;
  ~DisplayCloser() { XCloseDisplay(d); }
};

// Tells whether the property exists with exactly this type and 32-bit items; with a `value`, its
// first item must equal it too. Only one item is fetched, since no caller needs more.
bool has_property(Display* d, Window w, Atom property, Atom type, std::optional<unsigned long> value) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) != Success)
    return false;
  bool found = actual == type && count >= 1 && format == 32;
  // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the data is read as
  // unsigned long and not as a 32-bit type.
  if (found && value) found = *reinterpret_cast<unsigned long*>(data) == *value;
  if (data != nullptr) XFree(data);
  return found;
}

// The window of `pid` that accepts drops, searched depth first from the root.
Window find_drop_target(Display* d, Window w, const XdndAtoms& a, pid_t pid) {
  // Both properties must sit on the same window. A window is tested before its children, so the
  // outermost match wins.
  if (has_property(d, w, a.wm_pid, XA_CARDINAL, static_cast<unsigned long>(pid)) &&
      has_property(d, w, a.aware, XA_ATOM, std::nullopt))
    return w;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) return None;
  Window found = None;
  for (unsigned int i = 0; i < n && found == None; ++i) found = find_drop_target(d, children[i], a, pid);
  if (children != nullptr) XFree(children);
  return found;
}

// With an empty event mask the server delivers the event to the client that created the window,
// whatever events that client selected. The flush is needed because Xlib otherwise holds the
// request in its output buffer.
void send_client_message(Display* d, Window to, Atom type, const long (&l)[5]) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// The next event, or none by the deadline.
std::optional<XEvent> next_event(Display* d, XdndClock::time_point deadline) {
  for (;;) {
    // Xlib's own queue is checked before the socket: an event already read into it would not make
    // poll report anything, and the wait would run on with the answer at hand.
    if (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      return e;
    }
    // Whole milliseconds are counted, so less than one left already means expired. A longer wait
    // is cut into polls of at most a second, each followed by a fresh look at queue and clock.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - XdndClock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    (void)::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
  }
}

// Hands the list over when the target asks for the selection.
void answer_selection_request(Display* d, const XSelectionRequestEvent& r, const XdndAtoms& a,
                              const std::string& list) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  // None tells the requestor that the conversion was refused. It stays so for any other selection
  // or type, which means the target still gets an answer and isn't left waiting.
  reply.xselection.property = None;
  if (r.selection == a.selection && r.target == a.uri_list) {
    // Old-style requestors may name no property; the convention is then to use the target atom as
    // the property. The data must be stored before the notification goes out, because the
    // requestor reads it on receiving that event.
    const Atom property = r.property != None ? r.property : r.target;
    XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    reply.xselection.property = property;
  }
  XSendEvent(d, r.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

}  // namespace

std::string uri_list(std::span<const std::filesystem::path> files) {
  std::string out;
  for (const std::filesystem::path& f : files) {
    out += "file://";
    // The unsigned type matters: a negative char would be widened and print more than two hex
    // digits. A space becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9; three characters and
    // the terminator just fill `buf`.
    for (unsigned char c : f.string()) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_' || c == '~' || c == '/';
      if (plain) {
        out += static_cast<char>(c);
      } else {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
      }
    }
    out += "\r\n";
  }
  return out;
}

std::expected<void, std::string> xdnd_drop_files(pid_t pid, std::span<const std::filesystem::path> files,
                                                 XdndClock::time_point deadline) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::unexpected(std::string("cannot open the X display"));
  DisplayCloser closer{d};
  const XdndAtoms a(d);
  const Window root = DefaultRootWindow(d);
  const Window target = find_drop_target(d, root, a, pid);
  if (target == None) return std::unexpected("no window of process " + std::to_string(pid) + " accepts drops");

  // The source: an unmapped window of our own that owns the drag selection.
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  // Ownership comes before the first message, since the target may ask for the list as soon as it
  // knows the offered type. The call reports no result, hence the query that follows.
  XSetSelectionOwner(d, a.selection, source, CurrentTime);
  if (XGetSelectionOwner(d, a.selection) != source) return std::unexpected(std::string("cannot own XdndSelection"));

  XWindowAttributes attrs{};
  XGetWindowAttributes(d, target, &attrs);
  int x = 0, y = 0;
  Window child = None;
  // XdndPosition carries root coordinates, so the centre is translated from the target's own. A
  // 1200x700 window whose inside begins at (100, 50) gives (700, 400), packed below as 700 << 16 |
  // 400 = 45875600.
  XTranslateCoordinates(d, target, root, attrs.width / 2, attrs.height / 2, &x, &y, &child);

  const std::string list = uri_list(files);
  const long src = static_cast<long>(source);
  // The version goes in the top byte of the second value. Its lowest bit stays clear, which says
  // that the types offered all fit in this message.
  send_client_message(d, target, a.enter, {src, kXdndVersion << 24, static_cast<long>(a.uri_list), 0, 0});
  send_client_message(d, target, a.position,
                      {src, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
                       static_cast<long>(a.action_copy)});

  enum class Waiting : std::uint8_t { ForStatus, ForFinished } waiting = Waiting::ForStatus;
  for (;;) {
    std::optional<XEvent> e = next_event(d, deadline);
    if (!e) {
      return std::unexpected(std::string(waiting == Waiting::ForStatus ? "no XdndStatus from the window"
                                                              : "no XdndFinished from the window"));
    }
    // Served in both waiting states, as the target may fetch the list before or after the drop
    // message.
    if (e->type == SelectionRequest) {
      answer_selection_request(d, e->xselectionrequest, a, list);
      continue;
    }
    if (e->type != ClientMessage) continue;
    const XClientMessageEvent& m = e->xclient;
    // Each reply counts only in its own state: a further status after the drop, or a finish before
    // it, is ignored. The lowest bit of the second value says whether the target accepts.
    if (waiting == Waiting::ForStatus && m.message_type == a.status) {
      if ((m.data.l[1] & 1) == 0) {
        send_client_message(d, target, XInternAtom(d, "XdndLeave", False), {src, 0, 0, 0, 0});
        return std::unexpected(std::string("the window refused the drop"));
      }
      send_client_message(d, target, a.drop, {src, 0, CurrentTime, 0, 0});
      waiting = Waiting::ForFinished;
    } else if (waiting == Waiting::ForFinished && m.message_type == a.finished) {
      XDestroyWindow(d, source);
      XFlush(d);
      return {};
    }
  }
}

std::optional<std::pair<int, int>> window_origin_on_screen(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  DisplayCloser closer{d};
  int x = 0, y = 0;
  Window child = None;
  // The window's own (0, 0) expressed in root coordinates is the origin wanted. `child` is filled
  // because the call demands it and is not used.
  if (XTranslateCoordinates(d, static_cast<Window>(window), DefaultRootWindow(d), 0, 0, &x, &y, &child) == 0)
    return std::nullopt;
  return std::pair{x, y};
}

}  // namespace olv::e2e
