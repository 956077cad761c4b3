#pragma once
// The selection rules the node canvases share (graph canvas, FX-map pattern
// editor, function graph editor): what a click with or without modifiers
// does to the selection, what a rubber-band drag selects, and how a press
// on a frame, comment or pin meets the node selection. The editors decide
// when to call them and what follows.
//
// Click rule (first match wins):
//   ctrl or command: an item outside the selection is appended; one inside
//     is removed (every equal entry), the rest keep their order; no item:
//     nothing changes.
//   shift: an item outside is appended; otherwise nothing changes.
//   none of shift, ctrl, command (alt alone counts as none): the item alone
//     becomes the selection, unless it is already selected (then the whole
//     selection stays); no item clears the selection.
//
// Marquee: without shift, ctrl and command the selection is cleared first.
// A drag rectangle of at most 3 x 3 points selects nothing; otherwise every
// item whose rectangle meets it (edges included) is appended, in item order,
// unless already selected. A marquee never removes ids.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

// Drag rectangles whose width and height are both at most this select
// nothing.
inline constexpr float kMarqueeThreshold = 3.0f;

// A node drawn on the canvas, in the editor's coordinates.
template <class Id>
struct MarqueeItem {
  Id id = 0;
  std::array<float, 4> rect{};  // min x, min y, max x, max y
};

// An annotation of a canvas: its kind tag (frame, comment or pin, as the
// editor numbers them) and its id text, compared byte for byte.
struct AnnotationKey {
  std::uint64_t kind = 0;
  std::string id;
  bool operator==(const AnnotationKey&) const = default;
};

// Ordered id selections without duplicates: 64-bit ids on the graph
// canvas, 32-bit ids in the FX-map and function editors.
template <class Id>
void update_id_selection(std::vector<Id>& selection, Id clicked, const vrell::tk::Modifiers& modifiers);
template <class Id>
void marquee_select(std::vector<Id>& selection, std::span<const MarqueeItem<Id>> items,
                    const vrell::tk::Modifiers& modifiers, vrell::tk::Vec2 start, vrell::tk::Vec2 end);

// The click rule on annotations; none is a click on empty canvas.
void update_keyed_selection(std::vector<AnnotationKey>& selection, const std::optional<AnnotationKey>& clicked,
                            const vrell::tk::Modifiers& modifiers);

// The annotation under a canvas point (the editor's hit test).
using AnnotationHit = std::function<std::optional<AnnotationKey>(vrell::tk::Vec2)>;

// A press or secondary click on an annotation, run while the canvas is
// interacted with; true when the pointer is over an annotation (whatever
// happened), false without a pointer position, with no annotation under it
// or while the canvas is not hovered.
//   - a primary press (and no secondary click) applies the click rule to
//     the annotation; without shift, ctrl and command the nodes are
//     deselected as well;
//   - a secondary click (alone, or with a primary press in the same frame)
//     keeps both selections when the annotation is already selected, and
//     otherwise makes it the only selected annotation and deselects the
//     nodes, so a right click keeps a multiple selection it lands on.
// The selection is made on the press, not on the release.
template <class Id>
bool press_annotation(std::vector<AnnotationKey>& keyed, std::vector<Id>& ids, const vrell::tk::Response& canvas,
                      const vrell::tk::Context& ctx, const AnnotationHit& hit);

}  // namespace olv::gui
