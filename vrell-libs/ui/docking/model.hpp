#pragma once
// Changing layouts: tree edits, taken-out parts and their destinations, the
// 26 docking operations with their rule gate, remembered panel places, and
// the rule-gated operations on a workspace.
//
// Every change is made on a copy that takes the place of the original only
// when the result validates; the low-level edits (apply_op, attach, ...) may
// leave their argument half changed and are only run on copies.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vrell-libs/ui/docking/tree.hpp"

namespace vrell {

// A group, column or window taken out of a layout.
struct DetachedPart {
  std::optional<std::uint64_t> id;
  std::vector<Group> groups;
  std::optional<float> width;
  std::optional<float> iconic_width;
  std::optional<DockNode> root;
  std::optional<Rect> rect;
  std::optional<Rect> native;
  bool minimized = false;
  bool iconic = false;
};

// Where a part goes.
struct DockDestination {
  enum class Kind : std::uint8_t { Place, NewColumn, Float };
  Kind kind = Kind::Place;
  Placement placement;        // Place
  Panel anchor = Panel::Graph;  // Place
  Side side = Side::Start;    // NewColumn
  std::optional<Rect> rect;   // Float

  static DockDestination place(Placement p, Panel anchor) {
    DockDestination d;
    d.placement = p;
    d.anchor = anchor;
    return d;
  }
  static DockDestination new_column(Side s) {
    DockDestination d;
    d.kind = Kind::NewColumn;
    d.side = s;
    return d;
  }
  static DockDestination float_at(std::optional<Rect> r = std::nullopt) {
    DockDestination d;
    d.kind = Kind::Float;
    d.rect = r;
    return d;
  }
  bool operator==(const DockDestination&) const = default;
};

// ---------------------------------------------------------------------------
// Tree edits

bool split_at_path(DockNode& root, const NodePath& path, DockNode node, Zone zone);
bool split_sized(DockNode& root, const NodePath& path, DockNode node, Zone zone, SplitSize size, SplitSize outer);
bool insert_beside_panel(DockNode& root, const StackEntry& entry, Panel anchor, Placement::Kind kind,
                         std::optional<Panel> before);
// Takes the panel out of the node; returns what remains and the entry removed.
std::pair<std::optional<DockNode>, std::optional<StackEntry>> remove_panel(DockNode node, Panel p);
void single_tab_to_stack(DockNode& root, Panel p);
bool set_single_split_size(DockNode& root, Panel p, SplitSize size);
bool split_matching_set(DockNode& node, Panel p, const std::vector<Panel>& set, Zone zone, SplitSize size);
bool reveal_panel(DockNode& root, Panel p);

std::optional<DockNode> groups_to_split_chain(std::vector<Group> groups);
std::pair<std::vector<Panel>, std::uint64_t> flatten_groups(const std::vector<Group>& groups);
void splice_panels(std::vector<Panel>& list, std::uint64_t& active, std::size_t position,
                   const std::vector<Panel>& panels, std::uint64_t moved_active);

// Layout edits.
std::optional<DockNode> remove_node_at(Layout& l, bool in_floating, std::size_t tree, const NodePath& path);
DockResult insert_panels_at(Layout& l, const PanelAddress& a, std::optional<std::size_t> position,
                            const DetachedPart& part);
DockExpected<DetachedPart> take_out(Layout& l, Panel p, DetachScope scope);
DockResult attach(Layout& l, DetachedPart part, const DockDestination& dest, const PanelPredicate& main_area);

// ---------------------------------------------------------------------------
// Docking operations

enum class DockOpKind : std::uint8_t {
  MovePanel,
  FloatPanel,
  ClosePanel,
  ActivatePanel,
  ShowPanel,
  PlacePanel,
  SetFloatingRect,
  SetSplitSize,
  SetFloatingSplitSize,
  SetStackEntryOpen,
  SetStackEntryHeight,
  MoveGroup,
  MoveColumn,
  MoveWindow,
  CloseGroup,
  CloseWindow,
  CloseOthers,
  SetMinimized,
  SetColumnIconic,
  SetColumnWidth,
  SetPanelHeight,
  SetGroupFlyoutWidth,
  SetColumnIconicWidth,
  SetNativeRect,
  SetMonitor,
  MovePanelTo,
};

// One docking operation; only the fields of its kind carry meaning.
struct DockOp {
  DockOpKind kind = DockOpKind::ActivatePanel;
  Panel panel = Panel::Graph;
  Placement placement;              // MovePanel, PlacePanel
  Panel anchor = Panel::Graph;      // MovePanel, PlacePanel
  Rect rect;                        // FloatPanel, SetFloatingRect
  std::optional<Panel> beside;      // ShowPanel
  NodePath path;                    // SetSplitSize, SetFloatingSplitSize
  SplitSize size;                   // SetSplitSize, SetFloatingSplitSize
  bool flag = false;                // open, minimized, iconic
  std::optional<float> value;       // stack and panel heights, flyout and iconic widths
  float width = 0;                  // SetColumnWidth
  std::optional<Rect> native;       // SetNativeRect
  std::optional<Monitor> monitor;   // SetMonitor
  std::optional<std::array<float, 2>> monitor_size;  // SetMonitor
  DockDestination destination;      // MoveGroup, MoveColumn, MoveWindow, MovePanelTo

  static DockOp simple(DockOpKind k, Panel p) {
    DockOp o;
    o.kind = k;
    o.panel = p;
    return o;
  }
  static DockOp move_panel(Panel p, Placement pl, Panel anchor) {
    DockOp o = simple(DockOpKind::MovePanel, p);
    o.placement = pl;
    o.anchor = anchor;
    return o;
  }
  static DockOp place_panel(Panel p, Placement pl, Panel anchor) {
    DockOp o = move_panel(p, pl, anchor);
    o.kind = DockOpKind::PlacePanel;
    return o;
  }
  static DockOp float_panel(Panel p, Rect r) {
    DockOp o = simple(DockOpKind::FloatPanel, p);
    o.rect = r;
    return o;
  }
  static DockOp show_panel(Panel p, std::optional<Panel> beside = std::nullopt) {
    DockOp o = simple(DockOpKind::ShowPanel, p);
    o.beside = beside;
    return o;
  }
  static DockOp move_to(DockOpKind k, Panel p, DockDestination d) {
    DockOp o = simple(k, p);
    o.destination = std::move(d);
    return o;
  }
  static DockOp set_split_size(NodePath path, SplitSize s) {
    DockOp o;
    o.kind = DockOpKind::SetSplitSize;
    o.path = std::move(path);
    o.size = s;
    return o;
  }
  bool operator==(const DockOp&) const = default;
};

DockResult apply_op(Layout& l, const DockOp& op, const PanelPredicate& main_area);
DockExpected<std::vector<Panel>> try_apply_op(Layout& l, DockOp op);
DockExpected<std::vector<Panel>> detach_for_op(const Layout& l, DockOpKind kind, Panel p);
bool op_allowed_by_rules(Placement::Kind kind, Zone zone, const PanelRules& anchor, bool anchor_floats);
using RulesFn = std::function<PanelRules(Panel)>;
// The rule gate: 255 when permitted, 7 when refused, or the error of a
// scope the gate had to list.
DockResult gate_op(const DockOp& op, const RulesFn& rules, const Layout& l);
bool op_permitted(const DockOp& op, const RulesFn& rules, const Layout& l);

DockExpected<StackEntry> remove_panel(Layout& l, Panel p);
DockResult insert_relative(Layout& l, const StackEntry& entry, Panel anchor, const Placement& placement,
                           const PanelPredicate& main_area);
DockExpected<Column*> column_of_panel(Layout& l, Panel p);
FloatingTree new_floating_tree(DockNode root, Rect rect);

// A ShowPanel without beside for a panel not yet in a non-empty root tree,
// turned into a PlacePanel at a host panel; other operations unchanged.
DockExpected<DockOp> resolve_unplaced_show(const Layout& l, DockOp op, const PanelPredicate& accepts_tabs,
                                           const PanelPredicate& main_area);

PanelPredicate never_true();

// ---------------------------------------------------------------------------
// Remembered places

DockExpected<Location> location_of(const Layout& l, Panel p);
DockResult insert_at_location(Layout& l, Panel p, const Location& loc);
DetachedPart panel_unit(Panel p, const std::optional<GroupLocation>& group);
DockResult restore_hidden_panel(std::vector<HiddenPanel>& hidden, Layout& l, Panel p);

// ---------------------------------------------------------------------------
// Rule sources and gated application

struct RuleSource {
  enum class Kind : std::uint8_t { App, LockedApp, Open, Viewer };
  Kind kind = Kind::App;
  bool lock = false;
  RulesFn viewer;  // Viewer: the tab viewer's rules, lock not applied

  static RuleSource app() { return {Kind::App, false, {}}; }
  static RuleSource locked_app(bool locked) { return {Kind::LockedApp, locked, {}}; }
  static RuleSource open(bool locked) { return {Kind::Open, locked, {}}; }
  static RuleSource viewer_rules(RulesFn fn, bool lock) { return {Kind::Viewer, lock, std::move(fn)}; }

  PanelRules rules(Panel p) const;
  bool main_area(Panel p) const;
  RuleSource without_lock() const {
    RuleSource r = *this;
    r.lock = false;
    return r;
  }
};

DockExpected<std::vector<Panel>> apply_gated(Layout& l, DockOp op, const RuleSource& rules);
DockExpected<std::vector<Panel>> apply_workspace_op(Workspace& w, std::optional<DockOp> op, const RuleSource& rules);
std::vector<HiddenPanel> remember_places(const Layout& l, const std::vector<Panel>& panels);

// Visibility.
bool is_panel_shown(const Workspace& w, Panel p);
DockResult set_panel_shown(Workspace& w, Panel p, bool show);

}  // namespace vrell
