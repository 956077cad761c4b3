#pragma once
// A headless `Frame`: what the window shell offers an application each
// frame, without a window. Viewport commands are recorded in order (the
// screenshot commands too); a screenshot asked for in one frame is delivered
// in the next, taken from the image the test gives (by default the frame as
// the software rasteriser draws it); dropped files, the viewport's state,
// monitors and the settings store are set by the test.
#include <functional>
#include <memory>
#include <vector>

#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk::testing {

class TestFrame final : public Frame {
 public:
  explicit TestFrame(Vec2 size = {1600.f, 960.f});

  // ---- what the application sees
  ViewportId viewport() const override { return info_.id; }
  const ViewportInfo& info() const override { return info_; }
  const std::vector<DroppedFile>& dropped_files() const override { return drops_; }
  std::vector<Screenshot> take_screenshots() override;
  void send(ViewportCommand command) override { send_to(info_.id, std::move(command)); }
  void send_to(ViewportId viewport, ViewportCommand command) override;
  // Extra windows are not opened: their content is embedded.
  bool show_viewport_immediate(ViewportId, const ViewportBuilder&, const ViewportUiFn&) override { return false; }
  std::vector<MonitorInfo> monitors() const override { return monitors_; }
  DisplayServer display_server() const override { return DisplayServer::Headless; }
  SettingsStore* storage() override { return storage_; }

  // ---- what the test sets
  ViewportInfo& info_mut() { return info_; }
  void set_storage(SettingsStore* store) { storage_ = store; }
  void set_monitors(std::vector<MonitorInfo> monitors) { monitors_ = std::move(monitors); }
  // Files seen as dropped in the next frame only.
  void drop(std::string path) { next_drops_.push_back({std::move(path)}); }
  // The image a screenshot of a frame delivers (none: no screenshot is ever
  // delivered, as when the window system never answers).
  using Capture = std::function<std::shared_ptr<const ImageData>()>;
  void set_capture(Capture capture) { capture_ = std::move(capture); }

  // Commands sent so far, in order (with their target), and clearing them.
  struct Sent {
    ViewportId viewport;
    ViewportCommand command;
  };
  const std::vector<Sent>& sent() const { return sent_; }
  void clear_sent() { sent_.clear(); }
  template <class T>
  std::vector<T> sent_of() const {
    std::vector<T> out;
    for (const Sent& s : sent_)
      if (const T* c = std::get_if<T>(&s.command)) out.push_back(*c);
    return out;
  }

  // Frame bookkeeping, called around each frame by `run_frame` (or by a
  // test that drives the context itself): `begin` makes the drops and the
  // screenshots of the previous frame visible, `end` takes the screenshots
  // asked for in this frame (from the frame's capture, else from
  // `fallback`).
  void begin();
  void end(const Capture& fallback = {});

 private:
  ViewportInfo info_;
  std::vector<DroppedFile> drops_, next_drops_;
  std::vector<ScreenshotRequest> requested_;
  std::vector<Screenshot> ready_, delivered_;
  std::vector<Sent> sent_;
  std::vector<MonitorInfo> monitors_;
  SettingsStore* storage_ = nullptr;
  Capture capture_;
};

// Runs one frame of a harness with a test frame: `body` gets the context
// and the frame (an application's logic and ui). Screenshots asked for are
// taken from the rasterised frame unless the frame has a capture of its own.
const FullOutput& run_frame(Harness& harness, TestFrame& frame, const std::function<void(Context&, Frame&)>& body);

}  // namespace vrell::tk::testing
