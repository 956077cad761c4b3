// A window of the SDL shell on an X display with the File menu and its
// submenu open (opened by scripted input): the read-back matches the
// project's golden picture within a small tolerance. Text is drawn with the
// fixed-advance stand-in so that the picture depends on the toolkit alone.
// Setting OLVENIC_UPDATE_GOLDENS=1 writes the golden instead.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/testing/central_ui.hpp"
#include "vrell-libs/toolkit/shell_sdl/tests/display/read_back.hpp"

namespace vrell::tk {
namespace {

namespace fs = std::filesystem;

// The test drives this app by frame number: ui records where the menu widgets are, and
// raw_input_hook aims later pointer events at those recorded places, so the script holds no fixed
// coordinates.
class MenuApp final : public App {
 public:
  // Goes up at the end of ui and so counts the finished calls. The script below picks its step by
  // this number.
  std::uint64_t frames = 0;
  // Empty until ui has laid the widget out; export_rect is set only when the content of the File
  // menu runs. The script checks them before it uses them.
  std::optional<Rect> file_rect, export_rect;
  std::vector<Event> pending;

  void raw_input_hook(Context&, RawInput& raw) override {
    // The scripted input, one step per frame, in window points.
    if (file_rect && frames == 3) raw.events.push_back(ev::PointerMoved{file_rect->center()});
    // Press and release come on separate counts, after the move at 3, so that the button sees a
    // hover, a press and a release in order.
    if (file_rect && frames == 4) raw.events.push_back(ev::PointerButton{file_rect->center(), PointerButton::Primary, true, {}});
    if (file_rect && frames == 5) raw.events.push_back(ev::PointerButton{file_rect->center(), PointerButton::Primary, false, {}});
    // Export gets a pointer move and no click, so its submenu has to open by hovering alone.
    if (export_rect && frames == 8) raw.events.push_back(ev::PointerMoved{export_rect->center()});
  }
  ReadBack shot;
  void ui(Context& ctx, Frame& frame) override {
    shot.on_frame(frame);
    Ui root = central_ui(ctx);
    menu_bar(root, [&](Ui& bar) {
      file_rect = menu_button(bar, "File", [&](Ui& m) {
        menu_item(m, "New graph", "Ctrl+N");
        menu_item(m, "Open...", "Ctrl+O");
        export_rect = submenu_button(m, "Export", [](Ui& s) {
          menu_item(s, "PNG");
          menu_item(s, "EXR");
        }).rect;
        menu_separator(m);
        MenuItem{"Snap to grid", "", true, true}.show(m);
        menu_item(m, "Exit", "", false);
      }).rect;
      menu_button(bar, "Edit", [](Ui& m) { menu_item(m, "Undo"); });
    });
    ++frames;
    // The script advances by frames, not by time, so each frame asks for the next one.
    ctx.request_repaint();
  }
  std::array<float, 4> clear_color() const override { return {0.1f, 0.1f, 0.12f, 1.f}; }
  // Keeps the latest accessibility tree, in which the test looks up the File button after the
  // frames have run.
  void frame_output(ViewportId, const FullOutput& out) override { access = out.access; }
  AccessTree access;
};

// Writes 8-bit RGB and drops the alpha. Returns false when the file cannot be opened or libpng
// reports an error.
bool write_png(const fs::path& path, const ImageData& img) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where the write struct and the file are
  // released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row, reused for the whole picture: three bytes a pixel, so pixel 2 fills bytes 6 to 8.
  std::vector<png_byte> row(static_cast<std::size_t>(img.width) * 3);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const Color32 c = img.pixels[static_cast<std::size_t>(y) * img.width + x];
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Uses libpng's simplified reader and gives nullopt if either the header or the pixels cannot be
// read.
std::optional<ImageData> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // The format has to be set between the two calls: PNG_IMAGE_SIZE computes the buffer size from
  // it, and the second call converts the pixels to it. An RGB golden comes back with full alpha.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
  return ImageData::from_unmultiplied_rgba(image.width, image.height, rgba);
}

TEST(MenuCapture, OpenMenuMatchesItsGolden) {
  const fs::path settings = fs::temp_directory_path() / ("vrell-menu-" + std::to_string(::getpid()) + ".ron");
  NativeOptions o;
  o.app_name = "Menus";
  o.viewport.title = "Menus";
  o.viewport.inner_size = Vec2{480.f, 320.f};
  o.viewport.position = Vec2{0.f, 0.f};
  o.settings_path = settings;
  o.persistence = false;
  o.vsync = false;
  MenuApp* app = nullptr;
  auto started = Shell::start(o, [&](CreationContext& cc) {
    cc.ctx.set_text_backend(std::make_shared<FixedAdvanceText>());
    auto a = std::make_unique<MenuApp>();
    // The unique_ptr is handed back to the shell; the raw pointer is how the test reaches the app
    // afterwards.
    app = a.get();
    return a;
  });
  ASSERT_TRUE(started.has_value()) << started.error();
  Shell& shell = **started;
  // The last scripted step is at count 8, so twelve frames play the whole script and leave a few
  // for the submenu to show.
  for (int i = 0; i < 12; ++i) shell.run_frame();
  app->shot.ask();
  // The picture may take several frames to arrive; the limit keeps the test from hanging if it
  // never does.
  for (int i = 0; i < 300 && !app->shot.image; ++i) shell.run_frame();
  // Taken before shut_down, as is the check on the File node, which points into the app's own
  // tree.
  const auto shot = app->shot.image;
  // The application saw the frame's output: the File menu is open.
  const AccessNode* file = app->access.find_by_label("File");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->expanded, true);
  shell.shut_down();
  fs::remove(settings);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 480u);
  ASSERT_EQ(shot->height, 320u);

  const fs::path golden = fs::path(OLVENIC_GOLDEN_DIR) / "menu_open.png";
  // The skip ends the test here, so a run that writes the golden is not reported as a pass against
  // it.
  if (const char* u = std::getenv("OLVENIC_UPDATE_GOLDENS"); u && std::string(u) == "1") {
    ASSERT_TRUE(write_png(golden, *shot));
    GTEST_SKIP() << "golden written: " << golden;
  }
  const auto want = read_png(golden);
  ASSERT_TRUE(want) << "cannot read " << golden;
  ASSERT_EQ(want->width, shot->width);
  ASSERT_EQ(want->height, shot->height);
  int bad = 0;
  for (std::size_t i = 0; i < shot->pixels.size(); ++i) {
    const Color32 a = shot->pixels[i], b = want->pixels[i];
    // The worst of the three channels decides: 20 against 23 is accepted, 20 against 24 counts as
    // bad. Up to 40 bad pixels of the 480 x 320 = 153600 are allowed.
    if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 3) ++bad;
  }
  EXPECT_LE(bad, 40) << "pixels off the golden";
  // Reached because the check above is an EXPECT, which does not end the test; it leaves the
  // picture to compare by eye.
  if (bad > 40) write_png(fs::temp_directory_path() / "menu_open.actual.png", *shot);
}

}  // namespace
}  // namespace vrell::tk
