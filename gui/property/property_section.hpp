#pragma once
// The collapsible section every property section is drawn in: a 20-point
// title row of the full width (palette entry 2, corner radius 3) with a
// caret at 6 points (U+E136 open, U+E13A closed; 10 points, entry 7) and
// the translated title at 20 points (10.5 points, entry 8). A click (or
// Enter/Space while it has the keyboard focus) toggles the open flag, kept
// in the toolkit's memory under the enclosing scope and `salt`; a section
// never toggled is open. The row is published as a button named by the
// translated title. The body follows directly below, unindented, only
// while open.
#include <string_view>
#include <utility>

#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

inline constexpr float kSectionTitleHeight = 20.f;

// A label at `size` points in `color`, published as a Label.
vrell::tk::Response property_label(vrell::tk::Ui& ui, std::string_view text, float size, vrell::tk::Color32 color);

// The title row; true while the section is open (after this frame's click).
bool property_section_header(vrell::tk::Ui& ui, std::string_view title, std::string_view salt);

template <class F>
bool property_section(vrell::tk::Ui& ui, std::string_view title, std::string_view salt, F&& body) {
  const bool open = property_section_header(ui, title, salt);
  if (open) ui.with_id(salt, [&](vrell::tk::Ui& inner) { inner.vertical(std::forward<F>(body)); });
  return open;
}

}  // namespace olv::gui
