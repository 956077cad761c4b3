#pragma once
// The gradient editor: the gradient as a strip of 64 slices (sRGB, opaque)
// with a triangle under each key, in an area min(available width, 260)
// wide and 30 high; a position p is drawn at left + p·W.
//
// - A key is hit when its x lies closer than 7 points to the pointer's
//   (whatever the height; the earlier key on a tie).
// - A press on a key selects it; dragging moves the selected key to the
//   pointer (0..1), re-sorts by position and keeps it selected, however far
//   the pointer leaves the key in a frame. A drag begun off the keys moves
//   none.
// - A click on empty strip adds a key there with the gradient's colour,
//   midpoint 0.5, and selects it.
// - A secondary click on a key removes it, while two or more remain, and
//   selects the first.
// - Under the strip, the selected key's row: "Key at {pos:.2}" and a colour
//   swatch whose edits keep the key's alpha, position and midpoint.
// The new keys come back in the frame of the edit; the selected index
// lives in the toolkit's memory under `id`.
#include <optional>
#include <string_view>
#include <vector>

#include "core/curve.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

struct GradientEditorSelection {
  std::size_t index = 0;
  bool dragging = false;  // a drag that began on a key, until its release
};

inline constexpr float kGradientMaxWidth = 260.f;
inline constexpr float kGradientHeight = 30.f;
inline constexpr float kGradientStripHeight = 18.f;
inline constexpr float kGradientKeyHit = 7.f;

std::optional<std::vector<GradientKey>> gradient_editor(vrell::tk::Ui& ui, std::string_view id,
                                                        const std::vector<GradientKey>& keys);

// Sorted by position with a stable sort in the total order of floats.
void sort_gradient_keys(std::vector<GradientKey>& keys);

}  // namespace olv::gui
