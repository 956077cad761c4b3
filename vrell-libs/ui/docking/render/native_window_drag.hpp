#pragma once
// The record of a native window being moved by its title strip or by its
// only tab: at most one per dock, kept in the toolkit's memory under
// `window_drag_key` of the dock's id (a new move replaces it).
#include <cstdint>

#include "vrell-libs/toolkit/core/id.hpp"
#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell {

struct WindowDrag {
  std::uint64_t tree = 0;  // the floating tree being moved
  Point grab;              // the pointer in the window's own coordinates at the start
  Point target;            // where the window's inner top-left corner should be now
  Point start;             // the inner top-left corner at the start
  std::uint8_t origin = 0; // 0 the title strip, 1 a tab drag turned into a window move
  bool operator==(const WindowDrag&) const = default;
};
tk::Id window_drag_key(std::uint64_t dock_id);

}  // namespace vrell
