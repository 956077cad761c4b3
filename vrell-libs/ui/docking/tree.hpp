#pragma once
// The dock tree model: panels arranged in a root tree and floating trees,
// the records of the workspace and remembered panel places, and the
// read-only walks every other docking file builds on.
//
// Every walk is bounded (8192 nodes per traversal, 4096 panels per list, 64
// levels), so a damaged stored layout cannot make a walk run away; the
// recursive walks are only used on layouts that passed validation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vrell {

// The application's panels, one byte each, in declaration order.
enum class Panel : std::uint8_t { Graph, Explorer, Library, View3d, View2d, Properties, Console, History };
inline constexpr std::size_t kPanelCount = 8;
std::string_view panel_name(Panel p) noexcept;

inline constexpr std::size_t kMaxTreeNodes = 8192;
inline constexpr std::size_t kMaxPanels = 4096;
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxFloatingTrees = 4096;
inline constexpr float kMaxExtent = 1000000.0f;

// One step per split: 0 into `first`, 1 into `second`.
using NodePath = std::vector<std::uint8_t>;

enum class SplitAxis : std::uint8_t { Horizontal, Vertical };
enum class SplitKind : std::uint8_t { Ratio, FixedFirst, FixedSecond };
struct SplitSize {
  SplitKind kind = SplitKind::Ratio;
  float value = 0.5f;
  static SplitSize ratio(float v) { return {SplitKind::Ratio, v}; }
  bool operator==(const SplitSize&) const = default;
};

enum class Side : std::uint8_t { Start, End };
enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };
SplitAxis zone_axis(Zone z) noexcept;
// Whether new material goes on the `first` side (Left, Top).
bool zone_on_first(Zone z) noexcept;

// x, y, width, height in points.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct StackEntry {
  Panel panel = Panel::Graph;
  bool open = true;
  std::optional<float> height;
  bool operator==(const StackEntry&) const = default;
};

struct Group {
  std::vector<Panel> panels;
  std::uint64_t active = 0;
  bool minimized = false;
  std::optional<float> height;
  std::optional<float> flyout_width;
  bool operator==(const Group&) const = default;
};

struct Column {
  std::vector<Group> groups;
  float width = 240.0f;
  bool iconic = false;
  std::optional<float> iconic_width;
  bool operator==(const Column&) const = default;
};

// A heap-held value with value semantics (deep copy).
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T v) : p_(std::make_unique<T>(std::move(v))) {}
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&& o) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() noexcept { return *p_; }
  const T& operator*() const noexcept { return *p_; }
  T* operator->() noexcept { return p_.get(); }
  const T* operator->() const noexcept { return p_.get(); }
  bool operator==(const Box& o) const { return *p_ == *o.p_; }

 private:
  std::unique_ptr<T> p_;
};

struct DockNode;
struct SplitNode {
  SplitAxis axis = SplitAxis::Horizontal;
  SplitSize size;
  Box<DockNode> first;
  Box<DockNode> second;
  bool operator==(const SplitNode&) const;
};
struct TabsNode {
  std::vector<Panel> panels;
  std::uint64_t active = 0;
  bool operator==(const TabsNode&) const = default;
};
struct StackNode {
  std::vector<StackEntry> entries;
  bool operator==(const StackNode&) const = default;
};
struct DockAreaNode {
  Side side = Side::Start;
  std::vector<Column> columns;
  bool operator==(const DockAreaNode&) const = default;
};

struct Location;

struct DockNode {
  std::variant<SplitNode, TabsNode, StackNode, DockAreaNode> v;

  DockNode() : v(TabsNode{}) {}
  DockNode(SplitNode s) : v(std::move(s)) {}
  DockNode(TabsNode t) : v(std::move(t)) {}
  DockNode(StackNode s) : v(std::move(s)) {}
  DockNode(DockAreaNode d) : v(std::move(d)) {}
  static DockNode tabs(std::vector<Panel> panels, std::uint64_t active = 0) {
    return DockNode(TabsNode{std::move(panels), active});
  }
  static DockNode split(SplitAxis axis, SplitSize size, DockNode first, DockNode second) {
    return DockNode(SplitNode{axis, size, Box<DockNode>(std::move(first)), Box<DockNode>(std::move(second))});
  }

  SplitNode* as_split() noexcept { return std::get_if<SplitNode>(&v); }
  const SplitNode* as_split() const noexcept { return std::get_if<SplitNode>(&v); }
  TabsNode* as_tabs() noexcept { return std::get_if<TabsNode>(&v); }
  const TabsNode* as_tabs() const noexcept { return std::get_if<TabsNode>(&v); }
  StackNode* as_stack() noexcept { return std::get_if<StackNode>(&v); }
  const StackNode* as_stack() const noexcept { return std::get_if<StackNode>(&v); }
  DockAreaNode* as_dock() noexcept { return std::get_if<DockAreaNode>(&v); }
  const DockAreaNode* as_dock() const noexcept { return std::get_if<DockAreaNode>(&v); }

  // Every panel of the subtree, in tree order, appended to out (no cap).
  void collect_panels(std::vector<Panel>& out) const;
  std::optional<Panel> first_panel() const;
  StackEntry* find_stack_entry(Panel p);
  // Where the panel sits in the subtree, for putting it back later.
  std::optional<Location> place_of_panel(Panel p) const;
  // The same tree in canonical form: sizes dropped, same-axis split chains
  // rebuilt right-nested at Ratio 0.5.
  DockNode canonical() const;

  bool operator==(const DockNode&) const = default;
};

struct Monitor {
  std::optional<std::string> name;
  Rect rect;
  float scale = 1.0f;
  bool operator==(const Monitor&) const = default;
};

// One floating tree.
struct FloatingTree {
  std::uint64_t id = 0;
  DockNode root;
  Rect rect;
  std::optional<Rect> native;
  std::optional<Monitor> monitor;
  std::optional<std::array<float, 2>> monitor_size;
  bool minimized = false;
  bool operator==(const FloatingTree&) const = default;
};

// Where a panel sits in a layout.
struct PanelAddress {
  enum class Kind : std::uint8_t { RootNode, RootGroup, FloatingNode };
  Kind kind = Kind::RootNode;
  std::size_t tree = 0;  // FloatingNode
  NodePath path;
  std::size_t column = 0, group = 0;  // RootGroup
  bool operator==(const PanelAddress&) const = default;
};

enum class DetachScope : std::uint8_t { Group, Column, Window };

// Docking error codes; a byte result of 255 is success.
enum class DockError : std::uint8_t {
  LimitExceeded = 0,
  DuplicatePanel = 1,
  SourceMissing = 2,
  DestinationMissing = 3,
  ActiveOutOfBounds = 4,
  InvalidGeometry = 5,
  UnsupportedPlacement = 6,
  PanelRefuses = 7,
  NewerVersion = 8,
  // The same kinds under the names the drawing code uses.
  ActiveTabOutOfBounds = ActiveOutOfBounds,
  GeometryInvalid = InvalidGeometry,
  PlacementUnsupported = UnsupportedPlacement,
  PanelRefused = PanelRefuses,
};
using DockResult = std::uint8_t;
inline constexpr DockResult kDockOk = 255;
inline constexpr DockResult code(DockError e) noexcept { return static_cast<DockResult>(e); }
// The fixed message of a code; the text of an unknown code names its number.
std::string dock_error_text(DockResult code);
std::string dock_error_text(DockError e);

template <class T>
struct DockExpected {
  // A value or a docking error; thin enough to keep headers light.
  std::variant<T, DockError> v;
  DockExpected(T t) : v(std::move(t)) {}
  DockExpected(DockError e) : v(e) {}
  bool has_value() const noexcept { return v.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() { return std::get<0>(v); }
  const T& operator*() const { return std::get<0>(v); }
  T* operator->() { return &std::get<0>(v); }
  const T* operator->() const { return &std::get<0>(v); }
  DockError error() const { return std::get<1>(v); }
};

// ---------------------------------------------------------------------------
// Workspace and place records

struct ColumnLocation {
  Side side = Side::Start;
  float width = 240.0f;
  bool iconic = false;
  std::optional<float> iconic_width;
  bool operator==(const ColumnLocation&) const = default;
};

struct GroupLocation {
  bool minimized = false;
  std::optional<float> height;
  std::optional<float> flyout_width;
  std::optional<ColumnLocation> column;
  bool operator==(const GroupLocation&) const = default;
};

// How a panel goes in relative to an anchor. Only the fields of `kind`
// carry meaning; the others stay at their defaults.
struct Placement {
  enum class Kind : std::uint8_t { Tab, Split, SplitSized, Group, Column, Edge };
  Kind kind = Kind::Tab;
  std::optional<Panel> before;  // Tab
  Zone zone = Zone::Center;     // Split, SplitSized, Edge
  SplitSize size;               // SplitSized
  SplitSize outer;              // SplitSized
  bool below = false;           // Group
  std::optional<float> height;  // Group
  bool after = false;           // Column

  static Placement tab(std::optional<Panel> before = std::nullopt) {
    Placement p;
    p.before = before;
    return p;
  }
  static Placement split(Zone z) {
    Placement p;
    p.kind = Kind::Split;
    p.zone = z;
    return p;
  }
  static Placement split_sized(Zone z, SplitSize size, SplitSize outer) {
    Placement p;
    p.kind = Kind::SplitSized;
    p.zone = z;
    p.size = size;
    p.outer = outer;
    return p;
  }
  static Placement group(bool below, std::optional<float> height = std::nullopt) {
    Placement p;
    p.kind = Kind::Group;
    p.below = below;
    p.height = height;
    return p;
  }
  static Placement column(bool after) {
    Placement p;
    p.kind = Kind::Column;
    p.after = after;
    return p;
  }
  static Placement edge(Zone z) {
    Placement p;
    p.kind = Kind::Edge;
    p.zone = z;
    return p;
  }
  bool operator==(const Placement&) const = default;
};

struct Location {
  std::optional<Rect> floating;
  std::optional<Panel> anchor;
  Placement placement;
  std::optional<SplitSize> size;
  std::optional<std::pair<bool, std::optional<float>>> stack;
  std::vector<Panel> sibling;
  std::optional<GroupLocation> group;
  bool operator==(const Location&) const = default;
};

struct HiddenPanel {
  Panel panel = Panel::Graph;
  Location location;
  bool operator==(const HiddenPanel&) const = default;
};

struct PanelRules {
  bool movable = true;
  bool floatable = true;
  bool closable = true;
  bool accepts_tabs = true;
  bool accepts_split = true;
  bool operator==(const PanelRules&) const = default;
  // The same rules under a lock: movable, floatable and closable withdrawn.
  PanelRules locked() const { return {false, false, false, accepts_tabs, accepts_split}; }
};

// Pinned: refuses tabs, and either refuses both moving and closing or is
// under a lock.
bool is_pinned(const PanelRules& r, bool lock) noexcept;

using PanelPredicate = std::function<bool(Panel)>;

// ---------------------------------------------------------------------------
// Layout

struct Layout {
  std::optional<DockNode> root;
  std::vector<FloatingTree> floating;
  bool operator==(const Layout&) const = default;

  std::optional<PanelAddress> find_panel(Panel p) const;
  // Calls `visit` with each panel find_panel finds and the address it gives
  // (of a valid layout, where every panel is in one place): one walk of the
  // trees for all of them.
  void for_each_panel_address(const std::function<void(Panel, const PanelAddress&)>& visit) const;
  // Root tree first, then each floating tree; at most 4096 panels.
  std::vector<Panel> panels() const;
  bool contains_panel(Panel p) const;
  std::optional<std::size_t> index_in_node(const PanelAddress& a, Panel p) const;
  const Column* column_at(const NodePath& path, std::size_t column) const;
  Column* column_at(const NodePath& path, std::size_t column);
  const Group* group_at(const NodePath& path, std::size_t column, std::size_t group) const;
  Group* group_at(const NodePath& path, std::size_t column, std::size_t group);
  DockExpected<std::vector<Panel>> scope_panels(Panel p, DetachScope scope) const;
  std::optional<NodePath> find_dock_path(Side side) const;
  NodePath main_area_path(Zone zone, const PanelPredicate& main_area) const;
  std::optional<Panel> pick_panel(const std::vector<Panel>& excluded, bool prefer_pinned,
                                  const PanelPredicate& pinned) const;
  bool panels_share_node(Panel a, Panel b) const;
  Layout canonical() const;

  // Validation against the limits: 255 or the first error's code.
  DockResult validate() const;
};

bool layouts_equivalent(const Layout& a, const Layout& b);
// A tree's canonical form (`DockNode::canonical`): sizes dropped and
// same-axis split runs rebuilt right-leaning at 0.5. A layout's canonical
// form applies it to the root and every floating tree.
DockNode canonical_dock_tree(const DockNode& node);

// Node kinds walked without recursion.
std::vector<std::pair<const DockNode*, NodePath>> tree_leaves(const DockNode& root);
std::vector<Panel> dock_tree_panels(const DockNode& root);
// The visible panel of the tree's first leaf, which names the tree and its
// native window: the active tab of a tab group (none when `active` is out
// of range), the first entry of a stack; none for a dock.
std::optional<Panel> tree_lead_panel(const DockNode& root);
// The node at path (through splits only), or null.
const DockNode* node_at(const DockNode& root, const NodePath& path);
DockNode* node_at(DockNode& root, const NodePath& path);
// The depth of the split that bounds a node on the zone's side.
std::optional<std::size_t> nearest_split_on_side(const NodePath& path, const std::vector<const DockNode*>& ancestors,
                                                 std::size_t depth_limit, Zone zone, SplitAxis axis);

// The value rules shared by validation and the operations.
bool valid_rect(const Rect& r) noexcept;
bool non_negative_size(float v) noexcept;
bool positive_size(float v) noexcept;
bool acceptable_split_size(const SplitSize& s) noexcept;
bool valid_monitor(const struct Monitor& m) noexcept;
bool valid_monitor_size(const std::array<float, 2>& s) noexcept;

// ---------------------------------------------------------------------------
// Workspace

struct Workspace {
  std::uint32_t version = 2;
  Layout layout;
  std::vector<HiddenPanel> hidden;
  std::optional<Layout> saved;
  bool locked = false;
  bool operator==(const Workspace&) const = default;

  DockResult validate() const;
};

struct WorkspaceState {
  Workspace workspace;
  std::optional<Panel> focus_request;
  bool operator==(const WorkspaceState&) const = default;
};

}  // namespace vrell
