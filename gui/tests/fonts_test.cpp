/*
 * Checks when an Arabic fallback font joins a text backend and what is logged about it. Each test
 * gives a FontState its candidate files, calls update_fonts once per simulated frame, and then
 * compares the installed flag, the families of the FontText and the recorded log lines. Two tests
 * pass a FontText directly; the last goes through a Context, whose backend decides whether there
 * is anything to extend.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/i18n/fonts.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"

namespace olv::gui {
namespace fonts_test {

namespace fs = std::filesystem;
namespace text = vrell::tk::text;

// Has to exist on the machine: no test skips without it, and the retry test copies it.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMissing = "no font found for Arabic text; system fonts may show boxes";

// The process id keeps parallel runs apart, and a directory left behind under the same name is
// emptied first. The caller removes it.
fs::path scratch(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("olv-fonts-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

struct Recorded {
  std::vector<std::string> lines;
  void attach(FontState& s) {
    // The callback holds a pointer to this object, so the Recorded must stay in place for as long
    // as the state can log.
    s.log = [this](text::LogLevel l, std::string_view t) {
      lines.push_back((l == text::LogLevel::Warning ? "warning: " : "info: ") + std::string(t));
    };
  }
};

bool arabic_in_families(const text::FontText& t) {
  const auto& d = t.definitions();
  // The fallback must come last, behind the family's other fonts. The empty checks guard back().
  return !d.proportional.empty() && d.proportional.back() == text::kArabicFontName && !d.monospace.empty() &&
         d.monospace.back() == text::kArabicFontName;
}

TEST(FontStep, InstallsOnlyWhenArabicIsOnScreen) {
  struct Case {
    const char* language;
    bool preferences_open;
    bool installed;
  };
  // The "AR" row pins that the language code is compared with its case.
  const Case cases[] = {
      {"en", false, false},
      {"AR", false, false},
      {"ar", false, true},
      {"en", true, true},  // the language list shows the Arabic name
  };
  for (const Case& c : cases) {
    FontState state({{kDejaVu, 0}});
    Recorded log;
    log.attach(state);
    text::FontText fonts(text::FontDefinitions{});
    update_fonts(state, fonts, c.language, c.preferences_open);
    EXPECT_EQ(state.installed(), c.installed) << c.language << ' ' << c.preferences_open;
    EXPECT_EQ(arabic_in_families(fonts), c.installed) << c.language;
    // Not wanted: no file looked at, nothing logged.
    const std::vector<std::string> expected =
        c.installed ? std::vector<std::string>{"info: UI font fallback for Arabic: " + kDejaVu}
                    : std::vector<std::string>{};
    EXPECT_EQ(log.lines, expected) << c.language;
  }
}

TEST(FontStep, NoFontWarnsAndSearchesAgainNextFrame) {
  const fs::path dir = scratch("retry");
  const fs::path late = dir / "late.ttf";
  FontState state({{late.string(), 0}});
  Recorded log;
  log.attach(state);
  text::FontText fonts(text::FontDefinitions{});

  // A failed search is not remembered: two wanted frames give two warnings.
  update_fonts(state, fonts, "ar", false);
  update_fonts(state, fonts, "ar", false);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"warning: " + kMissing, "warning: " + kMissing}));
  EXPECT_FALSE(state.installed());
  EXPECT_FALSE(arabic_in_families(fonts));

  // Back in English nothing is searched; the file that appears is found
  // in the next Arabic frame, and then the step stays quiet.
  update_fonts(state, fonts, "en", false);
  EXPECT_EQ(log.lines.size(), 2u);
  fs::copy_file(kDejaVu, late);
  update_fonts(state, fonts, "ar", false);
  // Once installed, neither another wanted frame nor a return to English logs again or takes the
  // font out.
  update_fonts(state, fonts, "ar", true);
  update_fonts(state, fonts, "en", false);
  EXPECT_TRUE(state.installed());
  EXPECT_TRUE(arabic_in_families(fonts));
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[2], "info: UI font fallback for Arabic: " + late.string());
  fs::remove_all(dir);
}

TEST(FontStep, OnTheContextsBackend) {
  // A context drawing with font files gets the fallback.
  {
    vrell::tk::Context ctx;
    auto fonts = std::make_shared<text::FontText>();
    ctx.set_text_backend(fonts);
    FontState state({{kDejaVu, 0}});
    update_fonts(state, ctx, "ar", false);
    EXPECT_TRUE(state.installed());
    EXPECT_TRUE(arabic_in_families(*fonts));
  }
  // The fixed-advance backend has nothing to extend: no file, no record.
  {
    vrell::tk::Context ctx;
    // The candidate file is the one that installs above, so here only the backend can prevent it.
    FontState state({{kDejaVu, 0}});
    Recorded log;
    log.attach(state);
    update_fonts(state, ctx, "ar", true);
    EXPECT_FALSE(state.installed());
    EXPECT_TRUE(log.lines.empty());
  }
}

}  // namespace fonts_test
}  // namespace olv::gui
