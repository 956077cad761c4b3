#pragma once
// Which parts of a window must be painted again: the places where two
// frames' shape lists paint differently. A shell that keeps the window's
// last picture paints only those (the pointer moving over a view changes a
// readout and a highlight, not the whole window).
//
// Shapes are matched between the frames by content and clip; a shape of
// either frame without its twin in the other, and a twin that moved in the
// painting order relative to the others, damages the place it paints. Every
// pixel outside the damage is then painted by the same shapes in the same
// order in both frames, so keeping it is exact.
#include <span>
#include <vector>

#include "vrell-libs/toolkit/paint/shapes.hpp"

namespace vrell::tk {

struct Damage {
  // The whole window (a picture with nothing to keep).
  bool whole = false;
  // Rectangles in points, each within the screen, at most kMaxRects of
  // them; empty with `whole` false: nothing changed.
  std::vector<Rect> rects;

  static constexpr std::size_t kMaxRects = 8;
  bool is_empty() const { return !whole && rects.empty(); }
};

// Where a shape may change pixels, in points: its visual bounds (a text's
// glyph boxes too, which may reach past its galley) grown by the
// anti-aliasing fringe and a margin for rounding to pixels, within its clip.
// Nothing when the shape paints nothing visible.
Rect paint_bounds(const ClippedShape& shape, float pixels_per_point);

// The damage between the last painted frame and this one, both painted
// at `pixels_per_point` on a screen of `screen` (points). Shapes drawing a
// texture in `changed` damage their place in both frames. Rectangles that
// together cover most of the screen give the whole screen.
Damage frame_damage(const std::vector<ClippedShape>& before, const std::vector<ClippedShape>& now,
                    float pixels_per_point, Rect screen, std::span<const TextureId> changed = {});

// Appends the shapes of `shapes` that paint inside `damage` to `out`, in
// their order (all of them for a whole damage).
void shapes_within(const std::vector<ClippedShape>& shapes, const Damage& damage, float pixels_per_point,
                   std::vector<ClippedShape>& out);

}  // namespace vrell::tk
