#include "gui/canvas/frame_hits.hpp"

namespace olv::gui {

const FrameHitArea* find_frame_hit(std::span<const FrameHitArea> areas, float x, float y) noexcept {
  auto inside = [&](const std::array<float, 4>& r) { return r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3]; };
  for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
    if (inside(it->first) || inside(it->second)) return &*it;
  }
  return nullptr;
}

}  // namespace olv::gui
