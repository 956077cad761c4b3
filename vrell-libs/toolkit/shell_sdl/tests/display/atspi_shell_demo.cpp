// The accessibility check's program through the real shell: a main window
// "Olvenic" with a push button, a slider, a text field and labels showing
// what reached the frame, and a second OS window "Notes" with a multi-line
// field. The loop sleeps until something happens, as the shell's own loop
// does, so every answer to the check proves that bus requests wake it.
// Prints "ready" after the first frame when the windows are published,
// and "name ..." from the frame that sees the field's text change; that
// frame then takes a while, so that a request sent on seeing the line
// arrives while it still runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/lsan_suppressions.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/testing/central_ui.hpp"

namespace atspi_shell_demo {

using namespace vrell::tk;

class DemoApp final : public App {
 public:
  void ui(Context& ctx, Frame& frame) override {
    Ui ui = central_ui(ctx);
    if (button(ui, "Press me").primary_clicked()) {
      ++clicks_;
      std::printf("clicked %d\n", clicks_);
      std::fflush(stdout);
    }
    label(ui, "Clicks: " + std::to_string(clicks_));
    Slider slider;
    slider.value = &level_;
    slider.text = "Level";
    slider.decimals = 2;
    slider.show(ui);
    label(ui, "Level: " + format_number(level_, 2));
    TextEdit field = TextEdit::singleline(name_);
    field.label = "Name";
    field.show(ui);
    label(ui, "Name: " + name_);
    if (name_ != printed_name_) {
      printed_name_ = name_;
      std::printf("name %s\n", name_.c_str());
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    ViewportBuilder b;
    b.title = "Notes";
    b.inner_size = Vec2{320.f, 240.f};
    frame.show_viewport_immediate(ViewportId::of("notes"), b, [this](Context& c, Frame&) {
      Ui nui = central_ui(c, Id::of("notes central"));
      TextEdit area = TextEdit::multi(notes_, 4);
      area.label = "Notes";
      area.show(nui);
      separator(nui);
      label(nui, "Lines: " + std::to_string(1 + std::count(notes_.begin(), notes_.end(), '\n')));
    });
  }
  bool persist_toolkit_memory() const override { return false; }

 private:
  int clicks_ = 0;
  double level_ = 0.25;
  std::string name_ = "Brick wall";
  std::string printed_name_ = name_;
  std::string notes_ = "first line\nsecond line";
};

}  // namespace atspi_shell_demo

int main() {
  using namespace vrell::tk;
  NativeOptions o;
  o.app_name = "Olvenic";
  o.viewport.title = "Olvenic";
  o.viewport.inner_size = Vec2{640.f, 480.f};
  o.persistence = false;
  o.vsync = false;
  auto shell = Shell::start(o, [](CreationContext&) { return std::make_unique<atspi_shell_demo::DemoApp>(); });
  if (!shell) {
    std::printf("SKIP: %s\n", shell.error().c_str());
    return 77;
  }
  Shell& s = **shell;
  s.run_frame();
  // The check finds the windows on the bus, or reports what it misses.
  std::printf("ready\n");
  std::fflush(stdout);
  s.run();
  return 0;
}
