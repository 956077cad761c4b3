#pragma once
// The collapsible section every property section is drawn in: a 20-point
// title row of the full width (palette entry 2, corner radius 3) with a
// caret at 6 points (U+E136 open, U+E13A closed; 10 points, entry 7) and
// the translated title at 20 points (10.5 points, entry 8). A click (or
// Enter/Space while it has the keyboard focus) toggles the open flag, kept
// in the toolkit's memory under the enclosing scope and `salt`; a section
// never toggled is open. The row is published as a button named by the
// translated title. The body follows directly below, unindented, only
// while open, in a scope that accepts close requests: when something in
// the body asks its enclosing scope to close, the section closes.
#include <string_view>
#include <utility>

#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

inline constexpr float kSectionTitleHeight = 20.f;

// A label at `size` points in `color`, wrapped at the available width,
// published as a Label.
vrell::tk::Response property_label(vrell::tk::Ui& ui, std::string_view text, float size, vrell::tk::Color32 color);

// Close requests. Scopes that accept them nest; `request_close_scope`
// asks the innermost one open in this frame to close (outside every such
// scope nothing happens). `close_request_scope` runs `body` in a new scope
// and tells whether something inside asked it to close.
void request_close_scope(vrell::tk::Context& ctx);
void begin_close_scope(vrell::tk::Context& ctx);
bool end_close_scope(vrell::tk::Context& ctx);
template <class F>
bool close_request_scope(vrell::tk::Context& ctx, F&& body) {
  begin_close_scope(ctx);
  std::forward<F>(body)();
  return end_close_scope(ctx);
}

// The title row; true while the section is open (after this frame's click).
bool property_section_header(vrell::tk::Ui& ui, std::string_view title, std::string_view salt);
// Closes the section `salt` of `ui`'s scope (and asks for a repaint).
void close_property_section(vrell::tk::Ui& ui, std::string_view salt);

// The section; true while it is open after this frame (a close request
// from the body closes it at once).
template <class F>
bool property_section(vrell::tk::Ui& ui, std::string_view title, std::string_view salt, F&& body) {
  if (!property_section_header(ui, title, salt)) return false;
  const bool closed = close_request_scope(
      ui.ctx(), [&] { ui.with_id(salt, [&](vrell::tk::Ui& inner) { inner.vertical(std::forward<F>(body)); }); });
  if (closed) close_property_section(ui, salt);
  return !closed;
}

}  // namespace olv::gui
