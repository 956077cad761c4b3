/*
 * A screenshot request passes through three lists: send_to queues it, end pairs it with the
 * captured image, and the next begin hands it over for take_screenshots to collect. Dropped files
 * likewise wait for one begin. run_frame puts begin and end around the harness step, so the body's
 * requests are in before the capture is made.
 */
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace vrell::tk::testing {

TestFrame::TestFrame(Vec2 size) {
  info_.id = ViewportId::root();
  info_.inner_rect = Rect::from_min_size({0.f, 0.f}, size);
  info_.outer_rect = info_.inner_rect;
  info_.focused = true;
}

std::vector<Screenshot> TestFrame::take_screenshots() {
  std::vector<Screenshot> out = std::move(delivered_);
  delivered_.clear();
  return out;
}

void TestFrame::send_to(ViewportId viewport, ViewportCommand command) {
  // A screenshot command for another viewport is only recorded and gets no answer.
  if (auto* s = std::get_if<vc::Screenshot>(&command); s && viewport == info_.id) {
    // Recorded without its user data, which goes with the screenshot.
    sent_.push_back({viewport, vc::Screenshot{}});
    requested_.push_back(std::move(s->request));
    return;
  }
  sent_.push_back({viewport, std::move(command)});
}

void TestFrame::begin() {
  drops_ = std::move(next_drops_);
  next_drops_.clear();
  // Appended, so screenshots the application has not taken yet stay available in later frames.
  for (Screenshot& s : ready_) delivered_.push_back(std::move(s));
  ready_.clear();
}

void TestFrame::end(const Capture& fallback) {
  if (requested_.empty()) return;
  const Capture& capture = capture_ ? capture_ : fallback;
  std::shared_ptr<const ImageData> image = capture ? capture() : nullptr;
  if (!image) {
    // Never answered: the user data is dropped with the request.
    requested_.clear();
    return;
  }
  // Requests of one frame share a single image; only the user data differs.
  for (ScreenshotRequest& r : requested_) ready_.push_back({info_.id, image, std::move(r.user_data)});
  requested_.clear();
}

const FullOutput& run_frame(Harness& harness, TestFrame& frame, const std::function<void(Context&, Frame&)>& body) {
  frame.begin();
  const FullOutput& out = harness.step([&](Context& ctx) { body(ctx, frame); });
  frame.end([&harness]() -> std::shared_ptr<const ImageData> {
    RgbaImage img = harness.render(Color32::premultiplied(8, 8, 8, 180));
    auto data = std::make_shared<ImageData>();
    data->width = img.width;
    data->height = img.height;
    data->pixels.assign(img.pixels.begin(), img.pixels.end());
    return data;
  });
  return out;
}

}  // namespace vrell::tk::testing
