// The application's frame update and the interface language.
#include <gtest/gtest.h>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace app_language_test {

TEST(AppLanguage, EachFrameFollowsTheStoredLanguage) {
  UiState state;
  state.prefs.language = "ar";
  testing::AppHarness h(std::move(state));
  h.step();
  EXPECT_EQ(tr("Undo"), "\u062A\u0631\u0627\u062C\u0639");
  // A change (as the Preferences window makes) counts from the next frame.
  h.app().ui_state.prefs.language = "AR";
  EXPECT_TRUE(arabic_active());
  h.step();
  EXPECT_EQ(tr("Undo"), "Undo");
  // The headless harness draws with fixed advances: no font is installed.
  EXPECT_FALSE(h.app().font_state.installed());
  set_arabic_active(false);
}

}  // namespace app_language_test
}  // namespace olv::gui
