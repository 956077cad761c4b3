// The accessibility tree as ATK objects, published by atk-bridge.
//
// The bridge asks ATK for the root object; the toolkit answers with an
// application object whose children are the frames, one per OS window,
// under each of which every node of that window's last published tree is an
// object (children in publishing order). Objects live as long as their node
// keeps appearing; names, values and states are kept up to date and
// announced, so that the clients' caches follow. Objects are keyed by
// window and node id, so two windows may use the same ids.
#include "vrell-libs/toolkit/a11y/atk/atspi_publisher.hpp"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vrell::tk {

namespace {

struct Bridge;
// The one running bridge. ATK's callbacks are handed an object and nothing of the publisher, so
// they reach the entries and windows through this pointer. It is null before start and after the
// publisher is destroyed, which entry_of treats as having no entries.
Bridge* g_bridge = nullptr;

// Keys at the top of the 64-bit range for objects that stand for no node. As a parent, 0 means
// none.
constexpr std::uint64_t kAppKey = ~0ull;
constexpr std::uint64_t kFrameKey = ~0ull - 1;  // the main window's frame

// The key is derived afresh on each call, so it must come out the same for a window every time;
// that is how publish_window and remove_window find the frame again.
std::uint64_t frame_key(std::uint64_t window) {
  return window == 0 ? kFrameKey : Id::of("accessibility frame").with(window).value();
}
std::uint64_t node_key(std::uint64_t window, Id id) { return window == 0 ? id.value() : id.with(window).value(); }

}  // namespace
}  // namespace vrell::tk

// ---- GObject types: a node, and a node with a value ----

extern "C" {

// GObject wants the parent's struct first in an instance. That is also why a pointer to the value
// and text types below can be cast to VrellAccessible to read the key.
struct VrellAccessible {
  AtkObject parent_instance;
  // Looked up in the bridge's entries on each call. The object holds no pointer to its Entry, so
  // it can outlive it when a client keeps a reference.
  std::uint64_t key;
};
struct VrellAccessibleClass {
  AtkObjectClass parent_class;
};
struct VrellValueAccessible {
  VrellAccessible parent_instance;
};
struct VrellValueAccessibleClass {
  VrellAccessibleClass parent_class;
};
struct VrellTextAccessible {
  VrellAccessible parent_instance;
};
struct VrellTextAccessibleClass {
  VrellAccessibleClass parent_class;
};

static void vrell_accessible_component_init(AtkComponentIface* iface);
static void vrell_accessible_action_init(AtkActionIface* iface);
static void vrell_value_accessible_value_init(AtkValueIface* iface);
static void vrell_text_accessible_text_init(AtkTextIface* iface);
static void vrell_text_accessible_editable_init(AtkEditableTextIface* iface);

// The value and text types derive from this one and so inherit the component and action
// interfaces. Interfaces belong to a GObject's type, not to an instance, hence three types instead
// of one with optional parts.
G_DEFINE_TYPE_WITH_CODE(VrellAccessible, vrell_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, vrell_accessible_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vrell_accessible_action_init))
G_DEFINE_TYPE_WITH_CODE(VrellValueAccessible, vrell_value_accessible, vrell_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, vrell_value_accessible_value_init))
G_DEFINE_TYPE_WITH_CODE(VrellTextAccessible, vrell_text_accessible, vrell_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, vrell_text_accessible_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, vrell_text_accessible_editable_init))

}  // extern "C"

namespace vrell::tk {

namespace {

// Which interfaces an object offers beyond the component and actions.
enum class Kind : std::uint8_t { Plain, Value, Text };

// What the bridge knows of one object. The ATK callbacks answer from here, and publish_window
// rewrites it from the latest tree.
struct Entry {
  // The entry owns one reference, given back when it is dropped or the bridge is shut down.
  VrellAccessible* obj = nullptr;
  // Left at its defaults for the application and the frames, which therefore support no actions.
  AccessNode node;
  // Key of the enclosing object: a node's parent or its window's frame, kAppKey for a frame, 0 for
  // the application.
  std::uint64_t parent = 0;
  std::vector<std::uint64_t> children;
  std::uint64_t states = 0;  // the AtkStateType bits last announced
  Kind kind = Kind::Plain;
  std::uint64_t window = 0;  // the OS window whose tree holds the node
  bool is_frame = false;
};

struct WindowState {
  Rect rect;
  Id focus;
};

// Watches the descriptors of the GUI thread's main context (the bus
// connection among them) while the GUI thread sleeps elsewhere, and calls
// the waker once when one is ready or the context's next timer is due. The
// GUI thread hands it the descriptors after each dispatch (`arm`); the
// watcher only polls them, it never touches GLib.
class BusWatcher {
 public:
  // The descriptor is made before the thread starts, since run reads interrupt_ without the lock.
  explicit BusWatcher(std::function<void()> wake) : wake_(std::move(wake)) {
    // An eventfd that poke writes to end a poll under way. Being non-blocking, neither a write nor
    // a read on it can hold up a thread.
    interrupt_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
  }
  // The thread may be sitting in poll or in cv_.wait, so both are woken. interrupt_ is closed
  // after the join, when nobody can be polling it any more.
  ~BusWatcher() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    poke();
    cv_.notify_all();
    thread_.join();
    if (interrupt_ >= 0) close(interrupt_);
  }
  BusWatcher(const BusWatcher&) = delete;
  BusWatcher& operator=(const BusWatcher&) = delete;

  // The descriptors to watch now, and milliseconds until the context's
  // next timer (-1: none).
  void arm(std::vector<pollfd> fds, int timeout_ms) {
    {
      // The list and its new generation change together under the lock, which lets run tell a poll
      // on the old list from one on the new.
      std::lock_guard lock(mutex_);
      fds_ = std::move(fds);
      timeout_ms_ = timeout_ms;
      armed_ = true;
      ++generation_;
    }
    poke();
    cv_.notify_all();
  }

 private:
  void poke() {
    if (interrupt_ < 0) return;
    const std::uint64_t one = 1;
    // The result can be ignored: should the counter be full, the descriptor is readable already
    // and the poll ends anyway.
    [[maybe_unused]] const ssize_t n = write(interrupt_, &one, sizeof one);
  }
  // Calls wake_ at most once per arm: wait until armed, copy the list, poll it without the lock,
  // then disarm and wake. A poll ended by poke starts over with the current list, unless the
  // watcher is quitting.
  void run() {
    std::vector<pollfd> fds;
    std::unique_lock lock(mutex_);
    while (true) {
      cv_.wait(lock, [&] { return quit_ || armed_; });
      if (quit_) return;
      fds = fds_;
      const int timeout = timeout_ms_;
      // Remembered to see after the poll whether arm ran in between. If so, the result belongs to
      // an old list and is thrown away; the new list is polled at once, and a descriptor in it
      // that is still ready reports again.
      const std::uint64_t generation = generation_;
      // Polling with the lock held would block arm, and with it the GUI thread, until a descriptor
      // became ready or the timer ran out.
      lock.unlock();
      // Added last, so that the loop over the results can leave it out by stopping one short.
      fds.push_back({interrupt_, POLLIN, 0});
      const int r = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
      std::uint64_t drained = 0;
      // The read resets the counter; otherwise the next poll would return at once.
      if (fds.back().revents & POLLIN) [[maybe_unused]] const ssize_t n = read(interrupt_, &drained, sizeof drained);
      lock.lock();
      if (quit_) return;
      // New descriptors (or an interrupted wait): watch again.
      if (generation != generation_ || (r < 0 && errno == EINTR)) continue;
      bool ready = r == 0;  // the timer is due
      for (std::size_t i = 0; i + 1 < fds.size(); ++i) ready = ready || fds[i].revents != 0;
      if (!ready) continue;
      // Disarmed until the GUI thread has dispatched and calls arm again. Otherwise the
      // descriptor, still unread, would wake it over and over.
      armed_ = false;
      lock.unlock();
      // Called on this thread and without the lock, so that a waker that leads to arm does not
      // deadlock.
      wake_();
      lock.lock();
    }
  }

  std::function<void()> wake_;
  int interrupt_ = -1;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<pollfd> fds_;
  int timeout_ms_ = -1;
  bool armed_ = false;
  bool quit_ = false;
  std::uint64_t generation_ = 0;
  std::thread thread_;
};

struct Bridge {
  AtspiPublisher::Options options;
  AtspiPublisher::WindowRequestSink requests;
  std::unordered_map<std::uint64_t, Entry> entries;
  std::unordered_map<std::uint64_t, WindowState> windows;
  bool connected = false;
  // Null without a waker or without a bus connection; arm_watcher then does nothing.
  std::unique_ptr<BusWatcher> watcher;
  std::vector<GPollFD> poll_scratch;
};

// Hands the main context's descriptors and next timeout to the watcher.
void arm_watcher(Bridge& b) {
  if (!b.watcher) return;
  GMainContext* c = g_main_context_default();
  // GLib requires the context to be owned for prepare and query. If another thread owns it, the
  // watcher keeps its earlier state.
  if (!g_main_context_acquire(c)) return;
  gint priority = 0;
  g_main_context_prepare(c, &priority);
  gint timeout = -1;
  if (b.poll_scratch.size() < 16) b.poll_scratch.resize(16);
  gint n = 0;
  // The query returns how many descriptors there are, even when they do not fit. With 16 slots and
  // 20 descriptors the first round returns 20, the array grows to 20, and the second round fills
  // it.
  while ((n = g_main_context_query(c, priority, &timeout, b.poll_scratch.data(),
                                   static_cast<gint>(b.poll_scratch.size()))) > static_cast<gint>(b.poll_scratch.size()))
    b.poll_scratch.resize(static_cast<std::size_t>(n));
  g_main_context_release(c);
  std::vector<pollfd> fds;
  fds.reserve(static_cast<std::size_t>(n));
  for (gint i = 0; i < n; ++i)
    fds.push_back({b.poll_scratch[static_cast<std::size_t>(i)].fd,
                   static_cast<short>(b.poll_scratch[static_cast<std::size_t>(i)].events), 0});
  b.watcher->arm(std::move(fds), timeout);
}

// The way from an ATK object to its data. Null means that no bridge runs or the node is gone;
// callers then answer with a default, since a client may hold the object longer than the node
// lives.
Entry* entry_of(gpointer obj) {
  if (!g_bridge) return nullptr;
  auto it = g_bridge->entries.find(reinterpret_cast<VrellAccessible*>(obj)->key);
  return it == g_bridge->entries.end() ? nullptr : &it->second;
}

// Passes a client's wish to the sink as an event for the node's window. The application and the
// frames stand for no widget and are ignored. The entry itself is not changed here; any effect
// shows when a later tree is published.
void request(std::uint64_t key, AccessAction action, std::string value = {}, std::optional<double> number = {}) {
  if (!g_bridge || !g_bridge->requests || key == kAppKey) return;
  auto it = g_bridge->entries.find(key);
  if (it == g_bridge->entries.end() || it->second.is_frame) return;
  g_bridge->requests(it->second.window, ev::AccessRequest{it->second.node.id, action, std::move(value), number});
}

// The one table from the toolkit's roles to AT-SPI's. Every widget
// describes itself with one of these roles (nodes no widget described get
// one from `role_for_undescribed`), so Unknown is never published.
AtkRole atk_role_of(const AccessNode& n) {
  // The switch has no default, so a compiler that checks enum switches can point out a role added
  // without a mapping.
  switch (n.role) {
    case AccessRole::Unknown: return ATK_ROLE_UNKNOWN;
    case AccessRole::Separator: return ATK_ROLE_SEPARATOR;
    case AccessRole::Window: return ATK_ROLE_INTERNAL_FRAME;
    case AccessRole::Group: return ATK_ROLE_PANEL;
    case AccessRole::Label: return ATK_ROLE_LABEL;
    case AccessRole::Image: return ATK_ROLE_IMAGE;
    case AccessRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case AccessRole::TreeItem: return ATK_ROLE_TREE_ITEM;
    case AccessRole::CheckBox: return ATK_ROLE_CHECK_BOX;
    case AccessRole::RadioButton: return ATK_ROLE_RADIO_BUTTON;
    case AccessRole::TextInput: return ATK_ROLE_ENTRY;
    case AccessRole::MultilineTextInput: return ATK_ROLE_ENTRY;
    case AccessRole::SearchInput: return ATK_ROLE_ENTRY;
    // A button that carries a toggled state, even False, is a toggle button: the presence of the
    // optional counts, not its value.
    case AccessRole::Button: return n.toggled ? ATK_ROLE_TOGGLE_BUTTON : ATK_ROLE_PUSH_BUTTON;
    case AccessRole::Canvas: return ATK_ROLE_CANVAS;
    case AccessRole::ColorWell: return ATK_ROLE_PUSH_BUTTON;
    case AccessRole::ComboBox: return ATK_ROLE_COMBO_BOX;
    case AccessRole::Slider: return ATK_ROLE_SLIDER;
    case AccessRole::SpinButton: return ATK_ROLE_SPIN_BUTTON;
    case AccessRole::Tab: return ATK_ROLE_PAGE_TAB;
    case AccessRole::Splitter: return ATK_ROLE_SEPARATOR;
    case AccessRole::Menu: return ATK_ROLE_MENU;
    case AccessRole::MenuBar: return ATK_ROLE_MENU_BAR;
    case AccessRole::MenuItem:
      // Tested first, so an item with an expanded state goes out as a menu whether or not it also
      // has a selected state.
      if (n.expanded) return ATK_ROLE_MENU;
      return n.selected ? ATK_ROLE_CHECK_MENU_ITEM : ATK_ROLE_MENU_ITEM;
    case AccessRole::ScrollView: return ATK_ROLE_SCROLL_PANE;
    case AccessRole::Tooltip: return ATK_ROLE_TOOL_TIP;
    case AccessRole::Dialog: return ATK_ROLE_DIALOG;
    case AccessRole::ProgressIndicator: return ATK_ROLE_PROGRESS_BAR;
  }
  return ATK_ROLE_UNKNOWN;
}

// The name shown to assistive tools: a label's text is its value.
// A name without the private-use code points of icon glyphs (they name a
// picture, not a word) and without the spaces they leave at its ends.
std::string without_icons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Steps through the UTF-8 one character at a time. The lead byte gives the length; a stray
  // continuation byte counts as one, and a sequence cut off at the end is shortened to what is
  // there, so the reads stay inside the text.
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + len > text.size()) len = text.size() - i;
    bool icon = false;
    // U+E000 to U+F8FF take three bytes in UTF-8, so other lengths need no decoding. EE 80 80
    // gives 0xE000 and is dropped; E2 82 AC gives 0x20AC, the euro sign, and stays.
    if (len == 3) {
      const char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) |
                         (static_cast<char32_t>(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                         static_cast<char32_t>(static_cast<unsigned char>(text[i + 2]) & 0x3F);
      icon = c >= 0xE000 && c <= 0xF8FF;
    }
    if (!icon) out.append(text.substr(i, len));
    i += len;
  }
  // An icon, a space and "Save" leave " Save" and then "Save". A text of icons and spaces alone
  // comes out empty.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The value names a label only when its label field is empty.
std::string name_of(const AccessNode& n) {
  if (n.role == AccessRole::Label && n.label.empty()) return without_icons(n.value);
  return without_icons(n.label);
}

// Text roles come first, so a text field with a numeric value is still offered as text. For other
// roles, gaining or losing numeric_value changes the kind.
Kind kind_of(const AccessNode& n) {
  switch (n.role) {
    case AccessRole::TextInput:
    case AccessRole::MultilineTextInput:
    case AccessRole::SearchInput: return Kind::Text;
    default: break;
  }
  return n.numeric_value ? Kind::Value : Kind::Plain;
}

// One bit per AtkStateType, so that two sets of states can be compared with a single XOR.
std::uint64_t bit(AtkStateType s) { return 1ull << static_cast<unsigned>(s); }

// Computes the full set without announcing it. An optional field gives a state for its presence
// and another for its value: selected set to false means selectable but not selected, while an
// unset one gives neither.
std::uint64_t states_of(std::uint64_t key, const Entry& e) {
  std::uint64_t s = bit(ATK_STATE_VISIBLE) | bit(ATK_STATE_SHOWING);
  if (key == kAppKey) return s;
  if (e.is_frame) return s | bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE) | bit(ATK_STATE_ACTIVE);
  const AccessNode& n = e.node;
  // Showing: on the window's surface (an item scrolled or laid out past its
  // edges is there but not shown).
  if (g_bridge)
    if (auto w = g_bridge->windows.find(e.window); w != g_bridge->windows.end() && w->second.rect.is_positive()) {
      // Node rectangles are relative to the window, so the surface starts at 0,0. In a window 800
      // wide, a node that begins at x 900 loses SHOWING. While the window has no positive
      // rectangle the test is left out and nodes keep the state.
      const Rect surface = Rect::from_min_size({0.f, 0.f}, w->second.rect.size());
      if (!n.rect.intersects(surface)) s &= ~bit(ATK_STATE_SHOWING);
    }
  if (n.enabled) s |= bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE);
  if (n.supports(AccessAction::Focus)) s |= bit(ATK_STATE_FOCUSABLE);
  // Focus can come from the node's own flag or from the tree's focus id; either is enough.
  bool focused = n.focused;
  if (g_bridge)
    if (auto w = g_bridge->windows.find(e.window); w != g_bridge->windows.end()) focused = focused || w->second.focus == n.id;
  if (focused) s |= bit(ATK_STATE_FOCUSED);
  if (n.selected) s |= bit(ATK_STATE_SELECTABLE) | (*n.selected ? bit(ATK_STATE_SELECTED) : 0);
  if (n.toggled) {
    s |= bit(ATK_STATE_CHECKABLE);
    if (*n.toggled == Toggled::True) s |= bit(ATK_STATE_CHECKED);
    if (*n.toggled == Toggled::Mixed) s |= bit(ATK_STATE_INDETERMINATE);
  }
  if (n.expanded) s |= bit(ATK_STATE_EXPANDABLE) | (*n.expanded ? bit(ATK_STATE_EXPANDED) : 0);
  if (n.orientation) s |= bit(*n.orientation == Orientation::Horizontal ? ATK_STATE_HORIZONTAL : ATK_STATE_VERTICAL);
  switch (n.role) {
    case AccessRole::TextInput:
    case AccessRole::SearchInput: s |= bit(ATK_STATE_EDITABLE) | bit(ATK_STATE_SINGLE_LINE); break;
    case AccessRole::MultilineTextInput: s |= bit(ATK_STATE_EDITABLE) | bit(ATK_STATE_MULTI_LINE); break;
    default: break;
  }
  return s;
}

}  // namespace
}  // namespace vrell::tk

using vrell::tk::Entry;
using vrell::tk::entry_of;

// ---- AtkObject ----

extern "C" {

static gint vrell_accessible_get_n_children(AtkObject* obj) {
  const Entry* e = entry_of(obj);
  return e ? static_cast<gint>(e->children.size()) : 0;
}

// Returns a new reference that the caller releases, as ATK expects of ref_child. An index out of
// range gives null.
static AtkObject* vrell_accessible_ref_child(AtkObject* obj, gint i) {
  const Entry* e = entry_of(obj);
  if (!e || i < 0 || static_cast<std::size_t>(i) >= e->children.size()) return nullptr;
  auto it = vrell::tk::g_bridge->entries.find(e->children[static_cast<std::size_t>(i)]);
  if (it == vrell::tk::g_bridge->entries.end()) return nullptr;
  return ATK_OBJECT(g_object_ref(it->second.obj));
}

static gint vrell_accessible_get_index_in_parent(AtkObject* obj) {
  const Entry* e = entry_of(obj);
  if (!e || !e->parent) return -1;
  auto it = vrell::tk::g_bridge->entries.find(e->parent);
  if (it == vrell::tk::g_bridge->entries.end()) return -1;
  const auto& c = it->second.children;
  const auto pos = std::find(c.begin(), c.end(), reinterpret_cast<VrellAccessible*>(obj)->key);
  return pos == c.end() ? -1 : static_cast<gint>(pos - c.begin());
}

static AtkStateSet* vrell_accessible_ref_state_set(AtkObject* obj) {
  AtkStateSet* set = atk_state_set_new();
  const Entry* e = entry_of(obj);
  if (!e) {
    // The entry is gone while a client still holds the object, so this is the one state it
    // reports.
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  // The last recorded states, not freshly computed ones, so that an answer agrees with the changes
  // already announced.
  const std::uint64_t s = e->states;
  for (unsigned i = 0; i < 64; ++i)
    if ((s >> i) & 1u) atk_state_set_add_state(set, static_cast<AtkStateType>(i));
  return set;
}

// Name, role and parent are not overridden: AtkObject stores them itself once set_text_props and
// publish_window have set them.
static void vrell_accessible_class_init(VrellAccessibleClass* klass) {
  AtkObjectClass* k = ATK_OBJECT_CLASS(klass);
  k->get_n_children = vrell_accessible_get_n_children;
  k->ref_child = vrell_accessible_ref_child;
  k->get_index_in_parent = vrell_accessible_get_index_in_parent;
  k->ref_state_set = vrell_accessible_ref_state_set;
}
static void vrell_accessible_init(VrellAccessible* self) { self->key = 0; }
static void vrell_value_accessible_class_init(VrellValueAccessibleClass*) {}
static void vrell_value_accessible_init(VrellValueAccessible*) {}
static void vrell_text_accessible_class_init(VrellTextAccessibleClass*) {}
static void vrell_text_accessible_init(VrellTextAccessible*) {}

// ---- AtkComponent ----

// Widget rectangles are kept relative to their window; the window's own
// rectangle is on the screen. Screen coordinates add the window's corner,
// window coordinates take it off the frame's.
static void vrell_accessible_get_extents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  const Entry* e = entry_of(c);
  vrell::tk::Rect r;
  if (e) {
    const std::uint64_t key = reinterpret_cast<VrellAccessible*>(c)->key;
    vrell::tk::Rect window;
    auto& windows = vrell::tk::g_bridge->windows;
    if (auto it = windows.find(e->window); it != windows.end()) window = it->second.rect;
    // The application's entry has window 0 by default and so reports the main window's rectangle.
    if (e->is_frame || key == vrell::tk::kAppKey) {
      r = window;
      if (type == ATK_XY_WINDOW && r.is_positive()) r = vrell::tk::Rect::from_min_size({0.f, 0.f}, r.size());
    } else {
      r = e->node.rect;
      // A node at 10,20 in a window whose corner is at 100,50 is at 110,70 on the screen.
      if (type == ATK_XY_SCREEN && r.is_positive()) r = r.translate(window.min);
    }
  }
  // Converting a float that does not fit into gint is undefined, so huge or empty rectangles are
  // reported as zeros. NaN ends up there too, since comparing with it gives false.
  const bool ok = r.is_positive() && r.width() < 1e7f && r.height() < 1e7f && std::abs(r.min.x) < 1e7f && std::abs(r.min.y) < 1e7f;
  if (x) *x = ok ? static_cast<gint>(r.min.x) : 0;
  if (y) *y = ok ? static_cast<gint>(r.min.y) : 0;
  if (w) *w = ok ? static_cast<gint>(r.width()) : 0;
  if (h) *h = ok ? static_cast<gint>(r.height()) : 0;
}

static gboolean vrell_accessible_grab_focus(AtkComponent* c) {
  const Entry* e = entry_of(c);
  if (!e || !e->node.supports(vrell::tk::AccessAction::Focus)) return FALSE;
  vrell::tk::request(reinterpret_cast<VrellAccessible*>(c)->key, vrell::tk::AccessAction::Focus);
  return TRUE;
}

static void vrell_accessible_component_init(AtkComponentIface* iface) {
  iface->get_extents = vrell_accessible_get_extents;
  iface->grab_focus = vrell_accessible_grab_focus;
}

// ---- AtkAction: "click" for nodes that take clicks, "ShowContextMenu"
// for nodes with a context menu ----

namespace {
struct NamedAction {
  vrell::tk::AccessAction action;
  const char* name;
};
// The order here sets the action numbers clients use, counted over the actions a node supports.
constexpr NamedAction kActions[] = {{vrell::tk::AccessAction::Click, "click"},
                                    {vrell::tk::AccessAction::ShowContextMenu, "ShowContextMenu"}};

// The entry's `i`th offered action.
const NamedAction* action_at(const Entry* e, gint i) {
  if (!e || i < 0) return nullptr;
  // i goes down only on supported actions. For a node with just ShowContextMenu, Click is passed
  // over without counting, so index 0 is ShowContextMenu and index 1 gives null.
  for (const NamedAction& a : kActions)
    if (e->node.supports(a.action) && i-- == 0) return &a;
  return nullptr;
}
}  // namespace

static gint vrell_accessible_get_n_actions(AtkAction* a) {
  const Entry* e = entry_of(a);
  // Counts up until action_at finds none, which keeps the count in step with the indexes do_action
  // accepts.
  gint n = 0;
  while (action_at(e, n)) ++n;
  return n;
}

static gboolean vrell_accessible_do_action(AtkAction* a, gint i) {
  const Entry* e = entry_of(a);
  const NamedAction* act = action_at(e, i);
  if (!act || !e->node.enabled) return FALSE;
  vrell::tk::request(reinterpret_cast<VrellAccessible*>(a)->key, act->action);
  // TRUE says that the request was passed to the bridge, not that the widget has acted on it.
  return TRUE;
}

static const gchar* vrell_accessible_get_action_name(AtkAction* a, gint i) {
  const NamedAction* act = action_at(entry_of(a), i);
  return act ? act->name : nullptr;
}

static void vrell_accessible_action_init(AtkActionIface* iface) {
  iface->get_n_actions = vrell_accessible_get_n_actions;
  iface->do_action = vrell_accessible_do_action;
  iface->get_name = vrell_accessible_get_action_name;
}

// ---- AtkValue: numeric nodes ----

static void vrell_value_get_value_and_text(AtkValue* v, gdouble* value, gchar** text) {
  const Entry* e = entry_of(v);
  if (value) *value = e && e->node.numeric_value ? *e->node.numeric_value : 0.0;
  // A copy the caller frees, or null when the node has no text for its value.
  if (text) *text = e && !e->node.value.empty() ? g_strdup(e->node.value.c_str()) : nullptr;
}

static AtkRange* vrell_value_get_range(AtkValue* v) {
  const Entry* e = entry_of(v);
  // A range needs both ends; with one bound missing, none is reported.
  if (!e || !e->node.min_value || !e->node.max_value) return nullptr;
  return atk_range_new(*e->node.min_value, *e->node.max_value, nullptr);
}

static gdouble vrell_value_get_increment(AtkValue* v) {
  const Entry* e = entry_of(v);
  return e && e->node.step ? *e->node.step : 0.0;
}

static void vrell_value_set_value(AtkValue* v, gdouble value) {
  const Entry* e = entry_of(v);
  if (!e || !e->node.enabled || !e->node.supports(vrell::tk::AccessAction::SetValue)) return;
  char text[64];
  // 17 significant digits are enough to read any double back exactly: 0.1 is written as
  // 0.10000000000000001. The longest such text is well below 64 characters. The request carries
  // the number beside the text.
  std::snprintf(text, sizeof text, "%.17g", value);
  vrell::tk::request(reinterpret_cast<VrellAccessible*>(v)->key, vrell::tk::AccessAction::SetValue, text, value);
}

static void vrell_value_accessible_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = vrell_value_get_value_and_text;
  iface->get_range = vrell_value_get_range;
  iface->get_increment = vrell_value_get_increment;
  iface->set_value = vrell_value_set_value;
}

// ---- AtkText and AtkEditableText: text fields ----
// Offsets are in characters; the node holds its text as UTF-8 in `value`
// and its caret and selection as byte offsets.

namespace {

// Points into the entry, so it must not be kept past the call: the next publish replaces the node.
const std::string* text_of(gpointer obj) {
  const Entry* e = entry_of(obj);
  return e ? &e->node.value : nullptr;
}

glong char_count(const std::string& t) { return g_utf8_strlen(t.c_str(), static_cast<gssize>(t.size())); }

// In "héllo" the é takes two bytes, so byte 3 is character 2. An offset past the end counts as the
// end.
glong char_offset(const std::string& t, std::uint32_t byte) {
  const std::size_t b = std::min<std::size_t>(byte, t.size());
  return g_utf8_pointer_to_offset(t.c_str(), t.c_str() + b);
}

// The way back: character 2 of "héllo" is byte 3. Offsets outside the text are pulled to its ends,
// so that g_utf8_offset_to_pointer does not walk out of the buffer.
std::size_t byte_offset(const std::string& t, glong chars) {
  chars = std::clamp<glong>(chars, 0, char_count(t));
  return static_cast<std::size_t>(g_utf8_offset_to_pointer(t.c_str(), chars) - t.c_str());
}

gchar* substring(const std::string& t, gint start, gint end) {
  const glong n = char_count(t);
  const glong a = std::clamp<glong>(start, 0, n);
  // A negative end means the end of the text, and an end before start gives an empty string.
  // Characters 1 to 3 of "héllo", the last one excluded, are "él".
  const glong b = end < 0 ? n : std::clamp<glong>(end, a, n);
  return g_utf8_substring(t.c_str(), a, b);
}

// Edits are sent as the whole new text, and only for a field that is enabled and accepts SetValue.
// The entry keeps its old value until a published tree brings the change.
void request_text(gpointer obj, std::string text) {
  const Entry* e = entry_of(obj);
  if (!e || !e->node.enabled || !e->node.supports(vrell::tk::AccessAction::SetValue)) return;
  vrell::tk::request(reinterpret_cast<VrellAccessible*>(obj)->key, vrell::tk::AccessAction::SetValue, std::move(text));
}

}  // namespace

static gchar* vrell_text_get_text(AtkText* t, gint start, gint end) {
  const std::string* s = text_of(t);
  // The caller frees the result, so a gone object also gets an allocated string.
  return s ? substring(*s, start, end) : g_strdup("");
}

static gint vrell_text_get_character_count(AtkText* t) {
  const std::string* s = text_of(t);
  return s ? static_cast<gint>(char_count(*s)) : 0;
}

static gunichar vrell_text_get_character_at_offset(AtkText* t, gint offset) {
  const std::string* s = text_of(t);
  if (!s || offset < 0 || offset >= char_count(*s)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s->c_str(), offset));
}

static gint vrell_text_get_caret_offset(AtkText* t) {
  const Entry* e = entry_of(t);
  if (!e || !e->node.text_cursor) return -1;
  return static_cast<gint>(char_offset(e->node.value, *e->node.text_cursor));
}

static gint vrell_text_get_n_selections(AtkText* t) {
  const Entry* e = entry_of(t);
  // There is at most one selection, with cursor and anchor both known and apart. Equal offsets are
  // a bare caret.
  return e && e->node.text_cursor && e->node.text_anchor && *e->node.text_cursor != *e->node.text_anchor ? 1 : 0;
}

static gchar* vrell_text_get_selection(AtkText* t, gint n, gint* start, gint* end) {
  const Entry* e = entry_of(t);
  // Set first so that the outputs are defined on the early return too.
  if (start) *start = 0;
  if (end) *end = 0;
  if (n != 0 || vrell_text_get_n_selections(t) != 1) return nullptr;
  const std::string& v = e->node.value;
  // The caret may be at either end of the selection, hence min here and max below.
  const glong a = char_offset(v, std::min(*e->node.text_cursor, *e->node.text_anchor));
  const glong b = char_offset(v, std::max(*e->node.text_cursor, *e->node.text_anchor));
  if (start) *start = static_cast<gint>(a);
  if (end) *end = static_cast<gint>(b);
  return substring(v, static_cast<gint>(a), static_cast<gint>(b));
}

static void vrell_text_accessible_text_init(AtkTextIface* iface) {
  iface->get_text = vrell_text_get_text;
  iface->get_character_count = vrell_text_get_character_count;
  iface->get_character_at_offset = vrell_text_get_character_at_offset;
  iface->get_caret_offset = vrell_text_get_caret_offset;
  iface->get_n_selections = vrell_text_get_n_selections;
  iface->get_selection = vrell_text_get_selection;
}

static void vrell_editable_set_text_contents(AtkEditableText* t, const gchar* text) {
  request_text(t, text ? text : "");
}

static void vrell_editable_insert_text(AtkEditableText* t, const gchar* text, gint length, gint* position) {
  const std::string* s = text_of(t);
  if (!s || !text || !position) return;
  std::string v = *s;
  const std::size_t n = std::strlen(text);
  // length is in bytes, negative for the whole string; min keeps the copy from running past the
  // terminator.
  const std::string added(text, length < 0 ? n : std::min(n, static_cast<std::size_t>(length)));
  // *position counts characters while insert wants bytes.
  v.insert(byte_offset(v, *position), added);
  *position += static_cast<gint>(char_count(added));
  request_text(t, std::move(v));
}

static void vrell_editable_delete_text(AtkEditableText* t, gint start, gint end) {
  const std::string* s = text_of(t);
  if (!s) return;
  std::string v = *s;
  const std::size_t a = byte_offset(v, start);
  // A negative end deletes to the end of the text, and an end before start deletes nothing.
  // Deleting characters 1 to 3 of "héllo" erases three bytes from byte 1 on and leaves "hlo".
  const std::size_t b = end < 0 ? v.size() : std::max(a, byte_offset(v, end));
  v.erase(a, b - a);
  request_text(t, std::move(v));
}

static void vrell_text_accessible_editable_init(AtkEditableTextIface* iface) {
  iface->set_text_contents = vrell_editable_set_text_contents;
  iface->insert_text = vrell_editable_insert_text;
  iface->delete_text = vrell_editable_delete_text;
}

// ---- the root ----

static AtkObject* vrell_get_root() {
  // The hook stays installed in AtkUtilClass when the publisher goes, so it has to cope with a
  // call made without a bridge.
  if (!vrell::tk::g_bridge) return nullptr;
  auto it = vrell::tk::g_bridge->entries.find(vrell::tk::kAppKey);
  return it == vrell::tk::g_bridge->entries.end() ? nullptr : ATK_OBJECT(it->second.obj);
}
static const gchar* vrell_get_toolkit_name() { return "vrell"; }
static const gchar* vrell_get_toolkit_version() { return "1.0"; }

}  // extern "C"

namespace vrell::tk {

namespace {

// The caller owns the reference that g_object_new returns and puts it in an Entry. Until that
// entry is in the map under this key, the callbacks answer as for a gone node.
VrellAccessible* make_object(std::uint64_t key, Kind kind) {
  const GType type = kind == Kind::Value  ? vrell_value_accessible_get_type()
                     : kind == Kind::Text ? vrell_text_accessible_get_type()
                                          : vrell_accessible_get_type();
  auto* obj = static_cast<VrellAccessible*>(g_object_new(type, nullptr));
  obj->key = key;
  return obj;
}

void announce_states(Entry& e, std::uint64_t key) {
  const std::uint64_t now = states_of(key, e);
  // XOR leaves the bits that differ in either direction: when a node just loses focus, FOCUSED
  // alone is set here and is announced as false.
  const std::uint64_t changed = now ^ e.states;
  // Stored before the signals go out, since a listener that asks for the state set reads e.states.
  e.states = now;
  if (!changed) return;
  for (unsigned i = 0; i < 64; ++i)
    if ((changed >> i) & 1u) atk_object_notify_state_change(ATK_OBJECT(e.obj), static_cast<AtkStateType>(i), (now >> i) & 1u);
}

// Sets just what differs, so a tree with unchanged names and roles causes no notifications for
// them.
void set_text_props(Entry& e, const std::string& name, AtkRole role) {
  AtkObject* o = ATK_OBJECT(e.obj);
  const char* cur = atk_object_get_name(o);
  if (!cur || name != cur) atk_object_set_name(o, name.c_str());
  if (atk_object_get_role(o) != role) atk_object_set_role(o, role);
}

}  // namespace

// Sets everything up before connecting: g_bridge, the application object, then the ATK hooks.
// atk_bridge_adaptor_init asks for the root, which vrell_get_root takes from g_bridge's entries.
// With options.connect off the objects exist but are not put on the bus.
std::expected<std::unique_ptr<AtspiPublisher>, std::string> AtspiPublisher::start(Options options,
                                                                                   WindowRequestSink requests) {
  // g_bridge and the ATK hooks are shared by the whole process, so a second publisher cannot run
  // beside the first.
  if (g_bridge) return std::unexpected(std::string("the accessibility publisher is already running"));
  auto* b = new Bridge{};
  b->options = std::move(options);
  b->requests = std::move(requests);
  g_bridge = b;
  Entry app;
  app.obj = make_object(kAppKey, Kind::Plain);
  b->entries.emplace(kAppKey, std::move(app));
  Entry& a = b->entries.at(kAppKey);
  set_text_props(a, b->options.app_name, ATK_ROLE_APPLICATION);
  a.states = states_of(kAppKey, a);

  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = vrell_get_root;
  util->get_toolkit_name = vrell_get_toolkit_name;
  util->get_toolkit_version = vrell_get_toolkit_version;
  g_type_class_unref(util);
  if (g_get_prgname() == nullptr) g_set_prgname(b->options.app_name.c_str());

  b->connected = b->options.connect;
  if (b->connected && atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    for (auto& [k, e] : b->entries) g_object_unref(e.obj);
    delete b;
    g_bridge = nullptr;
    return std::unexpected(std::string("the accessibility bus cannot be reached"));
  }
  auto pub = std::unique_ptr<AtspiPublisher>(new AtspiPublisher());
  // The main window's frame is there from the start.
  pub->publish({}, {});
  return pub;
}

// The order matters. The watcher's thread stops first, so no wake comes during shutdown. The bus
// goes next, and pending main-context work runs while g_bridge is still valid. Then g_bridge is
// cleared before the objects are released, so a callback on an object that lives on finds no
// entry.
AtspiPublisher::~AtspiPublisher() {
  g_bridge->watcher.reset();
  if (g_bridge->connected) atk_bridge_adaptor_cleanup();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  Bridge* b = g_bridge;
  g_bridge = nullptr;
  for (auto& [k, e] : b->entries) g_object_unref(e.obj);
  delete b;
}

// Runs what GLib has ready without blocking and says whether there was anything. The 256 rounds
// bound how much a busy bus can take from the caller in one go. Arming again at the end is needed
// for further wake-ups, since the watcher disarms itself after each one.
bool AtspiPublisher::pump() {
  bool any = false;
  for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) any = true;
  if (g_bridge) arm_watcher(*g_bridge);
  return any;
}

void AtspiPublisher::set_waker(std::function<void()> wake) {
  // The old watcher's thread is joined before a new one is made. An empty waker just turns
  // watching off.
  g_bridge->watcher.reset();
  if (!wake || !g_bridge->connected) return;
  g_bridge->watcher = std::make_unique<BusWatcher>(std::move(wake));
  arm_watcher(*g_bridge);
}

void AtspiPublisher::publish(const AccessTree& tree, Rect frame_rect) {
  publish_window(0, g_bridge->options.frame_name, tree, frame_rect);
}

namespace {

// Announces that `child` left the children of `parent` and lets it go.
void drop_entry(Bridge& b, std::uint64_t k) {
  // The signals carry e.obj, so the reference is given up after them, and the entry is erased last
  // because e refers into the map.
  Entry& e = b.entries.at(k);
  auto pit = b.entries.find(e.parent);
  if (pit != b.entries.end()) {
    auto& c = pit->second.children;
    const auto pos = std::find(c.begin(), c.end(), k);
    if (pos != c.end()) {
      const gint index = static_cast<gint>(pos - c.begin());
      // Taken off the list before the signal, so that a listener that counts the children gets the
      // new number. index is the place the child had.
      c.erase(pos);
      g_signal_emit_by_name(pit->second.obj, "children-changed::remove", index, e.obj);
    }
  }
  e.states |= bit(ATK_STATE_DEFUNCT);
  atk_object_notify_state_change(ATK_OBJECT(e.obj), ATK_STATE_DEFUNCT, TRUE);
  g_object_unref(e.obj);
  b.entries.erase(k);
}

// Called once e.node holds the new text. The whole old text is announced as removed and the whole
// new one as inserted, without looking for the part that differs: "ab" to "abc" sends a removal of
// 2 characters and an insertion of 3.
void announce_text_change(Entry& e, const std::string& before) {
  const std::string& now = e.node.value;
  if (before == now) return;
  if (!before.empty())
    g_signal_emit_by_name(e.obj, "text-remove", 0, static_cast<gint>(char_count(before)), before.c_str());
  if (!now.empty()) g_signal_emit_by_name(e.obj, "text-insert", 0, static_cast<gint>(char_count(now)), now.c_str());
}

}  // namespace

// The main window stays as long as the publisher does. A window without a frame is ignored, so a
// second call for the same window does nothing.
void AtspiPublisher::remove_window(std::uint64_t window) {
  if (window == 0 || !g_bridge) return;
  Bridge& b = *g_bridge;
  if (!b.entries.contains(frame_key(window))) return;
  // Collected first because drop_entry erases from the map that the loop walks.
  std::vector<std::uint64_t> gone;
  for (const auto& [k, e] : b.entries)
    if (e.window == window && !e.is_frame) gone.push_back(k);
  // Children before their parents, so that each removal is announced once.
  for (std::uint64_t k : gone) b.entries.at(k).children.clear();
  // With the nodes' own lists emptied, drop_entry signals a removal for the frame's direct
  // children alone; nodes further down are just announced as defunct.
  for (std::uint64_t k : gone) drop_entry(b, k);
  // The frame goes last, since its direct children look it up to be taken off its list.
  drop_entry(b, frame_key(window));
  b.windows.erase(window);
}

// Brings the objects of one window in line with its new tree: the frame, dropped and new objects,
// properties, children lists, and states at the end. Objects must exist before parents and lists
// refer to them. Nodes of other windows are left alone, and an empty tree leaves just the frame.
void AtspiPublisher::publish_window(std::uint64_t window, std::string_view name, const AccessTree& tree,
                                    Rect frame_rect) {
  Bridge& b = *g_bridge;
  auto& entries = b.entries;
  // Stored first, since states_of reads the window's rectangle and focus from here.
  b.windows[window] = {frame_rect, tree.focus};
  const std::uint64_t fkey = frame_key(window);

  // The window's frame, made on its first tree.
  if (!entries.contains(fkey)) {
    Entry f;
    f.obj = make_object(fkey, Kind::Plain);
    f.parent = kAppKey;
    f.window = window;
    f.is_frame = true;
    entries.emplace(fkey, std::move(f));
    Entry& fe = entries.at(fkey);
    set_text_props(fe, std::string(name), ATK_ROLE_FRAME);
    atk_object_set_parent(ATK_OBJECT(fe.obj), ATK_OBJECT(entries.at(kAppKey).obj));
    fe.states = states_of(fkey, fe);
    Entry& app = entries.at(kAppKey);
    app.children.push_back(fkey);
    g_signal_emit_by_name(app.obj, "children-changed::add", static_cast<gint>(app.children.size() - 1), fe.obj);
  } else {
    set_text_props(entries.at(fkey), std::string(name), ATK_ROLE_FRAME);
  }

  // The new children lists.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> kids;
  // emplace keeps the first node for a key, so later nodes with a duplicate id are left out. The
  // comparison of addresses below keeps them out of the children lists too.
  std::unordered_map<std::uint64_t, const AccessNode*> nodes;
  for (const AccessNode& n : tree.nodes)
    if (!n.id.is_null()) nodes.emplace(node_key(window, n.id), &n);
  // A node whose parent is null or not in this tree hangs under the frame, so that clients can
  // still reach it.
  const auto parent_of = [&](const AccessNode& n) {
    if (n.parent.is_null()) return fkey;
    const std::uint64_t p = node_key(window, n.parent);
    return nodes.contains(p) ? p : fkey;
  };
  for (const AccessNode& n : tree.nodes) {
    if (n.id.is_null()) continue;
    const std::uint64_t k = node_key(window, n.id);
    if (nodes.at(k) != &n) continue;
    kids[parent_of(n)].push_back(k);
  }

  // Nodes gone (or of another kind now): announced by their parents, then
  // let go.
  std::vector<std::uint64_t> gone;
  // An object's interfaces are fixed by its type, so a change of kind, such as a plain node
  // gaining a numeric value, needs a new object under the same key.
  for (const auto& [k, e] : entries)
    if (k != kAppKey && !e.is_frame && e.window == window && (!nodes.contains(k) || kind_of(*nodes.at(k)) != e.kind))
      gone.push_back(k);
  // Worked out before anything is dropped. Nodes of changed kind are still in entries at this
  // point, hence the look into gone.
  std::vector<std::uint64_t> fresh;
  for (const auto& [k, n] : nodes)
    if (!entries.contains(k) || std::ranges::find(gone, k) != gone.end()) fresh.push_back(k);
  for (std::uint64_t k : gone) drop_entry(b, k);
  // All new entries are made before the next loop, which may meet a child ahead of its parent, as
  // the map has no order.
  for (std::uint64_t k : fresh) {
    Entry e;
    e.node = *nodes.at(k);
    e.kind = kind_of(e.node);
    e.window = window;
    e.obj = make_object(k, e.kind);
    entries.emplace(k, std::move(e));
  }

  // Names, roles, values, parents and states.
  for (const auto& [k, n] : nodes) {
    Entry& e = entries.at(k);
    const bool is_new = std::ranges::find(fresh, k) != fresh.end();
    // Compared before e.node is overwritten; afterwards the old value is lost.
    const bool value_changed = !is_new && (e.node.numeric_value != n->numeric_value || e.node.value != n->value);
    std::string before;
    if (value_changed && e.kind == Kind::Text) before = e.node.value;
    e.node = *n;
    // Recorded without signals, so announce_states finds no difference for a new object and stays
    // silent about it.
    if (is_new) e.states = states_of(k, e);
    set_text_props(e, name_of(*n), atk_role_of(*n));
    const std::uint64_t parent = parent_of(*n);
    if (parent != e.parent || is_new) {
      e.parent = parent;
      atk_object_set_parent(ATK_OBJECT(e.obj), ATK_OBJECT(entries.at(parent).obj));
    }
    if (value_changed && e.kind == Kind::Value) g_object_notify(G_OBJECT(e.obj), "accessible-value");
    if (value_changed && e.kind == Kind::Text) announce_text_change(e, before);
  }

  // Children lists: announce removals (moved away) and additions.
  for (auto& [k, e] : entries) {
    // The application's entry has window 0 as well and must be skipped, or a pass for the main
    // window would empty its list of frames.
    if (k == kAppKey || e.window != window) continue;
    auto kit = kids.find(k);
    const std::vector<std::uint64_t> want = kit == kids.end() ? std::vector<std::uint64_t>{} : kit->second;
    if (want == e.children) continue;
    const std::vector<std::uint64_t> old = std::move(e.children);
    // In place before the signals, for listeners that ask for the children.
    e.children = want;
    // Removals are numbered by place in the old list, additions by place in the new. If a moves
    // elsewhere and [a, b] becomes [b, c], this sends remove 0 and add 1. Children dropped earlier
    // were already taken off by drop_entry and are not announced twice.
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (std::ranges::find(want, old[i]) != want.end()) continue;
      auto cit = entries.find(old[i]);
      if (cit != entries.end()) g_signal_emit_by_name(e.obj, "children-changed::remove", static_cast<gint>(i), cit->second.obj);
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (std::ranges::find(old, want[i]) != old.end()) continue;
      g_signal_emit_by_name(e.obj, "children-changed::add", static_cast<gint>(i), entries.at(want[i]).obj);
    }
  }
  // States come last, when nodes, parents and lists are up to date.
  for (auto& [k, e] : entries)
    if (e.window == window && k != kAppKey) announce_states(e, k);
}

}  // namespace vrell::tk
