#include "gui/canvas/frame_hits.hpp"

namespace olv::gui {

const FrameHitArea* find_frame_hit(std::span<const FrameHitArea> areas, float x, float y) noexcept {
  auto inside = [&](const vrell::tk::Rect& r) { return r.min.x <= x && x <= r.max.x && r.min.y <= y && y <= r.max.y; };
  for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
    if (inside(it->rect) || inside(it->title)) return &*it;
  }
  return nullptr;
}

}  // namespace olv::gui
