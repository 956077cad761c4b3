#pragma once
// Body drags: a drag that starts on a widget inside a panel's body belongs
// to the OS window it started in; the docking area records a snapshot of
// where its windows are, so that the input hook can send the pointer moves
// and the final release to the window under the pointer (in that window's
// coordinates) and a pointer-gone event to any window the pointer left.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/core/events.hpp"
#include "vrell-libs/ui/docking/render.hpp"

namespace vrell {

struct NativeDockInputState;

// Where the application's windows are, taken from the render context.
struct RoutingSnapshot {
  std::vector<std::pair<std::uint64_t, ScreenRect>> window_rects;  // window key, desktop rect; front to back
  std::vector<std::pair<std::uint64_t, std::uint64_t>> window_viewports;  // window key, viewport id
  std::uint64_t front_count = 0;  // leading window_rects in front of the main window
  std::optional<ScreenRect> main_rect;
};

struct NativeBodyDrag {
  std::uint8_t origin = 0;          // 0 the native viewport driver, 1 a native panel window
  std::uint64_t origin_window = 0;  // origin 1: the floating tree shown in that window
  std::vector<std::pair<std::uint64_t, ScreenRect>> window_rects;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> window_viewports;
  std::uint64_t front_count = 0;
  std::optional<ScreenRect> main_rect;
  std::uint64_t dock_id = 0;
  std::uint64_t source_viewport = 0;  // where the drag started
  std::uint64_t dragged_id = 0;       // the widget dragged at the start
  std::optional<std::uint64_t> target;
  bool ended = false;

  void set_snapshot(RoutingSnapshot s);
};

RoutingSnapshot take_routing_snapshot(const DockRenderCtx& ctx);
// Starts, keeps or cancels the docking area's body drag (once a frame from
// the native viewport driver, origin 0, and from each native panel window,
// origin 1 with its tree id).
void update_native_body_drag(DockRenderCtx& ctx, tk::Context& toolkit, std::uint8_t origin,
                             std::uint64_t origin_window);
// Ends the docking area's body drag: `remove` deletes the record, otherwise
// it stays as ended and the events it queued for other windows are
// withdrawn. Windows it was sending to get a pointer-gone event.
void end_native_body_drag(tk::Context& toolkit, std::uint64_t dock_id, bool remove);
// The pointer forwarding of one body drag for its source window's raw input
// (`origin`: the window's inner top-left corner on the desktop); the state
// is locked by the caller. Whether anything was queued for another window.
bool forward_body_drag_input(NativeBodyDrag& drag, std::vector<tk::Event>& events, Point origin,
                             NativeDockInputState& state);
}  // namespace vrell
