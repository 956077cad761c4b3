#pragma once
// The headless harness: a context on a manual clock, fed scripted input one
// batch per frame, with the frame's output kept for queries (painted
// records, accessibility tree, rendered pixels). No display is involved.
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/recording.hpp"
#include "vrell-libs/toolkit/testing/central_ui.hpp"
#include "vrell-libs/toolkit/testing/raster.hpp"

namespace vrell::tk::testing {

using UiFn = std::function<void(Context&)>;

// The events of each frame, in order.
using Script = std::vector<std::vector<Event>>;

// Script builders, one frame per element in the shape the application's
// scripted input uses: moving, pressing and releasing in frames of their own.
namespace script {
std::vector<Event> move(Vec2 pos);
std::vector<Event> press(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
std::vector<Event> release(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
// [moved]; [pressed]; [released]
Script click(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
// [moved to from]; [pressed]; `steps` moves; [released at to]
Script drag(Vec2 from, Vec2 to, int steps, PointerButton b = PointerButton::Primary);
// [key pressed]; [key released], the key also given as the physical key.
Script key(Key k, Modifiers m = {});
}  // namespace script

class Harness {
 public:
  explicit Harness(Vec2 screen_size = {800.f, 600.f}, double frame_time = 1.0 / 60.0);

  Context& ctx() { return ctx_; }
  ManualClock& clock() { return *clock_; }
  double frame_time() const { return frame_time_; }
  void set_frame_time(double t) { frame_time_ = t; }
  // Frames from now on carry scripted input (RawInput::scripted).
  void set_scripted(bool scripted) { scripted_ = scripted; }

  // Events for the next frame.
  Harness& push(Event e);
  Harness& move(Vec2 pos) { return push(ev::PointerMoved{pos}); }
  Harness& press(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
  Harness& release(Vec2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {});
  Harness& key(Key k, bool pressed, Modifiers m = {});
  Harness& text(std::string t) { return push(ev::Text{std::move(t)}); }

  // Extra OS windows: events for a viewport's next frame, and its frame,
  // run from inside the main window's ui (as the shell runs them) with the
  // events queued for it. Its output is kept until its next frame.
  Harness& push_to(ViewportId viewport, Event e);
  const FullOutput& show_viewport(ViewportId viewport, Vec2 size, const UiFn& ui);
  // The last output of a viewport (empty when it never ran).
  const FullOutput& viewport_output(ViewportId viewport) const;

  // One frame with the queued events; afterwards the clock advances by
  // the frame time.
  const FullOutput& step(const UiFn& ui);
  // One frame per script element; `after` runs after each frame.
  void run(const Script& frames, const UiFn& ui, const std::function<void(const FullOutput&)>& after = {});
  void run_idle(int frames, const UiFn& ui);

  const FullOutput& output() const { return output_; }
  std::vector<PaintRecord> records() const { return record_shapes(output_.shapes); }
  // The first text record with exactly this text, or null.
  std::optional<PaintRecord> find_text(std::string_view text) const;
  const AccessTree& access() const { return output_.access; }
  // The last frame drawn into pixels over `clear`.
  RgbaImage render(Color32 clear, const TextureSampler& sampler = {}) const;

 private:
  ManualClock* clock_;
  Context ctx_;
  Vec2 screen_size_;
  double frame_time_;
  bool scripted_ = false;
  std::vector<Event> pending_;
  FullOutput output_;
  std::map<ViewportId, std::vector<Event>> viewport_pending_;
  std::map<ViewportId, FullOutput> viewport_outputs_;
};

}  // namespace vrell::tk::testing
