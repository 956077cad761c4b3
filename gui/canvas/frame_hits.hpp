#pragma once
// Hit search among a canvas's frames.
#include <array>
#include <cstdint>
#include <span>

namespace olv::gui {

struct FrameHitArea {
  std::array<float, 4> first{};   // min x, min y, max x, max y
  std::array<float, 4> second{};
  std::array<float, 4> third{};   // tested by the caller
  std::uint64_t id = 0;
};
// The topmost (last) area whose first or second rectangle holds the point,
// edges included.
const FrameHitArea* find_frame_hit(std::span<const FrameHitArea> areas, float x, float y) noexcept;

}  // namespace olv::gui
