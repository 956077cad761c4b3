#include <gtest/gtest.h>

#include "vrell-libs/toolkit/text/font_text.hpp"
#include "vrell-libs/toolkit/text/tests/font_text_probe.hpp"
#include "vrell-libs/toolkit/text/icons.hpp"

namespace vrell::tk::text {
namespace strong_font_test {

// The strong family draws Latin text with DejaVu Sans Bold, wider than the
// regular face, and falls back on the proportional family's fonts.
TEST(StrongFont, BoldFaceThenTheProportionalFallbacks) {
  FontText t;
  t.begin_frame(1.f);
  EXPECT_EQ(FontTextProbe::font_for(t, U'A', FontFamily::Strong), "text-bold");
  EXPECT_EQ(FontTextProbe::font_for(t, U'A', FontFamily::Proportional), "text");
  EXPECT_EQ(FontTextProbe::font_for(t, 0xE08A, FontFamily::Strong), "icons");
  const float regular = t.text_width("Strong words", {12.f, FontFamily::Proportional});
  const float bold = t.text_width("Strong words", {12.f, FontFamily::Strong});
  EXPECT_GT(bold, regular);
  // The Arabic fallback joins the strong family too.
  ArabicFontInstaller inst({{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}});
  inst.update(t, true, {});
  t.begin_frame(1.f);
  EXPECT_EQ(FontTextProbe::font_for(t, U'\u0628', FontFamily::Strong), std::string(kArabicFontName));
}

}  // namespace strong_font_test
}  // namespace vrell::tk::text
