#pragma once
// Checks of a docking operation before it is offered or queued, edge
// docking along the outer sides of the root tree, and the queueing of a
// drag's chosen operation. Every check works on copies of the layout.
#include <optional>
#include <span>

#include "vrell-libs/ui/docking/render.hpp"

namespace vrell {

// Whether the panels involved grant the operation (their rules with the
// lock applied), on the given copy of the layout: the model's rule gate.
bool dock_op_allowed(const DockRenderCtx& ctx, const Layout& layout, const DockOp& op);
// The drag code's name for the same gate.
inline bool check_op_rules(const DockRenderCtx& ctx, const Layout& layout, const DockOp& op) {
  return dock_op_allowed(ctx, layout, op);
}
// The layout the operation leaves when it applies to a copy and the result
// validates; none otherwise.
std::optional<Layout> dock_op_trial(const DockRenderCtx& ctx, const Layout& layout, const DockOp& op);
// Panels that grant none of movable, closable and accepts_tabs (under the
// lock) keep their place in edits of the layout.
bool panel_is_fixed(const DockRenderCtx& ctx, Panel p);

// A docking along one outer side of the root tree: the operation, the
// panel it docks beside, the zone of the side and the strip to preview.
struct DropCandidate {
  Zone zone = Zone::Top;
  ScreenRect preview;
  Panel anchor = Panel::Graph;
  DockOp op;
};
// The edge docking at the pointer, from the four node queries of the frame
// (top, bottom, left, right). The first dragged panel leads; several panels
// move as the lead panel's group. Over a floating window drawn this frame
// (other than the dragged one's own, with `skip_own_window`) there is none.
std::optional<DropCandidate> drop_candidate_at(const DockRenderCtx& ctx, std::span<const Panel> dragged,
                                               bool skip_own_window, Point pointer);
// Whether docking beside the anchor along the zone's side wraps exactly the
// queried node. An operation that cannot be tried counts as acceptable (the
// feasibility check refuses it afterwards).
bool edge_anchor_acceptable(const DockRenderCtx& ctx, Zone zone, std::span<const Panel> dragged,
                            const NodeRectQuery& query, Panel anchor);

// Queues the chosen operation of a drag, as given, when it passes the rules
// and applies to a copy of the layout (a ShowPanel of a panel not in the
// layout is tried as the placement it becomes), and marks the panel acted.
void queue_drag_result(DockRenderCtx& ctx, std::optional<DockOp> op, Panel panel);

}  // namespace vrell
