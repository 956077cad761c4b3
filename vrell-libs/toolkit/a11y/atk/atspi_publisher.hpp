#pragma once
// Publishes the toolkit's accessibility tree on the desktop's accessibility
// bus (AT-SPI, through ATK and its bridge), so that screen readers and test
// tools see the application, one frame per OS window and one object per
// widget node. Text fields offer their text, caret and selection (AT-SPI
// Text) and take new contents (EditableText).
// What they ask for (click, focus, set a value, step it) comes back as
// `ev::AccessRequest`s for the next frame's input.
//
// Everything runs on the GUI thread: `publish` after each frame mirrors the
// tree, `pump` dispatches the bus messages that have arrived (without
// waiting). A loop that sleeps until input arrives gives a waker
// (`set_waker`): a watching thread calls it when bus messages arrive, so the
// loop pumps them at once. There is one publisher per process.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vrell-libs/toolkit/a11y/access.hpp"

namespace vrell::tk {

class AtspiPublisher {
 public:
  struct Options {
    // The application's name on the bus and the name of its frame (the
    // main window).
    std::string app_name = "Olvenic";
    std::string frame_name = "Olvenic";
    // Off: the objects are made and kept in step, but nothing is
    // published on a bus (for in-process checks of the object tree).
    bool connect = true;
  };
  // Requests with the window whose tree holds the target (0: the main
  // window).
  using WindowRequestSink = std::function<void(std::uint64_t window, ev::AccessRequest)>;

  // Connects to the accessibility bus and registers the application; an
  // error text when the bus cannot be reached or a publisher exists.
  static std::expected<std::unique_ptr<AtspiPublisher>, std::string> start(Options options,
                                                                          WindowRequestSink requests);
  ~AtspiPublisher();
  AtspiPublisher(const AtspiPublisher&) = delete;
  AtspiPublisher& operator=(const AtspiPublisher&) = delete;

  // Mirrors this frame's tree (nodes, names, values, states, rectangles
  // relative to the frame at `frame_rect`) and announces what changed.
  // The main window's tree, under the frame named `Options::frame_name`.
  void publish(const AccessTree& tree, Rect frame_rect);
  // The tree of another OS window `window` (not 0), under a frame of its
  // own named `name`, created on the first call.
  void publish_window(std::uint64_t window, std::string_view name, const AccessTree& tree, Rect frame_rect);
  // Takes a window's frame and its objects away (the window closed).
  void remove_window(std::uint64_t window);
  // Dispatches pending bus messages; returns whether any were handled.
  // With a waker set, it then watches the bus again.
  bool pump();
  // From a thread of the publisher's, `wake` is called once when bus
  // messages arrive (or a bus timer falls due) after the last `pump`; it
  // must only signal the GUI thread, which then calls `pump`. Empty: stop
  // watching.
  void set_waker(std::function<void()> wake);

 private:
  AtspiPublisher() = default;
};

}  // namespace vrell::tk
