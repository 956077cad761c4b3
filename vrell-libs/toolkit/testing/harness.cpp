/*
 * Drives a Context frame by frame without a display. Script builders turn gestures into lists of
 * frames; `run` queues each frame's events and calls `step`, which feeds them to the context, runs
 * the ui and keeps the output. Extra viewports have queues and outputs of their own and are shown
 * from inside the ui of a step. Time comes from a manual clock that `step` moves on after each
 * frame, so results do not depend on real time. Queries and `render` read the main window's last
 * output.
 */
#include "vrell-libs/toolkit/testing/harness.hpp"

#include <cmath>

namespace vrell::tk::testing {

namespace script {

std::vector<Event> move(Vec2 pos) { return {ev::PointerMoved{pos}}; }
std::vector<Event> press(Vec2 pos, PointerButton b, Modifiers m) { return {ev::PointerButton{pos, b, true, m}}; }
std::vector<Event> release(Vec2 pos, PointerButton b, Modifiers m) { return {ev::PointerButton{pos, b, false, m}}; }

Script click(Vec2 pos, PointerButton b, Modifiers m) { return {move(pos), press(pos, b, m), release(pos, b, m)}; }

// Takes `steps` + 3 frames, with `steps` raised to at least 1. From x = 0 to 100 in 4 steps the
// moves go to 25, 50, 75 and 100, so the pointer has already arrived a frame before the release.
Script drag(Vec2 from, Vec2 to, int steps, PointerButton b) {
  Script s{move(from), press(from, b)};
  steps = std::max(1, steps);
  for (int k = 1; k <= steps; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(steps);
    s.push_back(move(from + (to - from) * t));
  }
  s.push_back(release(to, b));
  return s;
}

Script key(Key k, Modifiers m) {
  return {{ev::Key{k, k, true, false, m}}, {ev::Key{k, k, false, false, m}}};
}

}  // namespace script

namespace {
// The context receives the clock itself while the harness keeps a plain pointer for advancing it,
// which is valid only as long as the context keeps the clock.
std::unique_ptr<ManualClock> make_clock(ManualClock*& out) {
  auto c = std::make_unique<ManualClock>(100.0);
  out = c.get();
  return c;
}
}  // namespace

// Members are initialised in declaration order: clock_ must stay declared before ctx_, or the null
// would overwrite the pointer that make_clock stores.
Harness::Harness(Vec2 screen_size, double frame_time)
    : clock_(nullptr), ctx_(make_clock(clock_)), screen_size_(screen_size), frame_time_(frame_time) {}

Harness& Harness::push(Event e) {
  pending_.push_back(std::move(e));
  return *this;
}

Harness& Harness::press(Vec2 pos, PointerButton b, Modifiers m) { return push(ev::PointerButton{pos, b, true, m}); }
Harness& Harness::release(Vec2 pos, PointerButton b, Modifiers m) { return push(ev::PointerButton{pos, b, false, m}); }
Harness& Harness::key(Key k, bool pressed, Modifiers m) { return push(ev::Key{k, k, pressed, false, m}); }

Harness& Harness::push_to(ViewportId viewport, Event e) {
  viewport_pending_[viewport].push_back(std::move(e));
  return *this;
}

// The returned reference stays valid as other viewports are added, since map nodes do not move,
// but this viewport's next frame replaces its contents.
const FullOutput& Harness::show_viewport(ViewportId viewport, Vec2 size, const UiFn& ui) {
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0.f, 0.f}, size);
  if (auto it = viewport_pending_.find(viewport); it != viewport_pending_.end()) {
    raw.events = std::move(it->second);
    // Events are delivered once; the next frame of this viewport starts with none unless more are
    // pushed.
    viewport_pending_.erase(it);
  }
  ctx_.begin_viewport(viewport, raw, FullOutput{});
  if (ui) ui(ctx_);
  return viewport_outputs_[viewport] = ctx_.end_viewport();
}

const FullOutput& Harness::viewport_output(ViewportId viewport) const {
  static const FullOutput kNone;
  auto it = viewport_outputs_.find(viewport);
  return it == viewport_outputs_.end() ? kNone : it->second;
}

const FullOutput& Harness::step(const UiFn& ui) {
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0.f, 0.f}, screen_size_);
  raw.events = std::move(pending_);
  raw.scripted = scripted_;
  // As the shell runs frames: the last output and the spent events are
  // handed back, so that a steady frame allocates nothing.
  ctx_.begin_frame(raw, std::move(output_));
  pending_ = std::move(raw.events);
  // Cleared before the ui runs, so events the ui pushes are kept for the next frame.
  pending_.clear();
  if (ui) ui(ctx_);
  output_ = ctx_.end_frame();
  // The first frame runs at time 100 and, at the default rate, the second at 100 + 1/60.
  clock_->advance(frame_time_);
  return output_;
}

// An empty element still runs a frame. Events pushed before the call go into the first frame,
// ahead of the script's own.
void Harness::run(const Script& frames, const UiFn& ui, const std::function<void(const FullOutput&)>& after) {
  for (const auto& f : frames) {
    for (const Event& e : f) pending_.push_back(e);
    step(ui);
    if (after) after(output_);
  }
}

void Harness::run_idle(int frames, const UiFn& ui) {
  for (int i = 0; i < frames; ++i) step(ui);
}

// Compares the whole text of a laid-out job, so part of a longer label does not match; of equal
// texts the first in the shape list wins.
std::optional<PaintRecord> Harness::find_text(std::string_view text) const {
  for (const ClippedShape& s : output_.shapes) {
    const auto* t = std::get_if<TextShape>(&s.shape);
    if (t && t->galley && t->galley->job.text == text) return record_of(s);
  }
  return std::nullopt;
}

RgbaImage Harness::render(Color32 clear, const TextureSampler& sampler) const {
  const float ppp = output_.pixels_per_point;
  // Rounded up so that a partly covered last pixel is kept: 333 points at 1.5 pixels per point
  // give 500 pixels, not 499.
  const auto w = static_cast<std::uint32_t>(std::ceil(screen_size_.x * ppp));
  const auto h = static_cast<std::uint32_t>(std::ceil(screen_size_.y * ppp));
  return rasterize(tessellate(output_.shapes, ppp), w, h, ppp, clear, sampler);
}

}  // namespace vrell::tk::testing
