#pragma once
// Where a dragged panel, tab group, dock column or floating window lands:
// the drop target at the pointer (tab bars first, then the edge docking
// along the root's sides, then the zones of the window under the pointer,
// with sized splits where a plain split would squeeze a panel), the column
// drop zones, and the placement of a released source. Every check works on
// copies of the layout; the only effects are appended operations and
// `DockRenderCtx::float_point`.
//
// `resolve_drop_target` and `drop_preview_rect` (declared with the model's
// drop targets) are defined here: there is one resolver.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vrell-libs/ui/docking/render.hpp"
#include "vrell-libs/ui/docking/targets.hpp"

namespace vrell {

// ---------------------------------------------------------------------------
// Drop targets

// The move of a whole source to a target: MoveWindow for a floating window
// (kind 0), MoveGroup for a tab group (1), MoveColumn for a dock column (2),
// with the target's placement beside its reference panel.
DockOp source_move_op(std::uint8_t source_kind, Panel source_panel, const DropTarget& target);
// Whether the places that hold a dragged panel are passed over: for a
// floating window, and for a tab group that is a whole floating window.
bool source_skips_own_places(const DockRenderCtx& ctx, const DragSource& source);
// The insertion target of the topmost tab bar under the pointer (a group's
// tab bar, a stack entry's header). With `skip_own`, groups that hold one of
// the dragged panels are passed over. The first dragged panel leads.
std::optional<DropTarget> tab_drop_target(const DockRenderCtx& ctx, std::span<const Panel> dragged, bool skip_own,
                                          Point pointer);
// The edge docking of the root's sides as a target (Placement::edge beside
// the anchor, the strip as preview); none when it offers nothing.
std::optional<DropTarget> edge_drop_target(const DockRenderCtx& ctx, std::span<const Panel> dragged, bool skip_own,
                                           Point pointer);
// The target a window (a drawn group record) offers a dragged source by its
// zones; a squeezed edge drop becomes a sized split or a tab.
std::optional<DropTarget> window_drop_target(const DockRenderCtx& ctx, const DragSource& source,
                                             const DropRegion& window, Point pointer);
// A dragged panel's edge split beside the target's reference panel in a
// form that fits: as it is, as a split sized to the panel, or else as a tab
// of `window` when that holds the pointer (none otherwise). Any other
// target comes back as given.
std::optional<DropTarget> fitted_panel_split(const DockRenderCtx& ctx, const DropTarget& target, Panel dragged,
                                             const DropRegion* window, Point pointer);
// Every node of every visible tree with its rectangle.
std::vector<NodeRect> layout_node_rects(const DockRenderCtx& ctx, const Layout& layout);

// ---------------------------------------------------------------------------
// Placing a released source

// The target as given when it is marked unchanged, or when the source's move
// to it passes the rules and its trial; none otherwise.
std::optional<DropTarget> check_drop_target(const DockRenderCtx& ctx, std::uint8_t source_kind, Panel source_panel,
                                            const DropTarget& target);
// The topmost drawn window (group record) under the pointer; windows that
// hold a dragged panel are skipped when the source passes over its own
// places. Null when there is none.
const DropRegion* floating_window_at(const DockRenderCtx& ctx, const DragSource& source, Point pointer);
// A released group, column or window: into a column zone, onto the target
// under the pointer, or into a new floating window at the pointer (the last
// only with `floating_only`). Appends at most one operation. Nothing happens
// within 2 points of `source.grab_point`, the press position.
void drop_dragged_source(DockRenderCtx& ctx, const DragSource& source, bool floating_only, Point pointer);
// The one release path of a dragged source. `force_float` (the undock
// modifier) floats it. A floating window dragged by its title strip has
// already moved with the pointer and docks only when `docking_requested` or
// the style's `dock_on_release` is on, and may then go beside and into
// docked groups. Everything is placed by `drop_dragged_source`,
// floating-only when the pointer lies outside the screen rectangle; nothing
// lands in a blocked rectangle.
void queue_drop_on_release(DockRenderCtx& ctx, const DragSource& source, bool force_float, Point pointer,
                           bool docking_requested = false);

// A native dock window being moved (its move record and the frame's drag
// report) as a dragged floating window over the main window's dock area:
// the source and the pointer in the dock's points. None when the window may
// not dock (moved by its title strip while the style keeps floating windows
// floating), when the pointer lies outside the dock area, or when another
// native window in front of the main window covers it.
std::optional<std::pair<DragSource, Point>> native_window_over_dock(const DockRenderCtx& ctx, const WindowDrag& drag,
                                                                    const NativeDragReport& report);

// ---------------------------------------------------------------------------
// Column drops

struct ColumnDropResult {
  enum class Kind : std::uint8_t { None, Own, Op };
  Kind kind = Kind::None;
  ColumnDropZone zone;
  std::optional<DockOp> op;  // Kind::Op
  bool none() const { return kind == Kind::None; }
};
enum class ColumnOpCheck : std::uint8_t { Allowed, NoChange, Refused };

// Whether the pointer is on the tab strip of the topmost window under it
// (windows holding an excluded panel are passed over); false with zones
// everywhere.
bool pointer_on_tab_strip(const DockRenderCtx& ctx, std::span<const Panel> excluded, Point pointer);
// The column drop zone under the pointer: the registered zones and empty
// sides (smallest target kind wins, first of equals), else a group slot's
// edge alternative.
std::optional<ColumnDropZone> column_zone_at(const DockRenderCtx& ctx, std::span<const Panel> excluded,
                                             Point pointer);
// Whether the operation may be made and would change the layout.
ColumnOpCheck check_column_op(const DockRenderCtx& ctx, const DockOp& op);
// The column drop of a single dragged panel.
ColumnDropResult panel_column_drop(const DockRenderCtx& ctx, Panel dragged, Point pointer);
// The column drop of a dragged group, column or window.
ColumnDropResult source_column_drop(const DockRenderCtx& ctx, const DragSource& source, Point pointer);

}  // namespace vrell
