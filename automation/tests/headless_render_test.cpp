// Headless renders: sizes, views, caches and full-size cooks.
#include <gtest/gtest.h>

#include "automation/headless.hpp"
#include "automation/headless_caches.hpp"
#include "engine/session.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {

// How many times a backend's 3D render built its preview mesh and its lighting.
struct HeadlessBackendProbe {
  // Reads a counter behind `caches_`, so a test can tell a reused mesh from a rebuilt one. The
  // rendered picture would not show the difference.
  static std::uint64_t mesh_builds(const HeadlessBackend& b) { return b.caches_->mesh_builds; }
  static std::uint64_t lighting_builds(const HeadlessBackend& b) { return b.caches_->lighting_builds; }
};

namespace headless_render_test {

// Width and height of a PNG, read back with the PNG decoder.
std::pair<std::uint32_t, std::uint32_t> png_size(std::span<const std::uint8_t> png) {
  // The callback returns success for whatever two numbers it is handed, so it never makes the
  // decoder refuse an image here.
  auto decoded = codecs::decode_png(png, [](std::uint64_t, std::uint64_t) { return std::expected<void, std::string>(); });
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error());
  // A failed decode is already recorded as a test failure above. The 0x0 returned for it matches
  // no size that these tests expect, so the caller's comparison fails too instead of reading an
  // empty result.
  return decoded ? std::pair{decoded->width, decoded->height} : std::pair<std::uint32_t, std::uint32_t>{0, 0};
}

TEST(HeadlessRenderTest, DefaultSizeIsTheProtocolsPngInBase64) {
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::denied());
  auto reply = backend.dispatch("render", Json());
  ASSERT_TRUE(reply.has_value()) << reply.error().text();
  EXPECT_EQ(*reply->get("width"), Json(1024));
  EXPECT_EQ(*reply->get("height"), Json(768));
  auto png = decode_base64(*reply->get("png")->if_string());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png_size(*png), (std::pair<std::uint32_t, std::uint32_t>{1024, 768}));
}

TEST(HeadlessRenderTest, SidesAreClampedByAccess) {
  HeadlessBackend rooted = HeadlessBackend::open_sample(FileAccess::denied());
  HeadlessBackend host = HeadlessBackend::open_sample(FileAccess::host());
  RenderRequest small;
  small.width = 8;
  small.height = 16;
  auto r = rooted.render(small);
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // Both sides scale together: the aspect stays.
  EXPECT_EQ(r->width, 16u);
  // The short side is lifted to the minimum of 16, a factor of 2, and the same factor takes 16 to
  // 32.
  EXPECT_EQ(r->height, 32u);
  EXPECT_EQ(png_size(r->png), (std::pair<std::uint32_t, std::uint32_t>{16, 32}));
  RenderRequest wide;
  wide.width = 100000;
  wide.height = 2000;
  auto within_roots = rooted.render(wide);
  ASSERT_TRUE(within_roots.has_value()) << within_roots.error().text();
  // Denied access caps a side at 2048. The factor is 2048 / 100000 = 0.02048, and 2000 * 0.02048 =
  // 40.96 rounds to 41.
  EXPECT_EQ(png_size(within_roots->png), (std::pair<std::uint32_t, std::uint32_t>{2048, 41}));
  // Host access caps a side at 4096, so the same request gives 2000 * 0.04096 = 81.92, rounded to
  // 82.
  EXPECT_EQ(host.render(wide)->height, 82u);
  // An aspect that cannot fit is refused rather than changed.
  wide.height = 16;
  // The widest aspect within 16 to 4096 is 256 to 1, and this request is 6250 to 1. Scaled to a
  // width of 4096 its height would be under one pixel.
  EXPECT_EQ(host.render(wide).error().text(), "a 100000x16 render cannot keep its aspect within 16 to 4096 pixels a side");
}

TEST(HeadlessRenderTest, ViewsAndNodes) {
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::denied());
  // Turns a dispatch into one string, "ok" or the error text, so that success and failure are
  // checked the same way.
  auto failure = [&](std::string_view params) {
    auto r = backend.dispatch("render", test::args(params));
    return r ? std::string("ok") : r.error().text();
  };
  // View names are matched with their case: "2D" is unknown where "2d" is accepted.
  EXPECT_EQ(failure(R"({"view":"2D"})"), "unknown view `2D` (3d or 2d)");
  EXPECT_EQ(failure(R"({"view":"2d","node":99})"), "node 99 has no cooked output");
  // A `view` that is not a string is no error, and the render goes ahead.
  EXPECT_EQ(failure(R"({"view":5,"width":16,"height":16})"), "ok");

  // A 2D render keeps the output's own size unless told otherwise.
  RenderRequest flat;
  flat.view = "2d";
  auto own = backend.render(flat);
  ASSERT_TRUE(own.has_value()) << own.error().text();
  auto shown = backend.session().view_2d_image();
  ASSERT_TRUE(shown.image.has_value());
  // An output narrower than 16 pixels is still lifted to the minimum side, hence the `max`.
  EXPECT_EQ(own->width, std::max<std::uint32_t>(shown.image->width(), 16));
  flat.node = *shown.node;
  flat.width = 20;
  auto sized = backend.render(flat);
  ASSERT_TRUE(sized.has_value());
  // Only the width was given, so the height stays that of the image and does not follow the
  // aspect.
  EXPECT_EQ(png_size(sized->png), (std::pair<std::uint32_t, std::uint32_t>{20, shown.image->height()}));

  // An empty graph has nothing to show.
  ASSERT_TRUE(backend.run_command("file.new", test::args(R"({"template":"empty"})")).has_value());
  // With no `node` given the render looks for an output to show and finds none. Node 99 above was
  // named, so it gets a different message.
  EXPECT_EQ(failure(R"({"view":"2d"})"), "nothing to show: the graph has no outputs; pass `node`");
}

TEST(HeadlessRenderTest, MeshAndLightingAreBuiltOncePerKey) {
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::denied());
  RenderRequest r;
  r.width = 16;
  r.height = 16;
  ASSERT_TRUE(backend.render(r).has_value());
  r.yaw = 90;
  r.displacement = 2.0f;
  ASSERT_TRUE(backend.render(r).has_value());
  // The second render changed only yaw and displacement. Neither is part of the mesh or lighting
  // key, so both counts stay at 1.
  EXPECT_EQ(HeadlessBackendProbe::mesh_builds(backend), 1u);
  EXPECT_EQ(HeadlessBackendProbe::lighting_builds(backend), 1u);
  r.scene = "sphere";
  ASSERT_TRUE(backend.render(r).has_value());
  // A new scene needs a new mesh, so that count goes from 1 to 2. The lighting does not depend on
  // the scene and is reused.
  EXPECT_EQ(HeadlessBackendProbe::mesh_builds(backend), 2u);
  EXPECT_EQ(HeadlessBackendProbe::lighting_builds(backend), 1u);
  // The request's camera is for that render only.
  EXPECT_EQ(backend.session().package.view_3d.scene, "rounded_cube");

  // Not finite numbers count as absent.
  r.yaw = std::numeric_limits<float>::quiet_NaN();
  r.tiling = std::numeric_limits<float>::infinity();
  r.displacement = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(backend.render(r).has_value());
}

TEST(HeadlessRenderTest, FullSizeCookLeavesThePreviewSize) {
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::denied());
  Session& s = backend.session();
  // Copied before the render, because a full-size cook works with another size for a while and
  // must put this one back.
  const auto preview = s.preview_size;
  RenderRequest r;
  r.view = "2d";
  r.full = true;
  auto full = backend.render(r);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(s.preview_size, preview);
  // A cook has to stay pending along with the restored size.
  EXPECT_TRUE(s.cook_pending);
  // A failing render restores it too.
  r.view = "none";
  // "none" is no known view, and `full` is still set from above, so this covers the error path of
  // a full-size render.
  EXPECT_FALSE(backend.render(r).has_value());
  EXPECT_EQ(s.preview_size, preview);
  EXPECT_TRUE(s.cook_pending);
}

}  // namespace headless_render_test
}  // namespace olv
