/*
 * Writes a docking workspace to its stored form and reads it back. One set of writer templates
 * serves both output formats, and nested values go through the public write functions, which lead
 * back into the templates. Reading goes the other way: JSON is taken into plain records by codecs
 * and field tables, and these are then turned into the model. Layouts, tree roots and floating
 * entries are first kept as raw JSON and then read one by one. At the top, read_workspace falls
 * back to the defaults on failure and puts missing panels back.
 */
#include "vrell-libs/ui/docking/stored_form.hpp"

#include <algorithm>
#include <array>

#include "core/json_record.hpp"
#include "core/settings_text.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/process.hpp"

namespace vrell {
namespace {

// Used when reading. Writing takes the text from panel_name instead, so both must spell a panel
// the same way for a stored workspace to read back.
constexpr std::array<std::string_view, 8> kPanelNames = {"Graph",  "Explorer",   "Library", "View3d",
                                                         "View2d", "Properties", "Console", "History"};
// This table and the axis, side and split kind tables below are indexed by the enumerator's value
// when writing, so their order must follow the enums. Reordering one changes what already stored
// text means.
constexpr std::array<std::string_view, 5> kZoneNames = {"Center", "Left", "Right", "Top", "Bottom"};
constexpr std::array<std::string_view, 2> kAxisNames = {"Horizontal", "Vertical"};
constexpr std::array<std::string_view, 2> kSideNames = {"Start", "End"};
constexpr std::array<std::string_view, 3> kSplitKindNames = {"Ratio", "FixedFirst", "FixedSecond"};
// Used when reading: the position found here selects the case in the DockNode codec's switch. The
// node writer spells the same four names itself, so a rename has to be made in both places.
constexpr std::array<std::string_view, 4> kNodeNames = {"Split", "Tabs", "Stack", "Dock"};
// The position is cast to Placement::Kind when reading, and the codec also tests positions 1 and 5
// by number, so a new name in the middle would shift both.
constexpr std::array<std::string_view, 6> kPlacementNames = {"Tab", "Split", "SplitSized", "Group", "Column", "Edge"};

// ---------------------------------------------------------------------------
// Writing

template <class W, class F>
void optional_value(W& w, bool has, F&& f) {
  // The callback runs only when there is a value, so callers may dereference their optional inside
  // it. An empty one is still written, as none; a field that should be absent altogether has to be
  // skipped by the caller before its name is written.
  if (has) {
    w.begin_some();
    f();
    w.end_some();
  } else {
    w.none();
  }
}

// The order x, y, w, h is the format: the Rect codec assigns the four numbers by position.
template <class W>
void rect(W& w, const Rect& r) {
  w.begin_tuple();
  w.f32(r.x);
  w.f32(r.y);
  w.f32(r.w);
  w.f32(r.h);
  w.end_tuple();
}

template <class W>
void optional_f32(W& w, const std::optional<float>& v) {
  optional_value(w, v.has_value(), [&] { w.f32(*v); });
}

template <class W>
void panel_list(W& w, const std::vector<Panel>& ps) {
  w.begin_list();
  for (Panel p : ps) write_panel(w, p);
  w.end_list();
}

template <class W>
void group(W& w, const Group& g) {
  w.begin_record("Group");
  w.field("panels");
  panel_list(w, g.panels);
  w.field("active");
  w.u64(g.active);
  w.field("minimized");
  w.boolean(g.minimized);
  w.field("height");
  optional_f32(w, g.height);
  // Unlike the height, which is written as none when unset, this field is left out entirely. The
  // Group field table marks it as defaulted, so a group without it can be read back.
  if (g.flyout_width) {
    w.field("flyout_width");
    optional_f32(w, g.flyout_width);
  }
  w.end_record();
}

template <class W>
void split_size(W& w, const SplitSize& s) {
  // The remainder keeps the index inside the three names whatever the enum holds. Kind 2 gives 2 %
  // 3 = 2 and so "FixedSecond".
  w.begin_value_variant(kSplitKindNames[static_cast<std::size_t>(s.kind) % 3]);
  w.f32(s.value);
  w.end_value_variant();
}

// Writes the variant name with its fields, recursing only for a split. The field names here and
// those in the JsonRecord tables below form one format and must change together.
template <class W>
void node(W& w, const DockNode& n) {
  if (const SplitNode* s = n.as_split()) {
    w.begin_struct_variant("Split");
    w.field("axis");
    w.unit_variant(kAxisNames[static_cast<std::size_t>(s->axis) & 1]);
    w.field("size");
    write_split_size(w, s->size);
    w.field("first");
    // Both children are dereferenced without a test, so a split must hold two nodes when it is
    // written.
    write_dock_node(w, *s->first);
    w.field("second");
    write_dock_node(w, *s->second);
    w.end_struct_variant();
  } else if (const TabsNode* t = n.as_tabs()) {
    w.begin_struct_variant("Tabs");
    w.field("panels");
    panel_list(w, t->panels);
    w.field("active");
    w.u64(t->active);
    w.end_struct_variant();
  } else if (const StackNode* st = n.as_stack()) {
    w.begin_struct_variant("Stack");
    w.field("entries");
    w.begin_list();
    for (const StackEntry& e : st->entries) {
      w.begin_record("StackEntry");
      w.field("panel");
      write_panel(w, e.panel);
      w.field("open");
      w.boolean(e.open);
      w.field("height");
      optional_f32(w, e.height);
      w.end_record();
    }
    w.end_list();
    w.end_struct_variant();
  } else if (const DockAreaNode* d = n.as_dock()) {
    w.begin_struct_variant("Dock");
    w.field("side");
    w.unit_variant(kSideNames[static_cast<std::size_t>(d->side) & 1]);
    w.field("columns");
    w.begin_list();
    for (const Column& c : d->columns) {
      w.begin_record("Column");
      w.field("groups");
      w.begin_list();
      for (const Group& g : c.groups) group(w, g);
      w.end_list();
      w.field("width");
      w.f32(c.width);
      w.field("iconic");
      w.boolean(c.iconic);
      w.field("iconic_width");
      optional_f32(w, c.iconic_width);
      w.end_record();
    }
    w.end_list();
    w.end_struct_variant();
  }
}

template <class W>
void tree(W& w, const FloatingTree& t) {
  const TabsNode* tabs = t.root.as_tabs();
  // A single tab group that is neither minimized nor native takes a shorter record, with panels
  // and active at the top level instead of a root node. The reader recognises this shape by its
  // "panels" field. Monitor and monitor_size are not part of it, so they are written only for
  // trees that take the longer form.
  if (tabs != nullptr && !t.minimized && !t.native) {
    w.begin_record("V1");
    w.field("id");
    w.u64(t.id);
    w.field("panels");
    panel_list(w, tabs->panels);
    w.field("active");
    w.u64(tabs->active);
    w.field("rect");
    rect(w, t.rect);
    w.end_record();
    return;
  }
  // The general form, for any other root and for minimized or native trees. The fields after rect
  // appear only when they are set, which the defaulted entries of the Repr table allow for.
  w.begin_record("Tree");
  w.field("id");
  w.u64(t.id);
  w.field("root");
  write_dock_node(w, t.root);
  w.field("rect");
  rect(w, t.rect);
  if (t.native) {
    w.field("native");
    optional_value(w, true, [&] { rect(w, *t.native); });
  }
  if (t.monitor) {
    w.field("monitor");
    optional_value(w, true, [&] {
      w.begin_record("Monitor");
      w.field("name");
      // Inside a monitor record the name is always present as a field, as none when the monitor
      // has no name.
      optional_value(w, t.monitor->name.has_value(), [&] { w.text(*t.monitor->name); });
      w.field("rect");
      rect(w, t.monitor->rect);
      w.field("scale");
      w.f32(t.monitor->scale);
      w.end_record();
    });
  }
  if (t.monitor_size) {
    w.field("monitor_size");
    optional_value(w, true, [&] {
      w.begin_tuple();
      w.f32((*t.monitor_size)[0]);
      w.f32((*t.monitor_size)[1]);
      w.end_tuple();
    });
  }
  if (t.minimized) {
    w.field("minimized");
    w.boolean(true);
  }
  w.end_record();
}

template <class W>
void layout(W& w, const Layout& l) {
  w.begin_record("Layout");
  w.field("root");
  // A layout with nothing docked has a root of none, while the floating list is written even when
  // it is empty.
  optional_value(w, l.root.has_value(), [&] { write_dock_node(w, *l.root); });
  w.field("floating");
  w.begin_list();
  for (const FloatingTree& t : l.floating) tree(w, t);
  w.end_list();
  w.end_record();
}

template <class W>
void placement(W& w, const Placement& p) {
  // Each kind stores only the members it uses. The others are dropped here and come back with
  // their default values, since the codec starts from a fresh Placement.
  switch (p.kind) {
    case Placement::Kind::Tab:
      w.begin_struct_variant("Tab");
      w.field("before");
      optional_value(w, p.before.has_value(), [&] { write_panel(w, *p.before); });
      w.end_struct_variant();
      break;
    case Placement::Kind::Split:
    case Placement::Kind::Edge:
      // These two carry the zone directly as their value and not as a named field, so the reader
      // has to handle them apart from the kinds with fields.
      w.begin_value_variant(p.kind == Placement::Kind::Split ? "Split" : "Edge");
      write_zone(w, p.zone);
      w.end_value_variant();
      break;
    case Placement::Kind::SplitSized:
      w.begin_struct_variant("SplitSized");
      w.field("zone");
      write_zone(w, p.zone);
      w.field("size");
      write_split_size(w, p.size);
      w.field("outer");
      write_split_size(w, p.outer);
      w.end_struct_variant();
      break;
    case Placement::Kind::Group:
      w.begin_struct_variant("Group");
      w.field("below");
      w.boolean(p.below);
      if (p.height) {
        w.field("height");
        optional_f32(w, p.height);
      }
      w.end_struct_variant();
      break;
    case Placement::Kind::Column:
      w.begin_struct_variant("Column");
      w.field("after");
      w.boolean(p.after);
      w.end_struct_variant();
      break;
  }
}

template <class W>
void location(W& w, const Location& loc) {
  w.begin_record("Location");
  w.field("floating");
  optional_value(w, loc.floating.has_value(), [&] { rect(w, *loc.floating); });
  w.field("anchor");
  optional_value(w, loc.anchor.has_value(), [&] { write_panel(w, *loc.anchor); });
  w.field("placement");
  write_placement(w, loc.placement);
  w.field("size");
  optional_value(w, loc.size.has_value(), [&] { write_split_size(w, *loc.size); });
  w.field("stack");
  // Stored as a tuple of the flag and the optional height. The codec for this pair type reads the
  // two by position.
  optional_value(w, loc.stack.has_value(), [&] {
    w.begin_tuple();
    w.boolean(loc.stack->first);
    optional_f32(w, loc.stack->second);
    w.end_tuple();
  });
  w.field("sibling");
  panel_list(w, loc.sibling);
  w.field("group");
  optional_value(w, loc.group.has_value(), [&] {
    const GroupLocation& g = *loc.group;
    w.begin_record("GroupLocation");
    w.field("minimized");
    w.boolean(g.minimized);
    w.field("height");
    optional_f32(w, g.height);
    // Left out when unset, as in a docked group, while the height above is written as none.
    if (g.flyout_width) {
      w.field("flyout_width");
      optional_f32(w, g.flyout_width);
    }
    w.field("column");
    optional_value(w, g.column.has_value(), [&] {
      w.begin_record("ColumnLocation");
      w.field("side");
      w.unit_variant(kSideNames[static_cast<std::size_t>(g.column->side) & 1]);
      w.field("width");
      w.f32(g.column->width);
      w.field("iconic");
      w.boolean(g.column->iconic);
      w.field("iconic_width");
      optional_f32(w, g.column->iconic_width);
      w.end_record();
    });
    w.end_record();
  });
  w.end_record();
}

template <class W>
void workspace(W& w, const Workspace& ws) {
  w.begin_record("Workspace");
  w.field("version");
  // The version written is this constant and not ws.version, so a workspace read with an older
  // version is stored as 2 the next time.
  w.u64(2);
  w.field("layout");
  write_layout(w, ws.layout);
  w.field("hidden");
  w.begin_list();
  // Each hidden panel is a tuple of panel and location, in the order the HiddenPanel codec
  // expects.
  for (const HiddenPanel& h : ws.hidden) {
    w.begin_tuple();
    write_panel(w, h.panel);
    write_location(w, h.location);
    w.end_tuple();
  }
  w.end_list();
  w.field("saved");
  optional_value(w, ws.saved.has_value(), [&] { write_layout(w, *ws.saved); });
  w.field("locked");
  w.boolean(ws.locked);
  w.end_record();
}

}  // namespace

// Defines the full set of write functions for one writer type, each forwarding to its template
// above. The templates call these functions for nested values, so a writer needs the whole set: a
// further writer type takes one more use of the macro and matching declarations. The zone index is
// taken modulo 5 to stay inside its table.
#define VRELL_DOCK_WRITERS(W)                                                               \
  void write_workspace(W& w, const Workspace& ws) { workspace(w, ws); }                     \
  void write_layout(W& w, const Layout& l) { layout(w, l); }                                \
  void write_dock_node(W& w, const DockNode& n) { node(w, n); }                             \
  void write_location(W& w, const Location& loc) { location(w, loc); }                      \
  void write_placement(W& w, const Placement& p) { placement(w, p); }                       \
  void write_panel(W& w, Panel p) { w.unit_variant(panel_name(p)); }                        \
  void write_zone(W& w, Zone z) { w.unit_variant(kZoneNames[static_cast<std::size_t>(z) % 5]); } \
  void write_split_size(W& w, const SplitSize& s) { split_size(w, s); }
VRELL_DOCK_WRITERS(olv::SettingsTextWriter)
VRELL_DOCK_WRITERS(olv::JsonViewWriter)
#undef VRELL_DOCK_WRITERS

olv::Json workspace_to_json(const Workspace& ws) {
  olv::JsonViewWriter w;
  write_workspace(w, ws);
  return w.take();
}

// ---------------------------------------------------------------------------
// Reading records

namespace {
// The stored form of a floating tree, in any of its shapes.
struct Repr {
  // When absent, the codec asks next_floating_tree_id for a new one.
  std::optional<std::uint64_t> id;
  // Exactly one of root, groups and panels may be set. The record reader cannot express that, so
  // the FloatingTree codec counts them afterwards.
  std::optional<DockNode> root;
  std::optional<std::vector<Group>> groups;
  std::optional<std::vector<Panel>> panels;
  // Used only together with panels; a root node or a group carries its own active index.
  std::uint64_t active = 0;
  Rect rect;
  std::optional<Rect> native;
  // Kept as raw JSON while the record is read and handed to read_monitor once the tree's shape has
  // been accepted.
  std::optional<olv::Json> monitor;
  std::optional<std::array<float, 2>> monitor_size;
  bool minimized = false;
};
// A layout's fields as stored, each read by its own reader.
struct StoredLayout {
  // Raw until the record itself has been read, so a fault in the layout's own fields is reported
  // before any fault inside a tree.
  std::optional<olv::Json> root;
  std::vector<olv::Json> floating;
};
// A value taken as it stands, null included; none while absent.
struct RawValue {
  // Tells a field that is present but null from one that is missing: the first is passed to
  // read_layout, the second leaves the workspace with an empty layout.
  std::optional<olv::Json> value;
};
// A workspace's fields as stored; the layouts are read by `read_layout`.
struct StoredWorkspace {
  // Stands for a stored workspace that names no version; the writer above stamps 2.
  std::uint32_t version = 1;
  RawValue layout;
  std::vector<HiddenPanel> hidden;
  std::optional<olv::Json> saved;
  bool locked = false;
};
// This and the next three structs hold the fields of one placement variant each. The Placement
// codec reads into them and copies the members over, so a field added to a variant is needed in
// the struct, its field table, the codec and the writer.
struct TabPayload {
  std::optional<Panel> before;
};
struct SplitSizedPayload {
  Zone zone = Zone::Center;
  SplitSize size, outer;
};
struct GroupPayload {
  bool below = false;
  std::optional<float> height;
};
struct ColumnPayload {
  bool after = false;
};

// Counts the DockNode reads now nested on this thread. Being thread local, it keeps reads on
// different threads from adding to each other's depth, and the guard in the codec brings it back
// down on each way out.
thread_local std::size_t g_node_depth = 0;
}  // namespace
}  // namespace vrell

namespace olv {
using vrell::Panel;

// Specialisations have to be declared in the primary template's own or an enclosing namespace, and
// before the first use that would instantiate them. That is why they stand in olv and ahead of the
// codecs and tables that rely on them.
template <>
struct JsonEnumNames<vrell::Panel> {
  static constexpr auto names = vrell::kPanelNames;
};
template <>
struct JsonEnumNames<vrell::Zone> {
  static constexpr auto names = vrell::kZoneNames;
};
template <>
struct JsonEnumNames<vrell::SplitAxis> {
  static constexpr auto names = vrell::kAxisNames;
};
template <>
struct JsonEnumNames<vrell::Side> {
  static constexpr auto names = vrell::kSideNames;
};

// A choice of variants with data: {"Name": payload}; the bare name is a
// variant without data and refused. Gives the variant's index and payload.
static JsonStatus read_data_variant(JsonIn in, std::span<const std::string_view> names, std::string_view expected,
                                    std::size_t& index, std::optional<JsonIn>& payload) {
  // Answers names.size() when nothing matches, which the callers below test as "unknown".
  auto find = [&](std::string_view n) {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (names[k] == n) return k;
    return names.size();
  };
  switch (in.type()) {
    case JsonType::String: {
      // The index is set even though this branch always fails. The Placement codec looks at it
      // afterwards to choose its wording: the bare text "Split" fails with index 1, an unknown
      // name with index 6.
      index = find(in.string_value());
      if (index == names.size()) return std::unexpected(json_unknown_variant(in.string_value(), names, in.end_offset()));
      return std::unexpected(json_error_at("invalid type: unit variant, expected " + std::string(expected), in));
    }
    case JsonType::Object: {
      // An empty object and one with two or more keys are both refused, so taking the first entry
      // below is valid and no key is silently ignored.
      if (in.size() != 1) return std::unexpected(json_invalid_value(in, "map with a single key"));
      JsonIn::Entry e = *in.entries().begin();
      index = find(e.key);
      if (index == names.size()) return std::unexpected(json_unknown_variant(e.key, names, e.key_end));
      // Filled only on the successful path. Callers may dereference the payload once the status is
      // good, and must not before.
      payload = e.value;
      return {};
    }
    default: return std::unexpected(json_invalid_type(in, "string or map"));
  }
}

template <>
struct JsonCodec<vrell::SplitSize> {
  static JsonStatus read(JsonIn in, vrell::SplitSize& out) {
    std::size_t k = 0;
    std::optional<JsonIn> payload;
    if (auto st = read_data_variant(in, vrell::kSplitKindNames, "newtype variant", k, payload); !st) return st;
    // The table position becomes the enum value: {"FixedFirst": 200} is found at position 1,
    // giving kind 1 and value 200.
    out.kind = static_cast<vrell::SplitKind>(k);
    return JsonCodec<float>::read(*payload, out.value);
  }
  // Writes nothing, like the write members of the other codecs here. Stored text is made by the
  // write functions in the first half, and a change to the format belongs there.
  template <class W>
  static void write(W&, const vrell::SplitSize&) {}
};

template <>
struct JsonCodec<vrell::Rect> {
  static JsonStatus read(JsonIn in, vrell::Rect& out) {
    // Reading into a local array first leaves the caller's rectangle untouched when an element
    // fails.
    std::array<float, 4> a{};
    if (auto st = JsonCodec<std::array<float, 4>>::read(in, a); !st) return st;
    out = {a[0], a[1], a[2], a[3]};
    return {};
  }
  template <class W>
  static void write(W&, const vrell::Rect&) {}
};

// A tuple of two: each element read by its own reader.
template <class ReadFirst, class ReadSecond>
static JsonStatus read_pair(JsonIn in, ReadFirst&& first, ReadSecond&& second) {
  if (in.type() != JsonType::Array) return std::unexpected(json_invalid_type(in, "a tuple of size 2"));
  // The length is checked before the iterator is used, which makes both dereferences and the step
  // between them valid. If the first element fails, the second is not read.
  if (in.size() != 2) return std::unexpected(json_invalid_length(in.size(), "a tuple of size 2", in));
  auto it = in.elements().begin();
  if (auto st = first(*it); !st) return st;
  ++it;
  return second(*it);
}

template <>
struct JsonCodec<std::pair<bool, std::optional<float>>> {
  static JsonStatus read(JsonIn in, std::pair<bool, std::optional<float>>& out) {
    return read_pair(in, [&](JsonIn e) { return JsonCodec<bool>::read(e, out.first); },
                     [&](JsonIn e) { return JsonCodec<std::optional<float>>::read(e, out.second); });
  }
  template <class W>
  static void write(W&, const std::pair<bool, std::optional<float>>&) {}
};

// Only declared here, because the body needs the field tables of the four node types, and a
// split's table in turn contains nodes. The definition follows once those tables exist.
template <>
struct JsonCodec<vrell::DockNode> {
  static JsonStatus read(JsonIn in, vrell::DockNode& out);
  template <class W>
  static void write(W&, const vrell::DockNode&) {}
};
template <>
struct JsonCodec<vrell::Box<vrell::DockNode>> {
  // Reads into the node the box already holds, so a freshly built SplitNode must come with a node
  // in each of its two boxes.
  static JsonStatus read(JsonIn in, vrell::Box<vrell::DockNode>& out) { return JsonCodec<vrell::DockNode>::read(in, *out); }
  template <class W>
  static void write(W&, const vrell::Box<vrell::DockNode>&) {}
};

template <>
struct JsonRecord<vrell::StackEntry> {
  static constexpr std::string_view name = "StackEntry";
  static constexpr auto fields = std::tuple{
      json_field("panel", &vrell::StackEntry::panel),
      json_field("open", &vrell::StackEntry::open),
      json_field("height", &vrell::StackEntry::height).object_default(),
  };
};
template <>
struct JsonRecord<vrell::Group> {
  static constexpr std::string_view name = "Group";
  static constexpr auto fields = std::tuple{
      json_field("panels", &vrell::Group::panels),
      json_field("active", &vrell::Group::active),
      json_field("minimized", &vrell::Group::minimized).defaulted(),
      json_field("height", &vrell::Group::height).defaulted(),
      json_field("flyout_width", &vrell::Group::flyout_width).defaulted(),
  };
};
template <>
struct JsonRecord<vrell::Column> {
  static constexpr std::string_view name = "Column";
  static constexpr auto fields = std::tuple{
      json_field("groups", &vrell::Column::groups),
      json_field("width", &vrell::Column::width),
      json_field("iconic", &vrell::Column::iconic).defaulted(),
      json_field("iconic_width", &vrell::Column::iconic_width).defaulted(),
  };
};
template <>
struct JsonRecord<vrell::Monitor> {
  static constexpr std::string_view name = "Monitor";
  static constexpr auto fields = std::tuple{
      json_field("name", &vrell::Monitor::name).object_default(),
      json_field("rect", &vrell::Monitor::rect),
      json_field("scale", &vrell::Monitor::scale),
  };
};
template <>
struct JsonRecord<vrell::SplitNode> {
  static constexpr std::string_view name = "Split";
  static constexpr auto fields = std::tuple{
      json_field("axis", &vrell::SplitNode::axis),
      json_field("size", &vrell::SplitNode::size),
      json_field("first", &vrell::SplitNode::first),
      json_field("second", &vrell::SplitNode::second),
  };
};
template <>
struct JsonRecord<vrell::TabsNode> {
  static constexpr std::string_view name = "Tabs";
  static constexpr auto fields = std::tuple{
      json_field("panels", &vrell::TabsNode::panels),
      json_field("active", &vrell::TabsNode::active),
  };
};
template <>
struct JsonRecord<vrell::StackNode> {
  static constexpr std::string_view name = "Stack";
  static constexpr auto fields = std::tuple{json_field("entries", &vrell::StackNode::entries)};
};
template <>
struct JsonRecord<vrell::DockAreaNode> {
  static constexpr std::string_view name = "Dock";
  static constexpr auto fields = std::tuple{
      json_field("side", &vrell::DockAreaNode::side),
      json_field("columns", &vrell::DockAreaNode::columns),
  };
};
// Only rect has no default mark. A record without root, groups and panels therefore passes this
// table and is refused by the codec that follows.
template <>
struct JsonRecord<vrell::Repr> {
  static constexpr std::string_view name = "Repr";
  static constexpr auto fields = std::tuple{
      json_field("id", &vrell::Repr::id).defaulted(),
      json_field("root", &vrell::Repr::root).object_default(),
      json_field("groups", &vrell::Repr::groups).object_default(),
      json_field("panels", &vrell::Repr::panels).object_default(),
      json_field("active", &vrell::Repr::active).defaulted(),
      json_field("rect", &vrell::Repr::rect),
      json_field("native", &vrell::Repr::native).defaulted(),
      json_field("monitor", &vrell::Repr::monitor).defaulted(),
      json_field("monitor_size", &vrell::Repr::monitor_size).defaulted(),
      json_field("minimized", &vrell::Repr::minimized).defaulted(),
  };
};

template <>
struct JsonCodec<vrell::FloatingTree> {
  static JsonStatus read(JsonIn in, vrell::FloatingTree& out) {
    vrell::Repr r;
    if (auto st = json_read_record(in, r); !st) return st;
    // With panels and groups both present the count is 2 and the entry is refused. Both messages
    // name "root", whichever of the three fields were stored.
    const int shapes = (r.root ? 1 : 0) + (r.groups ? 1 : 0) + (r.panels ? 1 : 0);
    if (shapes == 0) return std::unexpected(json_missing_field("root", in));
    if (shapes > 1) return std::unexpected(json_duplicate_field("root", in.end_offset()));
    if (r.root) {
      out.root = std::move(*r.root);
    } else if (r.panels) {
      // The shape the writer uses for a plain tab group.
      out.root = vrell::DockNode::tabs(std::move(*r.panels), r.active);
    } else {
      // Has to come before the two steps below: all_of is true for an empty range and would mark
      // the tree as minimized, and the result of groups_to_split_chain is dereferenced without a
      // test.
      if (r.groups->empty()) return std::unexpected(json_invalid_length(0, "at least one group", in));
      // Worked out before the groups are moved away. If both of two groups are minimized, the
      // whole tree becomes minimized even when its own flag is absent; if only one is, the tree
      // keeps its stored flag.
      const bool all_min =
          std::all_of(r.groups->begin(), r.groups->end(), [](const vrell::Group& g) { return g.minimized; });
      r.minimized = r.minimized || all_min;
      out.root = std::move(*vrell::groups_to_split_chain(std::move(*r.groups)));
    }
    out.id = r.id ? *r.id : vrell::next_floating_tree_id();
    out.rect = r.rect;
    out.native = r.native;
    if (r.monitor) {
      auto m = vrell::read_monitor(*r.monitor);
      // By now root, id, rect and native have been overwritten, so after a failure the output is
      // half filled. It has to be thrown away, as read_with does.
      if (!m) return std::unexpected(JsonReadError{std::move(m.error())});
      out.monitor = std::move(*m);
    } else {
      // Clears what a reused output object may still hold.
      out.monitor.reset();
    }
    out.monitor_size = r.monitor_size;
    out.minimized = r.minimized;
    return {};
  }
  template <class W>
  static void write(W&, const vrell::FloatingTree&) {}
};

template <>
struct JsonRecord<vrell::StoredLayout> {
  static constexpr std::string_view name = "Layout";
  static constexpr auto fields = std::tuple{
      json_field("root", &vrell::StoredLayout::root).object_default(),
      json_field("floating", &vrell::StoredLayout::floating),
  };
};

template <>
struct JsonRecord<vrell::TabPayload> {
  static constexpr std::string_view name = "Tab";
  static constexpr auto fields = std::tuple{json_field("before", &vrell::TabPayload::before).object_default()};
};
template <>
struct JsonRecord<vrell::SplitSizedPayload> {
  static constexpr std::string_view name = "SplitSized";
  static constexpr auto fields = std::tuple{
      json_field("zone", &vrell::SplitSizedPayload::zone),
      json_field("size", &vrell::SplitSizedPayload::size),
      json_field("outer", &vrell::SplitSizedPayload::outer),
  };
};
template <>
struct JsonRecord<vrell::GroupPayload> {
  static constexpr std::string_view name = "Group";
  static constexpr auto fields = std::tuple{
      json_field("below", &vrell::GroupPayload::below),
      json_field("height", &vrell::GroupPayload::height).object_default(),
  };
};
template <>
struct JsonRecord<vrell::ColumnPayload> {
  static constexpr std::string_view name = "Column";
  static constexpr auto fields = std::tuple{json_field("after", &vrell::ColumnPayload::after)};
};

// A record variant's payload: an object read as the record.
template <class T>
static JsonStatus read_payload(JsonIn in, T& out) {
  // Any payload that is not an object is refused here, before the record reader sees it.
  if (in.type() != JsonType::Object) return std::unexpected(json_invalid_type(in, "struct variant"));
  return json_read_record(in, out);
}

template <>
struct JsonCodec<vrell::Placement> {
  static JsonStatus read(JsonIn in, vrell::Placement& out) {
    std::size_t k = 0;
    std::optional<JsonIn> payload;
    auto st = read_data_variant(in, vrell::kPlacementNames, "struct variant", k, payload);
    // Only a bare known name leaves k at 1 or 5 on failure, so only "Split" and "Edge" get the
    // other message. An unknown name leaves k at 6 and keeps its own error.
    if (!st) {
      // Split and Edge carry a value, not fields.
      if ((k == 1 || k == 5) && in.type() == JsonType::String)
        return std::unexpected(json_error_at("invalid type: unit variant, expected newtype variant", in));
      return st;
    }
    // Starting afresh means that members the variant does not store hold their defaults and not
    // values from an earlier read.
    out = vrell::Placement{};
    out.kind = static_cast<vrell::Placement::Kind>(k);
    switch (out.kind) {
      case vrell::Placement::Kind::Tab: {
        vrell::TabPayload p;
        if (auto s = read_payload(*payload, p); !s) return s;
        out.before = p.before;
        return {};
      }
      case vrell::Placement::Kind::Split:
      case vrell::Placement::Kind::Edge: return JsonCodec<vrell::Zone>::read(*payload, out.zone);
      case vrell::Placement::Kind::SplitSized: {
        vrell::SplitSizedPayload p;
        if (auto s = read_payload(*payload, p); !s) return s;
        out.zone = p.zone;
        out.size = p.size;
        out.outer = p.outer;
        return {};
      }
      case vrell::Placement::Kind::Group: {
        vrell::GroupPayload p;
        if (auto s = read_payload(*payload, p); !s) return s;
        out.below = p.below;
        out.height = p.height;
        return {};
      }
      case vrell::Placement::Kind::Column: {
        vrell::ColumnPayload p;
        if (auto s = read_payload(*payload, p); !s) return s;
        out.after = p.after;
        return {};
      }
    }
    return {};
  }
  template <class W>
  static void write(W&, const vrell::Placement&) {}
};

// Here iconic has no default mark, while the same field of a docked Column has one, so the two
// tables cannot be exchanged.
template <>
struct JsonRecord<vrell::ColumnLocation> {
  static constexpr std::string_view name = "ColumnLocation";
  static constexpr auto fields = std::tuple{
      json_field("side", &vrell::ColumnLocation::side),
      json_field("width", &vrell::ColumnLocation::width),
      json_field("iconic", &vrell::ColumnLocation::iconic),
      json_field("iconic_width", &vrell::ColumnLocation::iconic_width).object_default(),
  };
};
template <>
struct JsonRecord<vrell::GroupLocation> {
  static constexpr std::string_view name = "GroupLocation";
  static constexpr auto fields = std::tuple{
      json_field("minimized", &vrell::GroupLocation::minimized),
      json_field("height", &vrell::GroupLocation::height).object_default(),
      json_field("flyout_width", &vrell::GroupLocation::flyout_width).defaulted(),
      json_field("column", &vrell::GroupLocation::column).object_default(),
  };
};
template <>
struct JsonRecord<vrell::Location> {
  static constexpr std::string_view name = "Location";
  static constexpr auto fields = std::tuple{
      json_field("floating", &vrell::Location::floating).object_default(),
      json_field("anchor", &vrell::Location::anchor).object_default(),
      json_field("placement", &vrell::Location::placement),
      json_field("size", &vrell::Location::size).object_default(),
      json_field("stack", &vrell::Location::stack).object_default(),
      json_field("sibling", &vrell::Location::sibling).defaulted(),
      json_field("group", &vrell::Location::group).defaulted(),
  };
};

template <>
struct JsonCodec<vrell::HiddenPanel> {
  static JsonStatus read(JsonIn in, vrell::HiddenPanel& out) {
    return read_pair(in, [&](JsonIn e) { return JsonCodec<vrell::Panel>::read(e, out.panel); },
                     [&](JsonIn e) { return json_read_record(e, out.location); });
  }
  template <class W>
  static void write(W&, const vrell::HiddenPanel&) {}
};

template <>
struct JsonCodec<vrell::RawValue> {
  static JsonStatus read(JsonIn in, vrell::RawValue& out) {
    // The value is created before reading, which is what marks the field as present even when the
    // JSON is null.
    out.value.emplace();
    return JsonCodec<Json>::read(in, *out.value);
  }
  template <class W>
  static void write(W&, const vrell::RawValue&) {}
};

// Each field has a default, so an empty object is accepted and yields version 1, an empty layout
// and nothing hidden.
template <>
struct JsonRecord<vrell::StoredWorkspace> {
  static constexpr std::string_view name = "Workspace";
  static constexpr auto fields = std::tuple{
      json_field("version", &vrell::StoredWorkspace::version).defaulted(),
      json_field("layout", &vrell::StoredWorkspace::layout).defaulted(),
      json_field("hidden", &vrell::StoredWorkspace::hidden).defaulted(),
      json_field("saved", &vrell::StoredWorkspace::saved).defaulted(),
      json_field("locked", &vrell::StoredWorkspace::locked).defaulted(),
  };
};

JsonStatus JsonCodec<vrell::DockNode>::read(JsonIn in, vrell::DockNode& out) {
  // A guard object, so that the count also drops on the early error returns. A missed decrement
  // would make later reads on this thread fail sooner and sooner.
  struct Depth {
    Depth() { ++vrell::g_node_depth; }
    ~Depth() { --vrell::g_node_depth; }
  } depth;
  // The root counts as 1, so a tree of exactly kMaxDepth levels passes and one more is refused.
  // Testing before the children are read bounds the recursion for deeply nested input. The message
  // spells out the limit as 64 and must be changed along with the constant.
  if (vrell::g_node_depth > vrell::kMaxDepth)
    return std::unexpected(json_error_at("dock tree nested deeper than 64 levels", in));
  std::size_t k = 0;
  std::optional<JsonIn> payload;
  if (auto st = read_data_variant(in, vrell::kNodeNames, "struct variant", k, payload); !st) return st;
  // The argument serves only to pick the node type and give an empty node to fill. The output is
  // assigned after the whole payload has been read, so a failure leaves it as it was.
  const auto read_node = [&]<class Node>(Node node) -> JsonStatus {
    if (auto st = read_payload(*payload, node); !st) return st;
    out = vrell::DockNode(std::move(node));
    return {};
  };
  // The cases follow the order of kNodeNames, and the default case is position 3, "Dock". A fifth
  // name would land there too unless it gets a case of its own.
  switch (k) {
    case 0: return read_node(vrell::SplitNode{});
    case 1: return read_node(vrell::TabsNode{});
    case 2: return read_node(vrell::StackNode{});
    default: return read_node(vrell::DockAreaNode{});
  }
}

}  // namespace olv

namespace vrell {

namespace {
template <class T, class F>
std::expected<T, std::string> read_with(const olv::Json& v, F&& f) {
  // Reads into a local value, so a partly filled result is never handed out. On failure only the
  // message text is passed on.
  T out{};
  if (auto st = f(olv::JsonIn(v), out); !st) return std::unexpected(st.error().message);
  return out;
}
}  // namespace

std::expected<Layout, std::string> read_layout(const olv::Json& v) {
  auto stored = read_with<StoredLayout>(v, [](olv::JsonIn in, StoredLayout& l) { return olv::json_read_record(in, l); });
  if (!stored) return std::unexpected(stored.error());
  Layout out;
  if (stored->root) {
    auto root = read_dock_node(*stored->root);
    if (!root) return std::unexpected(root.error());
    out.root = std::move(*root);
  }
  out.floating.reserve(stored->floating.size());
  // One entry that cannot be read fails the whole layout; none is skipped.
  for (const olv::Json& entry : stored->floating) {
    auto tree = read_floating_entry(entry);
    if (!tree) return std::unexpected(tree.error());
    out.floating.push_back(std::move(*tree));
  }
  return out;
}
std::expected<FloatingTree, std::string> read_floating_entry(const olv::Json& v) {
  return read_with<FloatingTree>(v, [](olv::JsonIn in, FloatingTree& t) { return olv::JsonCodec<FloatingTree>::read(in, t); });
}
std::expected<DockNode, std::string> read_dock_node(const olv::Json& v) {
  return read_with<DockNode>(v, [](olv::JsonIn in, DockNode& n) { return olv::JsonCodec<DockNode>::read(in, n); });
}
std::expected<std::optional<Monitor>, std::string> read_monitor(const olv::Json& v) {
  return read_with<std::optional<Monitor>>(
      v, [](olv::JsonIn in, std::optional<Monitor>& m) { return olv::JsonCodec<std::optional<Monitor>>::read(in, m); });
}

std::expected<Workspace, std::string> read_stored_workspace(const olv::Json& v) {
  auto stored = read_with<StoredWorkspace>(v, [](olv::JsonIn in, StoredWorkspace& s) { return olv::json_read_record(in, s); });
  if (!stored) return std::unexpected(stored.error());
  Workspace ws;
  // Taken over as stored and not judged here. The check passed to read_workspace sees it as part
  // of the workspace.
  ws.version = stored->version;
  if (stored->layout.value) {
    auto layout = read_layout(*stored->layout.value);
    if (!layout) return std::unexpected(layout.error());
    ws.layout = std::move(*layout);
  }
  ws.hidden = std::move(stored->hidden);
  // A stored workspace without a saved layout leaves ws.saved empty, while one that is present but
  // unreadable fails the whole read.
  if (stored->saved) {
    auto saved = read_layout(*stored->saved);
    if (!saved) return std::unexpected(saved.error());
    ws.saved = std::move(*saved);
  }
  ws.locked = stored->locked;
  return ws;
}

Workspace read_workspace(const olv::Json& v, const Workspace& defaults, const WorkspaceCheck& check) {
  auto read = read_stored_workspace(v);
  // The caller always gets a usable result and no error: a workspace that cannot be read, or that
  // the check objects to, is replaced by the defaults as a whole and not in parts.
  if (!read) return defaults;
  Workspace ws = std::move(*read);
  // A true result of the check means the workspace is refused.
  if (check(ws)) return defaults;
  // Panels the stored workspace lacks come back at their default places.
  std::vector<Panel> known = ws.layout.panels();
  // Hidden panels count as known, so a panel the user has hidden is not brought back into view.
  // The list is not extended later and describes the workspace as it was stored.
  for (const HiddenPanel& h : ws.hidden) known.push_back(h.panel);
  auto is_known = [&](Panel p) { return std::find(known.begin(), known.end(), p) != known.end(); };
  std::vector<HiddenPanel> candidates;
  for (Panel p : defaults.layout.panels()) {
    if (is_known(p)) continue;
    if (auto loc = location_of(defaults.layout, p)) candidates.push_back(HiddenPanel{p, *loc});
  }
  // An insert may fail only because a panel it depends on is not back yet, so the failed ones are
  // tried again after each round. If one of three fits per round, 2, then 1, then 0 are left. A
  // round that places none ends the loop, so it cannot run forever.
  while (!candidates.empty()) {
    std::vector<HiddenPanel> left;
    for (HiddenPanel& c : candidates)
      if (insert_at_location(ws.layout, c.panel, c.location) != kDockOk) left.push_back(std::move(c));
    // Compared before candidates is overwritten by the next line; afterwards the old size is gone.
    const bool progress = left.size() < candidates.size();
    candidates = std::move(left);
    if (!progress) break;
  }
  // Panels that fit nowhere are kept as hidden together with their default location, so they are
  // not lost from the workspace.
  for (HiddenPanel& c : candidates) ws.hidden.push_back(std::move(c));
  for (const HiddenPanel& d : defaults.hidden) {
    const bool hidden_now = std::any_of(ws.hidden.begin(), ws.hidden.end(), [&](const HiddenPanel& h) { return h.panel == d.panel; });
    // Three tests are needed because the known list is older than the loop above: a panel may have
    // been stored, put into the layout just now, or added to the hidden list since. Without them a
    // panel could be listed twice.
    if (is_known(d.panel) || ws.layout.contains_panel(d.panel) || hidden_now) continue;
    ws.hidden.push_back(d);
  }
  // Checked again because the inserts and additions have changed the workspace since the first
  // check. If the result no longer passes, the defaults are used in its place.
  if (check(ws)) return defaults;
  return ws;
}

}  // namespace vrell
