// The gallery in a window of the SDL shell on an X display: a click and
// keys sent through the X server edit the name field, and the window's
// read-back shows the new text.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/lsan_suppressions.hpp"
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery.hpp"
#include "vrell-libs/toolkit/testing/central_ui.hpp"
#include "vrell-libs/toolkit/shell_sdl/tests/display/read_back.hpp"

namespace vrell::tk {
namespace {

namespace fs = std::filesystem;

class GalleryApp final : public App {
 public:
  GalleryState state;
  std::uint64_t frames = 0;
  bool focused = false;  // the window, as of the last frame
  ReadBack shot;
  void ui(Context& ctx, Frame& frame) override {
    focused = frame.info().focused;
    shot.on_frame(frame);
    Ui root = central_ui(ctx);
    show_gallery(root, state);
    ++frames;
  }
};

// Pixels of `rect` (in points, one pixel a point) that differ between two
// read-backs.
int changed_pixels(const ImageData& a, const ImageData& b, Rect rect) {
  int n = 0;
  const auto x0 = static_cast<std::uint32_t>(std::max(0.f, rect.min.x));
  const auto y0 = static_cast<std::uint32_t>(std::max(0.f, rect.min.y));
  const auto x1 = std::min(a.width, static_cast<std::uint32_t>(rect.max.x));
  const auto y1 = std::min(a.height, static_cast<std::uint32_t>(rect.max.y));
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
      n += a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b;
    }
  return n;
}

TEST(GalleryWindow, TypingIntoTheNameFieldShowsInTheReadBack) {
  const fs::path settings = fs::temp_directory_path() / ("vrell-gallery-" + std::to_string(::getpid()) + ".ron");
  NativeOptions o;
  o.app_name = "Gallery";
  o.viewport.title = "Gallery";
  o.viewport.inner_size = Vec2{640.f, 560.f};
  o.viewport.position = Vec2{0.f, 0.f};
  o.settings_path = settings;
  o.persistence = false;
  o.vsync = false;
  GalleryApp* app = nullptr;
  auto started = Shell::start(o, [&](CreationContext&) {
    auto a = std::make_unique<GalleryApp>();
    app = a.get();
    return a;
  });
  ASSERT_TRUE(started.has_value()) << started.error();
  Shell& shell = **started;
  auto frames_until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      shell.run_frame();
      if (done()) return true;
      SDL_Delay(10);
    }
    return false;
  };
  ASSERT_TRUE(frames_until([&] { return app->focused && app->frames > 3; }) || app->frames > 3);
  const Rect field = app->state.name_response.rect;
  ASSERT_GT(field.width(), 0.f);
  app->shot.ask();
  ASSERT_TRUE(frames_until([&] { return app->shot.image != nullptr; }));
  const auto before = app->shot.image;

  const Vec2 at = field.center();
  const std::string click = "xdotool mousemove " + std::to_string(static_cast<int>(at.x)) + " " +
                            std::to_string(static_cast<int>(at.y)) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  ASSERT_TRUE(frames_until([&] { return app->state.name_response.has_focus; }));
  ASSERT_EQ(std::system("xdotool type --delay 20 42"), 0);
  ASSERT_TRUE(frames_until([&] { return app->state.name == "Olvenic42"; })) << app->state.name;
  // A read-back of a frame after the change.
  app->shot.ask();
  ASSERT_TRUE(frames_until([&] { return app->shot.image != nullptr; }));
  const auto after = app->shot.image;
  // Two more characters (and the cursor moved past them) inside the field.
  EXPECT_GT(changed_pixels(*before, *after, field), 40);
  shell.shut_down();
  fs::remove(settings);
}

}  // namespace
}  // namespace vrell::tk
