#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "gui/testing/material_fixture.hpp"

#include "engine/session.hpp"
#include "gui/view3d/render_driver.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {
namespace view3d_render_driver_test {

namespace tk = vrell::tk;

// A driver whose worker threads are held back: each started body waits in
// `bodies` until the test runs it.
struct Driver {
  Session session = Session::new_untitled();
  View3dPanelState state;
  tk::Context ctx;
  std::vector<std::move_only_function<void()>> bodies;
  std::vector<std::string> names;
  std::vector<std::string> logs;
  int refuse = 0;

  Driver() {
    state.start_thread = [this](std::string_view name, std::move_only_function<void()>& body) {
      if (refuse != 0) return refuse;
      names.emplace_back(name);
      bodies.push_back(std::move(body));
      return 0;
    };
    state.log = [this](const std::string& m) { logs.push_back(m); };
  }
  // A tiny view: 8 x 6 points render at the 16 x 16 minimum.
  std::optional<double> frame(double now, bool interacting = false, float w = 8.f, float h = 6.f) {
    return step_view3d_render(state, session, ctx, View3dFrame{now, w, h, 1.f, interacting});
  }
  void run_body(std::size_t i) { bodies.at(i)(); }
};

TEST(View3dRenderDriver, RenderSizeFollowsPixelsPerPointWithinLimits) {
  struct Case {
    float points, pixel_scale;
    std::uint32_t side;
  };
  const Case cases[] = {{2000.f, 2.f, 4000}, {1000.f, 2.f, 2000}, {2000.f, 3.f, 4096}, {1000.f, 3.f, 3000},
                        {5.f, 1.f, 16},      {-20.f, 2.f, 16},    {100.f, 0.75f, 75}};
  for (const Case& c : cases) EXPECT_EQ(view3d_render_side(c.points, c.pixel_scale), c.side) << c.points;
  const auto size = view3d_view_size(300.9f, -4.f);
  EXPECT_EQ(size[0], 300u);
  EXPECT_EQ(size[1], 0u);
}

TEST(View3dRenderDriver, InteractiveLevelFollowsRenderTime) {
  struct Case {
    std::uint8_t level;
    float ms;
    std::uint8_t next;
  };
  const Case cases[] = {
      {0, 5.f, 1},    // next level predicted at 20 ms
      {1, 20.f, 1},   // predicted 45 ms: stays
      {1, 40.f, 0},   // too slow: one down
      {0, 40.f, 0},   // never below 0
      {3, 1.f, 3},    // the top level stays
      {2, 5.f, 3},    // predicted 8.9 ms
      {2, 32.f, 2},   // not above 32: no step down
  };
  for (const Case& c : cases) EXPECT_EQ(next_interactive_level(c.level, c.ms), c.next) << int(c.level) << " " << c.ms;
}

// A shown picture is uploaded premultiplied, each one into the pixels of
// the upload before once the renderer has handed them back.
TEST(View3dRenderDriver, APictureIsUploadedPremultipliedIntoThePixelsOfTheLast) {
  Driver d;
  const auto picture = [](std::uint8_t alpha) {
    View3dImage image;
    image.width = 2;
    image.height = 1;
    image.rgba = {200, 100, 50, 255, 200, 100, 50, alpha};
    return image;
  };
  for (const std::uint8_t alpha : {std::uint8_t{128}, std::uint8_t{255}, std::uint8_t{0}}) {
    apply_view3d_image(d.state, d.ctx, picture(alpha), 1, false, {2, 1});
    tk::TexturesDelta delta = d.ctx.textures().take_delta();
    ASSERT_EQ(delta.set.size(), 1u);
    const auto want = tk::ImageData::from_unmultiplied_rgba(2, 1, picture(alpha).rgba);
    EXPECT_TRUE(delta.set[0].image.pixels == want->pixels) << int{alpha};
    const tk::Color32* sent = delta.set[0].image.pixels.data();
    d.ctx.textures().take_back(delta);
    if (alpha == 128) continue;  // the first upload asks for kept pixels
    apply_view3d_image(d.state, d.ctx, picture(alpha), 1, false, {2, 1});
    delta = d.ctx.textures().take_delta();
    EXPECT_EQ(delta.set.at(0).image.pixels.data(), sent);
    d.ctx.textures().take_back(delta);
  }
}

TEST(View3dRenderDriver, FinalPictureIsRenderedOnceAndReusedUntilTheKeyMoves) {
  Driver d;
  // The first frame starts a final job at once.
  EXPECT_FALSE(d.frame(1.0));
  ASSERT_EQ(d.bodies.size(), 1u);
  EXPECT_EQ(d.names[0], "olvenic-view3d");
  EXPECT_FALSE(d.state.last_image);
  d.run_body(0);
  d.frame(1.1);
  ASSERT_TRUE(d.state.last_image);
  EXPECT_EQ(d.state.last_image->width, 16u);
  EXPECT_EQ(d.state.last_image->rgba.size(), 16u * 16u * 4u);
  EXPECT_EQ(d.state.shown_final, true);
  ASSERT_TRUE(d.state.texture);
  const tk::TextureMeta* meta = d.ctx.textures().meta(*d.state.texture);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->name, "view3d");
  EXPECT_EQ(meta->options.magnification, tk::TextureFilter::Linear);
  EXPECT_EQ(meta->options.wrap, tk::TextureWrap::Clamp);

  // Same key: nothing new is started, whatever the frame count.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.frame(1.2 + i));
  EXPECT_EQ(d.bodies.size(), 1u);
  // Axis and grid are not in the key.
  d.session.package.view_3d.showGrid = !d.session.package.view_3d.showGrid;
  d.frame(5.0);
  EXPECT_EQ(d.bodies.size(), 1u);
  // A material or view change is.
  d.session.package.view_3d.exposure = 1.f;
  d.frame(6.0);
  EXPECT_EQ(d.bodies.size(), 2u);
}

TEST(View3dRenderDriver, StaleJobIsCancelledAndItsResultNeverShown) {
  Driver d;
  d.frame(1.0);
  ASSERT_EQ(d.bodies.size(), 1u);
  const std::shared_ptr<std::atomic<bool>> first_cancel = d.state.render_job->cancel;
  d.session.package.view_3d.yaw += 10.f;
  d.frame(1.1);
  // Cancelled in the frame the key moved, and a job for the new key started.
  EXPECT_TRUE(first_cancel->load());
  ASSERT_EQ(d.bodies.size(), 2u);
  const std::uint64_t new_key = d.state.render_job->key;
  ASSERT_EQ(d.state.cancelled_renders.size(), 1u);
  d.run_body(0);  // the stale worker ends: its result goes nowhere
  d.frame(1.2);
  EXPECT_FALSE(d.state.last_image);
  EXPECT_TRUE(d.state.cancelled_renders.empty());
  d.run_body(1);
  d.frame(1.3);
  ASSERT_TRUE(d.state.last_image);
  EXPECT_EQ(d.state.shown_key, new_key);
  EXPECT_FALSE(d.state.render_job);
}

TEST(View3dRenderDriver, GestureRendersInlineAndTheFinalFollowsAfterSettling) {
  Driver d;
  d.frame(1.0);
  ASSERT_EQ(d.bodies.size(), 1u);
  const std::shared_ptr<std::atomic<bool>> final_cancel = d.state.render_job->cancel;
  // The panel turns the camera, then the driver runs with the gesture on.
  d.session.package.view_3d.yaw += 5.f;
  const std::optional<double> repaint = d.frame(1.05, true);
  EXPECT_TRUE(final_cancel->load());
  ASSERT_TRUE(repaint);
  EXPECT_DOUBLE_EQ(*repaint, kView3dSettleSeconds);
  EXPECT_EQ(d.state.shown_final, false);
  ASSERT_TRUE(d.state.last_image);
  EXPECT_EQ(d.bodies.size(), 1u);
  // Holding still re-renders nothing.
  const std::uint64_t shown = d.state.shown_key;
  d.frame(1.06, true);
  EXPECT_EQ(d.state.shown_key, shown);
  // Released: the final render waits 0.15 s after the last gesture frame.
  const std::optional<double> wait = d.frame(1.10);
  ASSERT_TRUE(wait);
  EXPECT_NEAR(*wait, 0.11, 1e-9);
  EXPECT_EQ(d.bodies.size(), 1u);
  EXPECT_FALSE(d.frame(1.22));
  EXPECT_EQ(d.bodies.size(), 2u);
  d.run_body(1);
  d.frame(1.3);
  EXPECT_EQ(d.state.shown_final, true);
  EXPECT_EQ(d.state.shown_key, shown);
}

TEST(View3dRenderDriver, ResizeIsNoGestureButDelaysTheFinalRender) {
  Driver d;
  d.frame(1.0);
  d.run_body(0);
  d.frame(1.01);
  const std::uint64_t before = d.state.shown_key;
  EXPECT_TRUE(d.frame(1.02, false, 40.f, 30.f));
  EXPECT_EQ(d.state.shown_key, before);  // the old picture stays
  EXPECT_EQ(d.bodies.size(), 1u);
  d.frame(1.2, false, 40.f, 30.f);
  EXPECT_EQ(d.bodies.size(), 2u);
}

TEST(View3dRenderDriver, RefusedThreadRendersHere) {
  Driver d;
  d.refuse = EAGAIN;
  d.frame(1.0);
  EXPECT_TRUE(d.bodies.empty());
  ASSERT_EQ(d.logs.size(), 1u);
  EXPECT_EQ(d.logs[0], "could not start a 3D view render thread (Resource temporarily unavailable); rendering here");
  ASSERT_TRUE(d.state.last_image);
  EXPECT_EQ(d.state.shown_final, true);
  EXPECT_FALSE(d.state.render_job);
}

TEST(View3dRenderDriver, FinishingCancelsTheRunningRenderAndWaitsForIt) {
  Driver d;
  d.frame(1.0);
  ASSERT_EQ(d.bodies.size(), 1u);
  const std::shared_ptr<std::atomic<bool>> cancel = d.state.render_job->cancel;
  // The worker runs only once it is told to stop: finishing must raise the
  // flag, then wait until the worker has spoken.
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    while (!cancel->load()) std::this_thread::yield();
    // Marked before the body sends: finishing returns once the message is
    // out, which may be before a store after it.
    ran = true;
    d.run_body(0);
  });
  finish_view3d_jobs(d.state);
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(d.state.render_job);
  EXPECT_FALSE(d.state.last_image);
  worker.join();

  // A render cancelled because its key went stale is waited for too.
  d.frame(2.0);
  ASSERT_EQ(d.bodies.size(), 2u);
  d.session.package.view_3d.yaw += 10.f;
  d.frame(2.1);
  ASSERT_EQ(d.state.cancelled_renders.size(), 1u);
  ASSERT_EQ(d.bodies.size(), 3u);  // the render of the new key
  const std::shared_ptr<std::atomic<bool>> current = d.state.render_job->cancel;
  std::atomic<bool> stale_ran{false};
  std::thread stale([&] {
    while (!current->load()) std::this_thread::yield();
    d.run_body(2);
    stale_ran = true;
    d.run_body(1);
  });
  finish_view3d_jobs(d.state);
  stale.join();
  EXPECT_TRUE(stale_ran.load());
  EXPECT_TRUE(d.state.cancelled_renders.empty());
  finish_view3d_jobs(d.state);  // nothing left: returns at once
}

TEST(View3dRenderDriver, WorkerEndingWithoutAMessageLeavesNoJob) {
  Driver d;
  d.frame(1.0);
  ASSERT_EQ(d.bodies.size(), 1u);
  d.bodies[0] = nullptr;  // the body and its sender go without sending
  // Forgotten, and asked again in the same frame.
  d.frame(1.1);
  EXPECT_EQ(d.bodies.size(), 2u);
  ASSERT_TRUE(d.state.render_job);
  d.run_body(1);
  d.frame(1.2);
  EXPECT_TRUE(d.state.last_image);
}

using testing::assign_cooked_height;

std::size_t count_named(const std::vector<std::string>& names, std::string_view name) {
  return static_cast<std::size_t>(std::ranges::count(names, name));
}

TEST(View3dRenderDriver, AHeightMapIsBuiltIntoAReliefOnItsOwnThreadOncePerKey) {
  Driver d;
  d.session.package.view_3d.scene = "plane";
  const std::uint64_t height = assign_cooked_height(d.session);
  d.frame(1.0);
  ASSERT_EQ(count_named(d.names, "olvenic-relief"), 1u);
  ASSERT_TRUE(d.state.relief_job);
  EXPECT_FALSE(d.state.inputs.relief_mesh);
  // Until the relief arrives the plain mesh is rendered.
  ASSERT_TRUE(d.state.render_job);
  const std::uint64_t plain_key = d.state.render_job->key;
  const std::size_t relief_body = 0, plain_render = 1;
  ASSERT_EQ(d.names[relief_body], "olvenic-relief");
  d.run_body(plain_render);
  d.frame(1.1);
  EXPECT_EQ(d.state.shown_key, plain_key);
  // While the build runs no second one starts.
  d.frame(1.2);
  EXPECT_EQ(count_named(d.names, "olvenic-relief"), 1u);

  // The relief arrives: it is stored for its key, the render key moves and
  // a final picture of the displaced mesh follows.
  d.run_body(relief_body);
  d.frame(1.3);
  EXPECT_FALSE(d.state.relief_job);
  ASSERT_TRUE(d.state.inputs.relief_mesh);
  ASSERT_TRUE(d.state.render_job);
  EXPECT_NE(d.state.render_job->key, plain_key);
  d.run_body(d.bodies.size() - 1);
  d.frame(1.4);
  for (int i = 0; i < 3; ++i) d.frame(1.5 + i);
  EXPECT_EQ(count_named(d.names, "olvenic-relief"), 1u);
  EXPECT_EQ(count_named(d.names, "olvenic-view3d"), 2u);

  // A new height image while a build runs: that build's result is dropped
  // in the frame it arrives, and that frame starts the build of the new key.
  d.session.cook_result.nodes.at(height).key = 2;
  d.frame(5.0);
  ASSERT_EQ(count_named(d.names, "olvenic-relief"), 2u);
  const std::size_t second = d.names.size() - 2;
  ASSERT_EQ(d.names[second], "olvenic-relief");
  d.session.cook_result.nodes.at(height).key = 3;
  d.run_body(second);
  d.frame(5.1);
  EXPECT_EQ(count_named(d.names, "olvenic-relief"), 3u);
  EXPECT_NE(d.state.inputs.relief_key, d.state.relief_job->key);
}

TEST(View3dRenderDriver, AReliefBuildThatGaveNoMeshIsNotStartedAgain) {
  Driver d;
  assign_cooked_height(d.session);
  // A key, but a scale the builder refuses: its answer is "no mesh".
  d.session.package.view_3d.heightScale = std::numeric_limits<float>::infinity();
  d.frame(1.0);
  ASSERT_EQ(count_named(d.names, "olvenic-relief"), 1u);
  ASSERT_EQ(d.names[0], "olvenic-relief");
  d.run_body(0);
  d.frame(1.1);
  EXPECT_FALSE(d.state.relief_job);
  EXPECT_TRUE(d.state.inputs.relief_key.has_value());
  EXPECT_FALSE(d.state.inputs.relief_mesh);
  // Recorded with its key: no later frame builds it again.
  for (int i = 0; i < 4; ++i) d.frame(2.0 + i);
  EXPECT_EQ(count_named(d.names, "olvenic-relief"), 1u);
}

TEST(View3dRenderDriver, ReliefNeedsAHeightImageAndAPositiveScale) {
  ReliefJob job;
  job.mesh = std::make_shared<const PreviewMesh>(preview_mesh_for_shape("plane"));
  job.height_scale = 0.5f;
  EXPECT_EQ(build_relief_mesh(job), nullptr);
  job.maps.height = Image::from_pixel_fn(4, 4, false, [](std::uint32_t x, std::uint32_t) {
    return Rgba{static_cast<float>(x) / 4.f, 0.f, 0.f, 1.f};
  });
  for (const float scale : {0.f, -1.f, std::numeric_limits<float>::infinity()}) {
    job.height_scale = scale;
    EXPECT_EQ(build_relief_mesh(job), nullptr) << scale;
  }
  job.height_scale = 0.5f;
  const std::shared_ptr<const PreviewMesh> relief = build_relief_mesh(job);
  ASSERT_NE(relief, nullptr);
  EXPECT_NE(relief->mesh, job.mesh->mesh);
}

}  // namespace view3d_render_driver_test
}  // namespace olv::gui
