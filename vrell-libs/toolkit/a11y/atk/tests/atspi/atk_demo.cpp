// Publishes a frame "Olvenic" with a push button, a slider and labels
// showing what reached the frame, for the accessibility check. Runs
// headless (no window) for the given number of seconds (default 30); exits
// with 77 after printing "SKIP: ..." when the accessibility bus cannot be
// reached.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "vrell-libs/toolkit/a11y/atk/atspi_publisher.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

int main(int argc, char** argv) {
  using namespace vrell::tk;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  Context ctx;
  auto publisher = AtspiPublisher::start({}, [&ctx](ev::AccessRequest r) { ctx.queue_access_request(std::move(r)); });
  if (!publisher) {
    std::printf("SKIP: %s\n", publisher.error().c_str());
    return 77;
  }
  const Rect screen{{0.f, 0.f}, {640.f, 480.f}};
  int clicks = 0;
  double level = 0.25;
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
    const FullOutput out = ctx.end_frame();
    (*publisher)->publish(out.access, screen);
    if (!announced) {
      std::printf("ready\n");
      std::fflush(stdout);
      announced = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
