/*
 * Has an Arabic-capable font installed when Arabic text is about to be shown, and costs almost
 * nothing in other frames. The context overload finds the font backend and hands it to the other
 * one, which runs the installer kept in the caller's FontState.
 */
#include "gui/i18n/fonts.hpp"

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"

namespace olv::gui {

bool arabic_font_wanted(std::string_view language, bool preferences_open) noexcept {
  return language == "ar" || preferences_open;
}

void update_fonts(FontState& state, vrell::tk::text::FontText& backend, std::string_view language,
                  bool preferences_open) {
  // Two comparisons a frame once installed, or while English is shown.
  if (state.installer.installed() || !arabic_font_wanted(language, preferences_open)) return;
  state.installer.update(backend, true, state.log);
}

void update_fonts(FontState& state, vrell::tk::Context& ctx, std::string_view language, bool preferences_open) {
  // Tested here as well, so the dynamic_cast runs only in frames that still need the font.
  if (state.installer.installed() || !arabic_font_wanted(language, preferences_open)) return;
  if (auto* fonts = dynamic_cast<vrell::tk::text::FontText*>(&ctx.fonts())) update_fonts(state, *fonts, language, preferences_open);
}

}  // namespace olv::gui
