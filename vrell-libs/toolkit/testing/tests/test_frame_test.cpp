// The headless frame: commands recorded in order, screenshots delivered in
// the frame after the one that asked, with their user data, once; drops seen
// in one frame only.
#include <gtest/gtest.h>

#include <any>

#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace vrell::tk::testing {
namespace test_frame_test {

TEST(TestFrame, ScreenshotsComeInTheNextFrameWithTheirUserData) {
  Harness h({8.f, 4.f});
  TestFrame frame({8.f, 4.f});
  std::vector<Screenshot> got;
  const auto body = [&](Context& ctx, Frame& f) {
    for (Screenshot& s : f.take_screenshots()) got.push_back(std::move(s));
    Painter(ctx, LayerId::background()).rect_filled(ctx.screen_rect(), CornerRadius{}, Color32::rgb(10, 20, 30));
  };
  run_frame(h, frame, [&](Context& ctx, Frame& f) {
    // Waiting screenshots are taken before the new request is sent. The commands on either side of
    // the request let index 1 of sent() check the order as well.
    body(ctx, f);
    f.send(vc::Maximized{false});
    f.send(vc::Screenshot{ScreenshotRequest{std::any(7)}});
    f.send(vc::InnerSize{{640.f, 480.f}});
  });
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(frame.sent().size(), 3u);
  EXPECT_TRUE(std::holds_alternative<vc::Screenshot>(frame.sent()[1].command));
  EXPECT_EQ(frame.sent_of<vc::InnerSize>().at(0).size.x, 640.f);
  run_frame(h, frame, body);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(got[0].user_data), 7);
  ASSERT_NE(got[0].image, nullptr);
  EXPECT_EQ(got[0].image->width, 8u);
  EXPECT_EQ(got[0].image->pixels.at(0), Color32::rgb(10, 20, 30));
  // The second frame sent no request, so the third finds nothing to take and the count stays at
  // one.
  run_frame(h, frame, body);
  EXPECT_EQ(got.size(), 1u);
}

TEST(TestFrame, DropsLastOneFrameAndUnansweredScreenshotsDropTheirData) {
  Harness h;
  TestFrame frame;
  auto data = std::make_shared<int>(1);
  // A null image from the capture leaves the request below without an answer.
  frame.set_capture([] { return std::shared_ptr<const ImageData>(); });
  frame.drop("/tmp/a.sbs");
  std::vector<std::string> seen;
  const auto body = [&](Context&, Frame& f) {
    for (const DroppedFile& d : f.dropped_files()) seen.push_back(d.path);
  };
  run_frame(h, frame, [&](Context& c, Frame& f) {
    body(c, f);
    // std::any holds a copy of the shared pointer, so the use count stays above one for as long as
    // anything keeps the request's data.
    f.send(vc::Screenshot{ScreenshotRequest{std::any(data)}});
  });
  run_frame(h, frame, body);
  EXPECT_EQ(seen, std::vector<std::string>{"/tmp/a.sbs"});
  // Only the local `data` is left as owner: after the second frame neither the harness, the frame
  // nor its recorded commands hold a copy.
  EXPECT_EQ(data.use_count(), 1);
}

}  // namespace test_frame_test
}  // namespace vrell::tk::testing
