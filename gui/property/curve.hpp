#pragma once
// The tone-curve editor: a grid, the curve as the document evaluates it
// and its points, in an area min(available width, 240) wide and 0.75 of
// that high. A curve point (x, y) is drawn at (left + x·W, bottom − y·H).
//
// - Dragging a point (hit: the nearest drawn point closer than 10 points,
//   the earlier on a tie) moves it to the pointer, clamped to 0..1; the
//   first and last points keep their x. Its handles move with it. The list
//   is then sorted by x (stable).
// - A primary double click appends a point on the curve at the pointer's
//   x (y = the curve there, no handles) and sorts.
// - A secondary click on a point other than the first or last removes it.
// The new list comes back in the frame of the edit; the drag state lives in
// the toolkit's memory under `id`.
#include <optional>
#include <string_view>
#include <vector>

#include "core/curve.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

struct CurveEditorDrag {
  bool dragging = false;
  std::size_t index = 0;               // under the press
  std::optional<CurvePoint> sent{};    // the dragged point as last sent
};

inline constexpr float kCurveMaxWidth = 240.f;
inline constexpr float kCurvePointHit = 10.f;

std::optional<std::vector<CurvePoint>> curve_editor(vrell::tk::Ui& ui, std::string_view id,
                                                    const std::vector<CurvePoint>& points);

// Sorted by x with a stable sort in the total order of floats.
void sort_curve_points(std::vector<CurvePoint>& points);

}  // namespace olv::gui
