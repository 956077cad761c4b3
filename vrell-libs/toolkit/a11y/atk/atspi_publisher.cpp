// The accessibility tree as ATK objects, published by atk-bridge.
//
// The bridge asks ATK for the root object; the toolkit answers with an
// application object whose one child is the frame, under which each node of
// the last published tree is an object (children in publishing order).
// Objects live as long as their node keeps appearing; names, values and
// states are kept up to date and announced, so that the clients' caches
// follow.
#include "vrell-libs/toolkit/a11y/atk/atspi_publisher.hpp"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace vrell::tk {

namespace {

struct Bridge;
Bridge* g_bridge = nullptr;

constexpr std::uint64_t kAppKey = ~0ull;
constexpr std::uint64_t kFrameKey = ~0ull - 1;

}  // namespace
}  // namespace vrell::tk

// ---- GObject types: a node, and a node with a value ----

extern "C" {

struct VrellAccessible {
  AtkObject parent_instance;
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

static void vrell_accessible_component_init(AtkComponentIface* iface);
static void vrell_accessible_action_init(AtkActionIface* iface);
static void vrell_value_accessible_value_init(AtkValueIface* iface);

G_DEFINE_TYPE_WITH_CODE(VrellAccessible, vrell_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, vrell_accessible_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vrell_accessible_action_init))
G_DEFINE_TYPE_WITH_CODE(VrellValueAccessible, vrell_value_accessible, vrell_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, vrell_value_accessible_value_init))

}  // extern "C"

namespace vrell::tk {

namespace {

struct Entry {
  VrellAccessible* obj = nullptr;
  AccessNode node;
  std::uint64_t parent = 0;
  std::vector<std::uint64_t> children;
  std::uint64_t states = 0;  // the AtkStateType bits last announced
  bool has_value = false;
};

struct Bridge {
  AtspiPublisher::Options options;
  AtspiPublisher::RequestSink requests;
  std::unordered_map<std::uint64_t, Entry> entries;
  Rect frame_rect;
  Id focus;
  bool connected = false;
};

Entry* entry_of(gpointer obj) {
  if (!g_bridge) return nullptr;
  auto it = g_bridge->entries.find(reinterpret_cast<VrellAccessible*>(obj)->key);
  return it == g_bridge->entries.end() ? nullptr : &it->second;
}

void request(std::uint64_t key, AccessAction action, std::string value = {}, std::optional<double> number = {}) {
  if (!g_bridge || !g_bridge->requests || key == kAppKey || key == kFrameKey) return;
  g_bridge->requests(ev::AccessRequest{Id::from_raw(key), action, std::move(value), number});
}

AtkRole atk_role_of(const AccessNode& n) {
  switch (n.role) {
    case AccessRole::Unknown: return ATK_ROLE_UNKNOWN;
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
std::string name_of(const AccessNode& n) {
  if (n.role == AccessRole::Label && n.label.empty()) return n.value;
  return n.label;
}

bool needs_value(const AccessNode& n) { return n.numeric_value.has_value(); }

std::uint64_t bit(AtkStateType s) { return 1ull << static_cast<unsigned>(s); }

std::uint64_t states_of(std::uint64_t key, const Entry& e) {
  std::uint64_t s = bit(ATK_STATE_VISIBLE) | bit(ATK_STATE_SHOWING);
  if (key == kAppKey) return s;
  if (key == kFrameKey) return s | bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE) | bit(ATK_STATE_ACTIVE);
  const AccessNode& n = e.node;
  if (n.enabled) s |= bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE);
  if (n.supports(AccessAction::Focus)) s |= bit(ATK_STATE_FOCUSABLE);
  if (n.focused || (g_bridge && g_bridge->focus == n.id)) s |= bit(ATK_STATE_FOCUSED);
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
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  const std::uint64_t s = e->states;
  for (unsigned i = 0; i < 64; ++i)
    if ((s >> i) & 1u) atk_state_set_add_state(set, static_cast<AtkStateType>(i));
  return set;
}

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

// ---- AtkComponent ----

static void vrell_accessible_get_extents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType) {
  const Entry* e = entry_of(c);
  vrell::tk::Rect r;
  if (e) {
    const std::uint64_t key = reinterpret_cast<VrellAccessible*>(c)->key;
    r = key == vrell::tk::kFrameKey || key == vrell::tk::kAppKey ? vrell::tk::g_bridge->frame_rect : e->node.rect;
  }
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

// ---- AtkAction: "click" for nodes that take clicks ----

static gint vrell_accessible_get_n_actions(AtkAction* a) {
  const Entry* e = entry_of(a);
  return e && e->node.supports(vrell::tk::AccessAction::Click) ? 1 : 0;
}

static gboolean vrell_accessible_do_action(AtkAction* a, gint i) {
  const Entry* e = entry_of(a);
  if (!e || i != 0 || !e->node.supports(vrell::tk::AccessAction::Click) || !e->node.enabled) return FALSE;
  vrell::tk::request(reinterpret_cast<VrellAccessible*>(a)->key, vrell::tk::AccessAction::Click);
  return TRUE;
}

static const gchar* vrell_accessible_get_action_name(AtkAction* a, gint i) {
  return i == 0 && vrell_accessible_get_n_actions(a) == 1 ? "click" : nullptr;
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
  if (text) *text = e && !e->node.value.empty() ? g_strdup(e->node.value.c_str()) : nullptr;
}

static AtkRange* vrell_value_get_range(AtkValue* v) {
  const Entry* e = entry_of(v);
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
  std::snprintf(text, sizeof text, "%.17g", value);
  vrell::tk::request(reinterpret_cast<VrellAccessible*>(v)->key, vrell::tk::AccessAction::SetValue, text, value);
}

static void vrell_value_accessible_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = vrell_value_get_value_and_text;
  iface->get_range = vrell_value_get_range;
  iface->get_increment = vrell_value_get_increment;
  iface->set_value = vrell_value_set_value;
}

// ---- the root ----

static AtkObject* vrell_get_root() {
  if (!vrell::tk::g_bridge) return nullptr;
  auto it = vrell::tk::g_bridge->entries.find(vrell::tk::kAppKey);
  return it == vrell::tk::g_bridge->entries.end() ? nullptr : ATK_OBJECT(it->second.obj);
}
static const gchar* vrell_get_toolkit_name() { return "vrell"; }
static const gchar* vrell_get_toolkit_version() { return "1.0"; }

}  // extern "C"

namespace vrell::tk {

namespace {

VrellAccessible* make_object(std::uint64_t key, bool value) {
  auto* obj = static_cast<VrellAccessible*>(g_object_new(value ? vrell_value_accessible_get_type() : vrell_accessible_get_type(), nullptr));
  obj->key = key;
  return obj;
}

void announce_states(Entry& e, std::uint64_t key) {
  const std::uint64_t now = states_of(key, e);
  const std::uint64_t changed = now ^ e.states;
  e.states = now;
  if (!changed) return;
  for (unsigned i = 0; i < 64; ++i)
    if ((changed >> i) & 1u) atk_object_notify_state_change(ATK_OBJECT(e.obj), static_cast<AtkStateType>(i), (now >> i) & 1u);
}

void set_text_props(Entry& e, const std::string& name, AtkRole role) {
  AtkObject* o = ATK_OBJECT(e.obj);
  const char* cur = atk_object_get_name(o);
  if (!cur || name != cur) atk_object_set_name(o, name.c_str());
  if (atk_object_get_role(o) != role) atk_object_set_role(o, role);
}

}  // namespace

std::expected<std::unique_ptr<AtspiPublisher>, std::string> AtspiPublisher::start(Options options, RequestSink requests) {
  if (g_bridge) return std::unexpected(std::string("the accessibility publisher is already running"));
  auto* b = new Bridge{std::move(options), std::move(requests), {}, {}, {}, false};
  g_bridge = b;
  Entry app;
  app.obj = make_object(kAppKey, false);
  Entry frame;
  frame.obj = make_object(kFrameKey, false);
  frame.parent = kAppKey;
  app.children.push_back(kFrameKey);
  b->entries.emplace(kAppKey, std::move(app));
  b->entries.emplace(kFrameKey, std::move(frame));
  Entry& a = b->entries.at(kAppKey);
  Entry& f = b->entries.at(kFrameKey);
  set_text_props(a, b->options.app_name, ATK_ROLE_APPLICATION);
  set_text_props(f, b->options.frame_name, ATK_ROLE_FRAME);
  atk_object_set_parent(ATK_OBJECT(f.obj), ATK_OBJECT(a.obj));
  a.states = states_of(kAppKey, a);
  f.states = states_of(kFrameKey, f);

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
  return std::unique_ptr<AtspiPublisher>(new AtspiPublisher());
}

AtspiPublisher::~AtspiPublisher() {
  if (g_bridge->connected) atk_bridge_adaptor_cleanup();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  Bridge* b = g_bridge;
  g_bridge = nullptr;
  for (auto& [k, e] : b->entries) g_object_unref(e.obj);
  delete b;
}

bool AtspiPublisher::pump() {
  bool any = false;
  for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) any = true;
  return any;
}

std::size_t AtspiPublisher::published_count() const { return g_bridge ? g_bridge->entries.size() - 2 : 0; }

void AtspiPublisher::publish(const AccessTree& tree, Rect frame_rect) {
  Bridge& b = *g_bridge;
  b.frame_rect = frame_rect;
  b.focus = tree.focus;
  auto& entries = b.entries;

  // The new children lists.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> kids;
  std::unordered_map<std::uint64_t, const AccessNode*> nodes;
  for (const AccessNode& n : tree.nodes)
    if (!n.id.is_null()) nodes.emplace(n.id.value(), &n);
  for (const AccessNode& n : tree.nodes) {
    if (n.id.is_null() || nodes.at(n.id.value()) != &n) continue;
    const std::uint64_t p = !n.parent.is_null() && nodes.contains(n.parent.value()) ? n.parent.value() : kFrameKey;
    kids[p].push_back(n.id.value());
  }

  // Nodes gone: announced by their parents below, then let go.
  std::vector<std::uint64_t> gone;
  for (const auto& [k, e] : entries)
    if (k != kAppKey && k != kFrameKey && (!nodes.contains(k) || needs_value(*nodes.at(k)) != e.has_value)) gone.push_back(k);

  // New and updated nodes.
  std::vector<std::uint64_t> fresh;
  for (const auto& [k, n] : nodes) {
    auto it = entries.find(k);
    const bool recreate = it != entries.end() && std::ranges::find(gone, k) != gone.end();
    if (it == entries.end() || recreate) fresh.push_back(k);
  }
  // Detach the gone ones from their parents' lists first.
  for (std::uint64_t k : gone) {
    Entry& e = entries.at(k);
    auto pit = entries.find(e.parent);
    if (pit != entries.end()) {
      auto& c = pit->second.children;
      const auto pos = std::find(c.begin(), c.end(), k);
      if (pos != c.end()) {
        const gint index = static_cast<gint>(pos - c.begin());
        c.erase(pos);
        g_signal_emit_by_name(pit->second.obj, "children-changed::remove", index, e.obj);
      }
    }
    e.states |= bit(ATK_STATE_DEFUNCT);
    atk_object_notify_state_change(ATK_OBJECT(e.obj), ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(e.obj);
    entries.erase(k);
  }
  for (std::uint64_t k : fresh) {
    Entry e;
    e.node = *nodes.at(k);
    e.has_value = needs_value(e.node);
    e.obj = make_object(k, e.has_value);
    entries.emplace(k, std::move(e));
  }

  // Names, roles, values, parents and states.
  for (const auto& [k, n] : nodes) {
    Entry& e = entries.at(k);
    const bool is_new = std::ranges::find(fresh, k) != fresh.end();
    const bool value_changed = !is_new && (e.node.numeric_value != n->numeric_value || e.node.value != n->value);
    e.node = *n;
    if (is_new) e.states = states_of(k, e);
    set_text_props(e, name_of(*n), atk_role_of(*n));
    const std::uint64_t parent = !n->parent.is_null() && nodes.contains(n->parent.value()) ? n->parent.value() : kFrameKey;
    if (parent != e.parent || is_new) {
      e.parent = parent;
      atk_object_set_parent(ATK_OBJECT(e.obj), ATK_OBJECT(entries.at(parent).obj));
    }
    if (value_changed && e.has_value) g_object_notify(G_OBJECT(e.obj), "accessible-value");
  }

  // Children lists: announce removals (moved away) and additions.
  for (auto& [k, e] : entries) {
    if (k == kAppKey) continue;
    auto kit = kids.find(k);
    const std::vector<std::uint64_t> want = kit == kids.end() ? std::vector<std::uint64_t>{} : kit->second;
    if (want == e.children) continue;
    const std::vector<std::uint64_t> old = std::move(e.children);
    e.children = want;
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
  for (auto& [k, e] : entries) announce_states(e, k);
}

}  // namespace vrell::tk
