#pragma once
// A flat, readable record of painted shapes: what tests and inspection tools
// look at (kind, rectangle, colours, text and position) without knowing the
// shape variants.
#include <string>
#include <vector>

#include "vrell-libs/toolkit/paint/shapes.hpp"

namespace vrell::tk {

enum class PaintKind : std::uint8_t { Rect, Image, Shadow, Circle, Line, Path, Bezier, Text, Mesh };

struct PaintRecord {
  PaintKind kind = PaintKind::Rect;
  // The rectangle (rects, images, shadows, text) or the bounds of the shape.
  Rect rect;
  Color32 fill;
  Stroke stroke;
  CornerRadius radius;
  // Text shapes: the text and its colour (in `fill`).
  std::string text;
  Rect clip;
};

PaintRecord record_of(const ClippedShape& shape);
std::vector<PaintRecord> record_shapes(const std::vector<ClippedShape>& shapes);

}  // namespace vrell::tk
