// The text sheet in a real window: the shell draws it with the GLES
// renderer from the font atlas the text backend uploads, and the window's
// read-back matches the golden of the CPU rendering.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/lsan_suppressions.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"
#include "vrell-libs/toolkit/text/tests/text_sheet.hpp"
#include "vrell-libs/toolkit/shell_sdl/tests/display/read_back.hpp"

namespace vrell::tk::text {
namespace text_display_test {

namespace fs = std::filesystem;

// Draws the sheet each frame and hands the frame to the read-back, so a picture asked for between
// frames can be delivered by a later one. The test polls both public fields from outside.
class SheetApp final : public App {
 public:
  int frames = 0;
  ReadBack shot;
  void ui(Context& ctx, Frame& frame) override {
    shot.on_frame(frame);
    sheet::draw(ctx);
    ++frames;
  }
  // Opaque black, so pixels the sheet leaves undrawn read as 0 in the comparison.
  std::array<float, 4> clear_color() const override { return {0.f, 0.f, 0.f, 1.f}; }
};

using sheet::Gray;
using sheet::read_pgm;

TEST(TextDisplay, SheetInAWindowMatchesTheGolden) {
  const auto want = read_pgm(std::string(OLVENIC_TEST_DATA) + "/text_sheet.pgm");
  ASSERT_TRUE(want);
  NativeOptions o;
  o.app_name = "vrell-text-display";
  o.viewport.title = "text sheet";
  o.viewport.inner_size = Vec2{sheet::kWidth, sheet::kHeight};
  o.viewport.position = Vec2{0.f, 0.f};
  o.persistence = false;
  o.vsync = false;
  // Borrowed pointer: ownership passes to the shell with the returned unique_ptr, so it is used
  // only while the shell lives and after its start is asserted.
  SheetApp* app = nullptr;
  auto shell = Shell::start(std::move(o), [&](CreationContext& cc) {
    auto fonts = std::make_shared<FontText>();
    ArabicFontInstaller({{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}}).update(*fonts, true, {});
    cc.ctx.set_text_backend(fonts);
    auto a = std::make_unique<SheetApp>();
    app = a.get();
    return a;
  });
  ASSERT_TRUE(shell) << shell.error();
  // Bounded, so a window that never draws fails the assertion below instead of hanging the test.
  for (int i = 0; i < 300 && app->frames < 3; ++i) {
    (*shell)->run_frame();
    SDL_Delay(5);
  }
  ASSERT_GE(app->frames, 3);
  app->shot.ask();
  for (int i = 0; i < 300 && !app->shot.image; ++i) (*shell)->run_frame();
  const auto got = app->shot.image;
  ASSERT_TRUE(got);
  // The window may be larger than the golden; only its top-left part is compared, each image
  // indexed by its own width.
  ASSERT_GE(got->width, want->width);
  ASSERT_GE(got->height, want->height);
  std::size_t bad = 0;
  Gray actual{want->width, want->height, {}};
  for (std::uint32_t y = 0; y < want->height; ++y)
    for (std::uint32_t x = 0; x < want->width; ++x) {
      // The red channel alone serves as the gray level.
      const std::uint8_t v = got->pixels[static_cast<std::size_t>(y) * got->width + x].r;
      actual.pixels.push_back(v);
      if (std::abs(v - want->pixels[static_cast<std::size_t>(y) * want->width + x]) > 24) ++bad;
    }
  // Up to half a percent of the pixels may differ by more than 24 levels: a 400 by 300 golden
  // would allow 600. The picture is written first because FAIL returns from the test.
  if (bad > actual.pixels.size() / 200) {
    std::ofstream out(::testing::TempDir() + "text_sheet_window.pgm", std::ios::binary);
    out << "P5\n" << actual.width << " " << actual.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(actual.pixels.data()), static_cast<std::streamsize>(actual.pixels.size()));
    FAIL() << bad << " pixels off the golden; the window's picture is in " << ::testing::TempDir();
  }
}

}  // namespace text_display_test
}  // namespace vrell::tk::text
