#pragma once
// The per-frame font step: the built-in fonts have no Arabic glyphs, so a
// system font is found and appended to both families the first time Arabic
// text is on screen (the interface in Arabic, or the Preferences window,
// whose language list shows the Arabic name). Once installed it stays.
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/text/fonts.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

struct FontState {
  FontState() = default;
  // Searches these files instead of the system's fixed list (tests).
  explicit FontState(std::vector<vrell::tk::text::FontCandidate> candidates) : installer(std::move(candidates)) {}

  vrell::tk::text::ArabicFontInstaller installer;
  // Where the step's log records go; none by default.
  vrell::tk::text::LogFn log;

  bool installed() const { return installer.installed(); }
};

// Whether the Arabic fallback is needed this frame.
bool arabic_font_wanted(std::string_view language, bool preferences_open) noexcept;

// The step on a font backend: while wanted and not installed, searches the
// candidates; none taken → the warning "no font found for Arabic text;
// system fonts may show boxes" and another search in the next frame.
// Otherwise no file is looked at.
void update_fonts(FontState& state, vrell::tk::text::FontText& backend, std::string_view language,
                  bool preferences_open);
// The same on the context's backend; a backend without font files (the
// fixed-advance one of the headless harness) has nothing to extend and is
// left alone.
void update_fonts(FontState& state, vrell::tk::Context& ctx, std::string_view language, bool preferences_open);

}  // namespace olv::gui
