#pragma once
// Canvas annotations: frames, comments and navigation pins drawn on a graph,
// function or pattern canvas. Coordinates are canvas units, y downward.
#include <cstdint>
#include <string>
#include <vector>

#include "core/vector_types.hpp"

namespace olv {

struct Frame {
  std::uint64_t id = 0;
  std::string title;
  bool title_visible = true;
  std::string description;
  Float4 rect{};   // x, y of the top-left corner, width, height
  Float4 color{};  // linear red, green, blue and alpha

  bool operator==(const Frame&) const = default;
};

struct Comment {
  std::uint64_t id = 0;
  std::string text;
  Float2 pos{};  // top-left corner
  Float2 size{180.0f, 70.0f};

  bool operator==(const Comment&) const = default;
};

struct Pin {
  std::uint64_t id = 0;
  std::string name;
  Float2 pos{};

  bool operator==(const Pin&) const = default;
};

struct CanvasAnnotations {
  std::vector<Frame> frames;
  std::vector<Comment> comments;
  std::vector<Pin> pins;

  // True when there is no frame, comment or pin.
  bool empty() const noexcept { return frames.empty() && comments.empty() && pins.empty(); }

  bool operator==(const CanvasAnnotations&) const = default;
};

}  // namespace olv
