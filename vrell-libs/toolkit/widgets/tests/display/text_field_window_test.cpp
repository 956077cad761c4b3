// A text field in a window of the SDL shell on an X display: a double
// click through the X server selects the word under it, typing replaces
// it, and Ctrl+Z brings the text back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/testing/central_ui.hpp"

namespace vrell::tk {
namespace {

// Publishes what the test waits on: the edited text, the field's response, the last copied text
// and the point to double-click.
class FieldApp final : public App {
 public:
  std::string text = "alpha beta gamma";
  Vec2 beta_at;
  Response field;
  std::string copied;
  std::uint64_t frames = 0;
  bool focused = false;  // the window, as of the last frame
  void ui(Context& ctx, Frame& frame) override {
    focused = frame.info().focused;
    Ui root = central_ui(ctx);
    TextEdit e = TextEdit::singleline(text);
    e.id = Id::of("field");
    e.desired_width = 300.f;
    field = e.show(root).response;
    const FontId font = ctx.style().font(TextStyle::body());
    // The width of "alpha be" ends in the middle of "beta", so the click lands well inside the
    // word. This counts on the text starting 4 points inside the field.
    beta_at = {field.rect.min.x + 4.f + ctx.fonts().text_width("alpha be", font), field.rect.center().y};
    ++frames;
  }
  void frame_output(ViewportId, const FullOutput& out) override {
    // Frames that copy nothing must not erase an earlier copy, since the test looks only after a
    // frame has ended.
    if (!out.platform.copied_text.empty()) copied = out.platform.copied_text;
  }
};

TEST(TextFieldWindow, DoubleClickSelectsAWordAndCtrlZRestoresTheText) {
  NativeOptions o;
  o.app_name = "Field";
  o.viewport.title = "Field";
  o.viewport.inner_size = Vec2{400.f, 120.f};
  o.viewport.position = Vec2{0.f, 0.f};
  o.persistence = false;
  o.vsync = false;
  FieldApp* app = nullptr;
  auto started = Shell::start(o, [&](CreationContext&) {
    auto a = std::make_unique<FieldApp>();
    app = a.get();
    return a;
  });
  ASSERT_TRUE(started.has_value()) << started.error();
  Shell& shell = **started;
  // Runs up to 300 frames with 10 ms between them, about three seconds at least, so that events
  // from the X server have time to arrive. False means that the condition never held.
  auto frames_until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      shell.run_frame();
      if (done()) return true;
      SDL_Delay(10);
    }
    return false;
  };
  // Focus is waited for but not required: if it does not come, having drawn more than 3 frames is
  // enough.
  ASSERT_TRUE(frames_until([&] { return app->focused && app->frames > 3; }) || app->frames > 3);
  // The window is placed at 0,0, so its points serve as screen coordinates for xdotool. The two
  // clicks are 60 ms apart to count as a double click.
  const std::string dbl = "xdotool mousemove " + std::to_string(static_cast<int>(app->beta_at.x)) + " " +
                          std::to_string(static_cast<int>(app->beta_at.y)) + " click --repeat 2 --delay 60 1";
  ASSERT_EQ(std::system(dbl.c_str()), 0);
  ASSERT_TRUE(frames_until([&] { return app->field.has_focus; }));
  shell.run_frame();
  ASSERT_EQ(std::system("xdotool key ctrl+c"), 0);
  ASSERT_TRUE(frames_until([&] { return !app->copied.empty(); }));
  // Copying shows what was selected: exactly the word, without the spaces around it.
  EXPECT_EQ(app->copied, "beta");
  ASSERT_EQ(std::system("xdotool type --delay 20 X"), 0);
  // Only "beta" is replaced, so both spaces stay.
  ASSERT_TRUE(frames_until([&] { return app->text == "alpha X gamma"; })) << app->text;
  ASSERT_EQ(std::system("xdotool key ctrl+z"), 0);
  ASSERT_TRUE(frames_until([&] { return app->text == "alpha beta gamma"; })) << app->text;
  shell.shut_down();
}

}  // namespace
}  // namespace vrell::tk
