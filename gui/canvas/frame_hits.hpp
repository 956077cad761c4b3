#pragma once
// Hit search among a canvas's frames.
#include <cstdint>
#include <span>

#include "vrell-libs/toolkit/core/geometry.hpp"

namespace olv::gui {

// One frame drawn on a canvas, in screen units.
struct FrameHitArea {
  vrell::tk::Rect rect;
  vrell::tk::Rect title = vrell::tk::Rect::nothing();  // empty when the title is hidden
  vrell::tk::Rect handle;                              // the resize corner; tested by the caller
  std::uint64_t id = 0;
};
// The topmost (last) area whose rectangle or title holds the point, edges
// included.
const FrameHitArea* find_frame_hit(std::span<const FrameHitArea> areas, float x, float y) noexcept;

}  // namespace olv::gui
