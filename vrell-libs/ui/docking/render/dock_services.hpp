#pragma once
// Small services of the dock's render entry and windows: the per-frame
// input snapshot, the focus-lost edge, locating the pointer among the main
// window and the native dock windows, the panel rectangles of a laid-out
// tree, drawn-path translation and the outline painter.
#include <cstdint>
#include <optional>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/ui/docking/render.hpp"

namespace vrell {

// What the dock needs of one window's input in a frame.
struct DockInputSnapshot {
  bool pointer_known = false;
  Point pointer;
  bool primary_released = false;
  bool focus_kept = true;
  bool escape_pressed = false;
  bool undock_modifier = false;  // Ctrl, Command or Mac-Command held
  bool primary_down = false;     // the primary button is held
  bool window_unfocused = false; // the window does not hold the OS focus
  bool pointer_gone = false;     // the pointer left the window this frame
};
DockInputSnapshot dock_input_snapshot(tk::Context& toolkit);

// True exactly in the frame in which the held focus recorded under `id` is
// lost; repeated calls in one frame answer alike.
bool focus_lost_edge(tk::Context& toolkit, tk::Id id, bool focused_now);
// Whether the window being drawn lost the OS focus in this frame.
bool window_focus_lost(tk::Context& toolkit);

// Where a pointer is: 0 the main window, 1 a native dock window, 2 no dock
// window, kNoPointer no pointer at all.
struct PointerWindow {
  static constexpr std::uint32_t kNoPointer = 0xFFFFFFFFu;
  std::uint32_t kind = kNoPointer;
  std::uint64_t window = 0;
  Point pos;
};
// The pointer state of one window.
struct WindowPointer {
  std::optional<Point> window_pos;   // the window's position on the screen
  std::optional<Point> pointer_pos;  // the pointer inside the window
  std::uint64_t viewport = 0;        // 0: the main window
  std::optional<std::uint64_t> skip;
};
struct WindowHit {
  bool main = false;
  std::uint64_t window = 0;
  Point pos;  // relative to the window's top-left corner
};
std::optional<WindowHit> hit_test_windows(const std::vector<std::pair<std::uint64_t, ScreenRect>>& windows,
                                          std::size_t in_front, const std::optional<ScreenRect>& main_window,
                                          std::optional<std::uint64_t> skip, Point screen_point);
PointerWindow locate_pointer_window(const DockRenderCtx& ctx, const WindowPointer& pointer,
                                    const std::pair<std::uint64_t, const ViewportRecord*>* current = nullptr);

// One leaf of a laid-out tree that holds a panel.
struct LeafPanelRect {
  ScreenRect rect;
  Panel first = Panel::Graph;
  float min_w = 0, min_h = 0;
  bool operator==(const LeafPanelRect&) const = default;
};
std::vector<LeafPanelRect> panel_rects_of_tree(const DockNode& tree, const ScreenRect& rect,
                                               const DockRenderCtx& ctx);

// Strokes the rectangle 2 points wide in `color`, filled with the colour
// at 15 percent when `fill` is set.
void paint_outline_rect(const tk::Painter& painter, const ScreenRect& rect, Color32 color, bool fill);

// The layout path of a node drawn at `drawn` in the tree being drawn.
NodePath layout_node_path(const DockRenderCtx& ctx, const NodePath& drawn);

}  // namespace vrell
