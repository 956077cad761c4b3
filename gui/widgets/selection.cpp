/*
 * Applies clicks, marquees and annotation presses to ordered selections held by the caller. Single
 * clicks on ids and on annotation keys share `apply_click_rule`, so both react to the modifiers
 * alike. A marquee has its own rule: it can clear and add, but never toggles. `press_annotation`
 * works on two selections together, the keyed one and the id one, and empties the id one when an
 * annotation is selected without modifiers.
 */
#include "gui/widgets/selection.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace olv::gui {

namespace selection_rules {

// `apply_click_rule` tests this before shift, so ctrl with shift toggles.
bool toggles(const vrell::tk::Modifiers& m) { return m.ctrl || m.command; }
bool any_selection_modifier(const vrell::tk::Modifiers& m) { return m.shift || m.ctrl || m.command; }

// The click rule on any ordered selection; none is a click on nothing.
template <class T>
void apply_click_rule(std::vector<T>& selection, const T* clicked, const vrell::tk::Modifiers& m) {
  // With {4, 7} selected, a plain click on 7 keeps both, a plain click on 9 leaves {9}, shift on 9
  // gives {4, 7, 9} and ctrl on 7 leaves {4}. `clicked` must not point into `selection`, since
  // erasing moves elements while the value is still being compared.
  const bool selected = clicked != nullptr && std::ranges::find(selection, *clicked) != selection.end();
  if (toggles(m)) {
    if (clicked == nullptr) return;
    if (selected) std::erase(selection, *clicked);
    else selection.push_back(*clicked);
  } else if (m.shift) {
    if (clicked != nullptr && !selected) selection.push_back(*clicked);
  } else if (clicked == nullptr) {
    selection.clear();
  } else if (!selected) {
    selection.assign(1, *clicked);
  }
}

}  // namespace selection_rules

using selection_rules::any_selection_modifier;
using selection_rules::apply_click_rule;

template <class Id>
void update_id_selection(std::vector<Id>& selection, Id clicked, const vrell::tk::Modifiers& modifiers) {
  // The address of a parameter is never null, so this form cannot express a click on nothing.
  apply_click_rule(selection, &clicked, modifiers);
}

void update_keyed_selection(std::vector<AnnotationKey>& selection, const std::optional<AnnotationKey>& clicked,
                            const vrell::tk::Modifiers& modifiers) {
  apply_click_rule(selection, clicked ? &*clicked : nullptr, modifiers);
}

template <class Id>
void marquee_select(std::vector<Id>& selection, std::span<const MarqueeItem<Id>> items,
                    const vrell::tk::Modifiers& modifiers, vrell::tk::Vec2 start, vrell::tk::Vec2 end) {
  // Done before the size test, so even a marquee too small to count empties the selection when no
  // modifier is held.
  if (!any_selection_modifier(modifiers)) selection.clear();
  // fmin and fmax keep the other point's value when one is not a number.
  const float min_x = std::fmin(start.x, end.x), max_x = std::fmax(start.x, end.x);
  const float min_y = std::fmin(start.y, end.y), max_y = std::fmax(start.y, end.y);
  // Both sides must be within the threshold to be ignored; a long, thin marquee still selects.
  if (max_x - min_x <= kMarqueeThreshold && max_y - min_y <= kMarqueeThreshold) return;
  std::vector<Id> touched;
  for (const MarqueeItem<Id>& item : items) {
    const auto& r = item.rect;
    // `r` is left, top, right, bottom. Touching edges count: a marquee ending at x 20 takes an
    // item starting at 20.
    if (r[1] <= max_y && r[0] <= max_x && min_x <= r[2] && min_y <= r[3]) touched.push_back(item.id);
  }
  if (touched.empty()) return;
  // Sorted copies instead of a search per id: a marquee over thousands of
  // nodes with thousands already selected stays O(n log n).
  std::vector<Id> present(selection);
  std::ranges::sort(present);
  // Pairs sort by id, then by position, so the first touch leads each run of equal ids. With 4
  // selected and {9, 4, 9} touched, the order is (4,1), (9,0), (9,2), and only position 0 is
  // marked.
  std::vector<std::pair<Id, std::size_t>> by_id;
  by_id.reserve(touched.size());
  for (std::size_t i = 0; i < touched.size(); ++i) by_id.emplace_back(touched[i], i);
  std::ranges::sort(by_id);
  std::vector<bool> appended(touched.size(), false);
  for (std::size_t k = 0; k < by_id.size(); ++k) {
    // The first touch of each id, unless it is selected already.
    if (k > 0 && by_id[k].first == by_id[k - 1].first) continue;
    appended[by_id[k].second] = !std::ranges::binary_search(present, by_id[k].first);
  }
  // Walks the touched list again so that new ids are appended in item order, not in sorted order.
  for (std::size_t i = 0; i < touched.size(); ++i)
    if (appended[i]) selection.push_back(touched[i]);
}

// Returns true whenever the pointer is over an annotation on the hovered canvas, even without a
// press; the selections change only on a secondary click or a primary press.
template <class Id>
bool press_annotation(std::vector<AnnotationKey>& keyed, std::vector<Id>& ids, const vrell::tk::Response& canvas,
                      const vrell::tk::Context& ctx, const AnnotationHit& hit) {
  const vrell::tk::PointerState& pointer = ctx.input().pointer();
  const std::optional<vrell::tk::Vec2> pos = pointer.interact_pos();
  if (!pos) return false;
  const std::optional<AnnotationKey> under = hit ? hit(*pos) : std::nullopt;
  if (!under || !canvas.hovered) return false;
  const bool pressed = pointer.button_pressed(vrell::tk::PointerButton::Primary);
  const bool secondary = canvas.secondary_clicked();
  // (No touch input reaches the toolkit, so a long touch never asks for
  // the context selection.)
  if (secondary) {
    // A secondary click on an annotation already selected keeps both selections whole; on another
    // one it selects that one alone.
    if (std::ranges::find(keyed, *under) == keyed.end()) {
      keyed.assign(1, *under);
      ids.clear();
    }
    return true;
  }
  if (pressed) {
    const vrell::tk::Modifiers modifiers = ctx.input().modifiers();
    update_keyed_selection(keyed, under, modifiers);
    // With a modifier held the ids stay, so annotations and ids can be selected together.
    if (!any_selection_modifier(modifiers)) ids.clear();
  }
  return true;
}

// The template bodies live in this source file, so an id type other than these two needs its own
// instantiations here to link from elsewhere.
template void update_id_selection<std::uint64_t>(std::vector<std::uint64_t>&, std::uint64_t,
                                                 const vrell::tk::Modifiers&);
template void update_id_selection<std::uint32_t>(std::vector<std::uint32_t>&, std::uint32_t,
                                                 const vrell::tk::Modifiers&);
template void marquee_select<std::uint64_t>(std::vector<std::uint64_t>&, std::span<const MarqueeItem<std::uint64_t>>,
                                            const vrell::tk::Modifiers&, vrell::tk::Vec2, vrell::tk::Vec2);
template void marquee_select<std::uint32_t>(std::vector<std::uint32_t>&, std::span<const MarqueeItem<std::uint32_t>>,
                                            const vrell::tk::Modifiers&, vrell::tk::Vec2, vrell::tk::Vec2);
template bool press_annotation<std::uint64_t>(std::vector<AnnotationKey>&, std::vector<std::uint64_t>&,
                                              const vrell::tk::Response&, const vrell::tk::Context&,
                                              const AnnotationHit&);
template bool press_annotation<std::uint32_t>(std::vector<AnnotationKey>&, std::vector<std::uint32_t>&,
                                              const vrell::tk::Response&, const vrell::tk::Context&,
                                              const AnnotationHit&);

}  // namespace olv::gui
