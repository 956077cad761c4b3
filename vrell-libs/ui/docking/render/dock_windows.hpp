#pragma once
// Floating dock windows inside the main window: their rectangles, the
// drawing of their trees, their resize handles and the iconic flyout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"

namespace vrell {

// ---------------------------------------------------------------------------
// Rectangles

// The rectangle fitted into usable bounds: its size at least 1 x 1 and at
// most the bounds' size, moved inside them. Unusable bounds leave it as is.
ScreenRect fit_rect_into(const ScreenRect& rect, const ScreenRect& bounds);
// All four values finite and at most 1,000,000 in size, width and height
// above 0.
bool floating_rect_valid(const Rect& rect);
// The height of the title strip above a floating tree's content: the drag
// bar height, plus 4 when the tree may be dragged.
float floating_header_height(const DockRenderCtx& ctx, const FloatingTree& tree);
// The outer rectangle of a floating tree within its size limits, fitted
// into the float bounds.
ScreenRect floating_outer_rect(const DockRenderCtx& ctx, const FloatingTree& tree);
// Its content rectangle (below the title strip).
ScreenRect floating_tree_rect(const DockRenderCtx& ctx, const FloatingTree& tree);
// The window of a panel torn off a tab bar under the pointer.
ScreenRect torn_off_window_rect(const DockRenderCtx& ctx, const PanelDrag& drag, Point pointer);
// A window being dragged: `size`, with the grab point under the pointer.
ScreenRect dragged_window_rect(const DockRenderCtx& ctx, const WindowPointer& pointer, std::array<float, 2> size,
                               Point grab);

// ---------------------------------------------------------------------------
// Floating trees

// Draws the tree's content below its title strip (a minimized tab group:
// its tab bar only; a minimized split: nothing) and records it in
// `DockRenderCtx::drawn_trees`.
void draw_floating_tree(DockRenderCtx& ctx, tk::Ui& ui, const FloatingTree& tree, const ScreenRect& content,
                        const ScreenRect& outer);

// ---------------------------------------------------------------------------
// Resize handles

struct ResizeFrame {
  std::array<float, 2> min_size{};
  std::array<float, 2> max_size{};
  std::string label;
  tk::Id base_id;
  bool left_edge = true, right_edge = true, top_edge = true, bottom_edge = true;
  bool resize_x = true, resize_y = true;
  bool has_drag_bar = false;
};
struct ResizeStart {
  ScreenRect rect;
  std::array<float, 2> grab_offset{};
  std::array<float, 2> direction{};
};
struct ResizeHandlesResult {
  std::optional<tk::Id> started;
  bool changed = false;
  ScreenRect rect;
  std::vector<tk::Response> responses;
};
struct ResizeLimits {
  std::array<float, 2> min{}, max{};
};
// The eight handle names, in the order they are placed.
extern const std::array<const char*, 8> kResizeHandleNames;
ResizeHandlesResult show_resize_handles(tk::Ui& ui, const ResizeFrame& frame, const ScreenRect& window,
                                        const ScreenRect& bounds, Color32 accent);
std::optional<ScreenRect> resized_rect(const ResizeStart& start, const ScreenRect& bounds, const ResizeLimits& limits,
                                       Point pointer);
bool rect_contains_rect(const ScreenRect& outer, const ScreenRect& inner);
// Fills the rectangle with the colour at 8 percent and outlines it 2
// points wide inside in the full colour.
void paint_marked_rect(const tk::Painter& painter, const ScreenRect& rect, Color32 color);

// ---------------------------------------------------------------------------
// Windows in the main window

// The flyout's height and rectangle for a request.
float flyout_height(const DockRenderCtx& ctx, const IconicFlyoutRequest& request, Panel panel);
ScreenRect flyout_rect_of(const DockRenderCtx& ctx, const IconicFlyoutRequest& request);
// The flyout of `DockRenderCtx::flyout_request`, when there is one.
void draw_iconic_flyout(DockRenderCtx& ctx, tk::Ui& parent);
// Every floating tree as a window of its own layer in the main window: a title strip (drag moves, double click minimizes, the cross
// closes), the tree, and resize handles.
void draw_floating_windows(DockRenderCtx& ctx, tk::Ui& parent);

}  // namespace vrell
