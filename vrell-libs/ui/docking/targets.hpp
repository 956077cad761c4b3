#pragma once
// Drop targets: where a dragged panel, group, column or window would land
// at the pointer, which zone markers are live, and the operation a drag
// ends in. Only copies of the layout are ever changed here.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vrell-libs/ui/docking/render.hpp"

namespace vrell {

struct DropZoneSettings {
  bool relative = true;
  float threshold = 0.33333334f;
  float edge_thickness = 4.0f;
  std::array<bool, 4> edge_mask{true, true, true, true};
};
DropZoneSettings drop_zone_settings(const DockStyle& style);

struct DropTarget {
  std::optional<ScreenRect> marker;
  Placement location;  // Tab, Split or SplitSized next to target_panel
  ScreenRect preview;
  bool no_op = false;
  Panel target_panel = Panel::Graph;
};

std::optional<DropTarget> drop_target_at(std::span<const DropRegion> regions, Panel dragged,
                                         const DropZoneSettings& settings, const std::array<bool, 4>& edge_mask,
                                         Point pointer);
void insert_panel_ref(std::vector<Panel>& list, std::size_t index, Panel p);
void mark_drop_no_op(DropTarget& target, const DockRenderCtx& ctx, Panel dragged);
void mark_source_drop_no_op(DropTarget& target, const DockRenderCtx& ctx, std::uint8_t source_kind, Panel dragged);

struct OverlayEnv {
  Panel dragged = Panel::Graph;
  const DockRenderCtx* ctx = nullptr;
  const DropRegion* region = nullptr;
  bool region_has_dragged = false;
};
bool drop_preview_rect_overlay(const OverlayEnv& env, Zone zone, Point point);

struct LiveZone {
  Zone zone;
  std::array<Point, 4> corners;
};
// The live markers among Left, Right, Top, Bottom, Center of the region.
std::vector<LiveZone> live_zone_markers(const OverlayEnv& env);
std::vector<LiveZone> live_zone_markers_for_source(const DockRenderCtx& ctx, const DragSource& source,
                                                   const DropRegion& region);

// Targets over a viewport's whole region list.
std::optional<DropTarget> drop_preview_rect(const DockRenderCtx& ctx, Panel dragged, Point pointer);
std::optional<DropTarget> source_drop_preview(const DockRenderCtx& ctx, const DragSource& source,
                                              const DropRegion& region, Point pointer);
std::optional<DropTarget> resolve_drop_target(const DockRenderCtx& ctx, const DragSource& source, Point pointer);

// The operation a drag ends in within one viewport. `found` is false when
// the context has no record of the viewport.
struct ViewportDrop {
  bool found = false;
  std::optional<DockOp> op;
};
ViewportDrop drop_op_in_viewport(DockRenderCtx& ctx, std::uint64_t viewport, const DragSource& source, Point pointer);
ViewportDrop panel_drop_op_in_viewport(DockRenderCtx& ctx, std::uint64_t viewport, Panel dragged, Point drag_start,
                                       Point pointer);

}  // namespace vrell
