// Publishes a frame "Olvenic" with a push button, a slider, a text field
// and labels showing what reached the frame, and a second window's frame
// "Notes" with a multi-line field, for the accessibility check. Runs
// headless (no window) for the given number of seconds (default 30); exits
// with 77 after printing "SKIP: ..." when the accessibility bus cannot be
// reached.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "vrell-libs/toolkit/a11y/atk/atspi_publisher.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/testing/central_ui.hpp"

int main(int argc, char** argv) {
  using namespace vrell::tk;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  Context ctx, notes_ctx;
  constexpr std::uint64_t kNotes = 2;
  auto publisher = AtspiPublisher::start({}, [&](std::uint64_t window, ev::AccessRequest r) {
    (window == kNotes ? notes_ctx : ctx).queue_access_request(std::move(r));
  });
  if (!publisher) {
    std::printf("SKIP: %s\n", publisher.error().c_str());
    return 77;
  }
  const Rect screen{{0.f, 0.f}, {640.f, 480.f}};
  int clicks = 0;
  double level = 0.25;
  std::string name = "Brick wall";
  std::string printed_name = name;
  std::string notes = "first line\nsecond line";
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool announced = false;
  while (std::chrono::steady_clock::now() < end) {
    (*publisher)->pump();
    RawInput in;
    in.screen_rect = screen;
    ctx.begin_frame(std::move(in));
    Ui ui = central_ui(ctx);
    if (button(ui, "Press me").primary_clicked()) {
      ++clicks;
      std::printf("clicked %d\n", clicks);
      std::fflush(stdout);
    }
    label(ui, "Clicks: " + std::to_string(clicks));
    Slider slider;
    slider.value = &level;
    slider.text = "Level";
    slider.decimals = 2;
    slider.show(ui);
    label(ui, "Level: " + format_number(level, 2));
    TextEdit field = TextEdit::singleline(name);
    field.label = "Name";
    field.show(ui);
    label(ui, "Name: " + name);
    if (name != printed_name) {
      printed_name = name;
      std::printf("name %s\n", name.c_str());
      std::fflush(stdout);
    }
    const FullOutput out = ctx.end_frame();
    (*publisher)->publish(out.access, screen);

    RawInput nin;
    nin.screen_rect = Rect{{0.f, 0.f}, {320.f, 240.f}};
    notes_ctx.begin_frame(std::move(nin));
    Ui nui = central_ui(notes_ctx);
    TextEdit area = TextEdit::multi(notes, 4);
    area.label = "Notes";
    area.show(nui);
    separator(nui);
    label(nui, "Lines: " + std::to_string(1 + std::count(notes.begin(), notes.end(), '\n')));
    (*publisher)->publish_window(kNotes, "Notes", notes_ctx.end_frame().access, Rect{{0.f, 0.f}, {320.f, 240.f}});
    if (!announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
