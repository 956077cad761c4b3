/*
 * Checks the path from clipped shapes to triangle meshes: when two shape lists count as the same
 * picture, how shapes are batched, culled and feathered, where text lands on the pixel grid, and
 * how rounded outlines treat odd radii. The tests build shapes by hand, with filled() for
 * rectangles and hand-made galleys for text, so no fonts are loaded. Most compare against numbers
 * worked out from the input, while the reuse test compares two runs of the tessellator through
 * same().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "vrell-libs/toolkit/paint/tessellator.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"
#include "vrell-libs/toolkit/testing/raster.hpp"

namespace vrell::tk {
namespace tessellator_test {

// The default clip covers everything, so a test that does not care about clipping cannot lose its
// shape to culling.
ClippedShape filled(Rect r, Color32 c, Rect clip = Rect::everything()) {
  RectShape s;
  s.rect = r;
  s.fill = c;
  return {clip, s};
}

// Compares positions, texture coordinates and colours exactly, with no tolerance, since both runs
// are meant to do the same arithmetic. The vertex counts are compared before the loop, which
// indexes both meshes with one counter.
bool same(const std::vector<ClippedPrimitive>& a, const std::vector<ClippedPrimitive>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].clip != b[i].clip || a[i].mesh.texture != b[i].mesh.texture || a[i].mesh.indices != b[i].mesh.indices ||
        a[i].mesh.vertices.size() != b[i].mesh.vertices.size())
      return false;
    for (std::size_t v = 0; v < a[i].mesh.vertices.size(); ++v) {
      const Vertex &x = a[i].mesh.vertices[v], &y = b[i].mesh.vertices[v];
      if (x.pos != y.pos || x.uv != y.uv || x.color != y.color) return false;
    }
  }
  return true;
}

// Tessellating into last frame's primitives gives what a fresh run gives,
// whether the new frame has more primitives, fewer, or empty ones.
TEST(ToolkitShapes, SameShapesComparesWhatIsPainted) {
  // Makes a new Galley at each call, so two texts "a" sit at different addresses. The first case
  // below can therefore hold only if galleys are compared by what they contain.
  auto galley = [](std::string text) {
    auto g = std::make_shared<Galley>();
    g->job.text = std::move(text);
    g->size = {20.f, 12.f};
    return std::shared_ptr<const Galley>(g);
  };
  const auto text = [&](Vec2 pos, std::string t) {
    TextShape s;
    s.pos = pos;
    s.galley = galley(std::move(t));
    return ClippedShape{Rect::everything(), s};
  };
  const std::vector<ClippedShape> base{filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3)), text({5, 5}, "a")};
  struct Case {
    const char* what;
    std::vector<ClippedShape> other;
    bool same;
  };
  // Each case after the first departs from base in one respect, so a failure names the property
  // that the comparison missed.
  const Case cases[] = {
      {"equal, texts laid out again", {filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3)), text({5, 5}, "a")}, true},
      {"another colour", {filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 4)), text({5, 5}, "a")}, false},
      {"another clip", {filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3), {{0, 0}, {5, 5}}), text({5, 5}, "a")}, false},
      {"a moved text", {filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3)), text({6, 5}, "a")}, false},
      {"another text", {filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3)), text({5, 5}, "b")}, false},
      {"another order", {text({5, 5}, "a"), filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3))}, false},
      {"one more", {filled({{0, 0}, {10, 10}}, Color32::rgb(1, 2, 3)), text({5, 5}, "a"), text({5, 5}, "a")}, false},
  };
  // Two frames paint the same picture when their lists hold the same shapes
  // in the same order.
  const auto same_shapes = [](const std::vector<ClippedShape>& a, const std::vector<ClippedShape>& b) {
    return std::ranges::equal(a, b, same_shape);
  };
  for (const Case& c : cases) EXPECT_EQ(same_shapes(base, c.other), c.same) << c.what;
}

TEST(ToolkitTessellator, IntoReusedPrimitivesMatchesAFreshRun) {
  const Rect a{{0, 0}, {100, 100}}, b{{0, 0}, {50, 50}};
  // Clips alternate a, b, a in the first frame, so it cannot collapse into one batch. The next
  // frame is smaller, the third begins with a transparent fill that paints nothing, and the last
  // has no shapes at all.
  const std::vector<std::vector<ClippedShape>> frames{
      {filled({{0, 0}, {10, 10}}, Color32::white(), a), filled({{5, 5}, {40, 40}}, Color32::gray(9), b),
       filled({{0, 0}, {10, 10}}, Color32::white(), a)},
      {filled({{1, 1}, {9, 9}}, Color32::gray(200), b)},
      {filled({{0, 0}, {10, 10}}, Color32::transparent(), a), filled({{2, 2}, {30, 30}}, Color32::white(), b),
       filled({{0, 0}, {20, 20}}, Color32::gray(50), a), filled({{0, 0}, {20, 20}}, Color32::gray(60), b)},
      {}};
  // Both live outside the loop on purpose: each frame then starts with the primitives and scratch
  // left by the one before, which is what the test is about.
  std::vector<ClippedPrimitive> out;
  TessellationScratch scratch;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    tessellate_into(frames[f], 2.f, out, scratch);
    EXPECT_TRUE(same(out, testing::tessellate(frames[f], 2.f))) << "frame " << f;
  }
}

TEST(ToolkitTessellator, BatchesByClipAndTextureAndCulls) {
  const Rect clip_a{{0, 0}, {100, 100}}, clip_b{{0, 0}, {50, 50}};
  std::vector<ClippedShape> shapes{filled({{0, 0}, {10, 10}}, Color32::white(), clip_a),
                                   filled({{20, 0}, {30, 10}}, Color32::white(), clip_a),
                                   filled({{0, 0}, {10, 10}}, Color32::white(), clip_b),
                                   filled({{60, 60}, {70, 70}}, Color32::white(), clip_b),  // outside its clip
                                   filled({{0, 0}, {10, 10}}, Color32::transparent(), clip_b)};
  RectShape img;
  img.rect = {{0, 0}, {10, 10}};
  img.fill = Color32::white();
  img.texture = TextureId{3};
  shapes.push_back({clip_b, img});
  const auto prims = testing::tessellate(shapes, 1.f);
  // The two clip_a rectangles share the first primitive. The white one in clip_b makes the second,
  // the one outside its clip and the transparent one add nothing, and the image has the same clip
  // but another texture, which makes the third.
  ASSERT_EQ(prims.size(), 3u);
  EXPECT_EQ(prims[0].clip, clip_a);
  EXPECT_EQ(prims[1].clip, clip_b);
  EXPECT_EQ(prims[2].mesh.texture, TextureId{3});
  // Two feathered rects (4 inner + 4 outer vertices each) in the first batch.
  EXPECT_EQ(prims[0].mesh.vertices.size(), 16u);
  // Eight vertices are one feathered rectangle, so the two culled shapes left no vertices behind
  // either.
  EXPECT_EQ(prims[1].mesh.vertices.size(), 8u);
  // Indices count from the start of their own mesh, not from the start of the frame.
  for (const auto& p : prims)
    for (std::uint32_t i : p.mesh.indices) ASSERT_LT(i, p.mesh.vertices.size());
}

TEST(ToolkitTessellator, FeatherIsOnePhysicalPixel) {
  const std::vector<ClippedShape> shapes{filled({{10, 10}, {20, 20}}, Color32::white())};
  for (float ppp : {1.f, 2.f}) {
    const auto prims = testing::tessellate(shapes, ppp);
    ASSERT_EQ(prims.size(), 1u);
    // Starts from the empty rectangle, so that the first vertex alone sets the bounds.
    Rect outer = Rect::nothing();
    for (const Vertex& v : prims[0].mesh.vertices) outer = outer.union_with({v.pos, v.pos});
    // The feather straddles the edge, half a physical pixel to each side. At two pixels per point
    // that is 0.25 points, so the left side lies at 9.75 and the bottom at 20.25.
    EXPECT_FLOAT_EQ(outer.min.x, 10.f - 0.5f / ppp);
    EXPECT_FLOAT_EQ(outer.max.y, 20.f + 0.5f / ppp);
  }
  TessellationOptions hard;
  hard.feathering = false;
  // Without feathering there is no outer ring, which leaves the four corners.
  EXPECT_EQ(testing::tessellate(shapes, 1.f, hard)[0].mesh.vertices.size(), 4u);
}

// Text goes on whole physical pixels wherever its galley is placed, so each
// atlas texel covers one pixel; the atlas is sampled nearest for that.
TEST(ToolkitTessellator, TextLandsOnWholePixels) {
  auto galley = std::make_shared<Galley>();
  galley->glyphs.push_back({Rect::from_min_size({3.f, 2.f}, {7.f, 9.f}), Rect{{0.f, 0.f}, {0.1f, 0.1f}}, 0});
  galley->glyphs.push_back({Rect::from_min_size({11.f, 1.f}, {5.f, 10.f}), Rect{{0.1f, 0.f}, {0.2f, 0.1f}}, 1});
  for (float ppp : {1.f, 1.5f, 2.f}) {
    SCOPED_TRACE(ppp);
    // Glyph boxes as a layout gives them: whole pixels inside the galley.
    auto g = std::make_shared<Galley>(*galley);
    // Turns whole pixels into points for the scale under test: a left edge at pixel 3 becomes 2
    // points at a scale of 1.5.
    for (Glyph& gl : g->glyphs) gl.rect = Rect{gl.rect.min / ppp, gl.rect.max / ppp};
    // The position is off the pixel grid at all three scales: x is 10.37, 15.555 and 20.74 pixels.
    // Without snapping the checks below would fail.
    const std::vector<ClippedShape> shapes{{Rect::everything(), TextShape{{10.37f, 20.61f}, g, {}, {}}}};
    const auto prims = testing::tessellate(shapes, ppp);
    ASSERT_EQ(prims.size(), 1u);
    // Four vertices for each of the two glyphs: text boxes get no feather.
    ASSERT_EQ(prims[0].mesh.vertices.size(), 8u);
    for (const Vertex& v : prims[0].mesh.vertices) {
      EXPECT_NEAR(v.pos.x * ppp, std::round(v.pos.x * ppp), 1e-3f);
      EXPECT_NEAR(v.pos.y * ppp, std::round(v.pos.y * ppp), 1e-3f);
    }
    // Moved by less than half a pixel.
    EXPECT_NEAR(prims[0].mesh.vertices[0].pos.x, 10.37f + 3.f / ppp, 0.5f / ppp + 1e-4f);
    // Half a pixel is 0.5 / ppp in points, so 0.25 at a scale of 2; the small extra allows for
    // float rounding.
    EXPECT_NEAR(prims[0].mesh.vertices[0].pos.y, 20.61f + 2.f / ppp, 0.5f / ppp + 1e-4f);
  }
  // The atlas is sampled without filtering, so that those texels stay sharp.
  EXPECT_EQ(TextureOptions::font_atlas().magnification, TextureFilter::Nearest);
  EXPECT_EQ(TextureOptions::font_atlas().minification, TextureFilter::Nearest);
}

TEST(ToolkitTessellator, RoundedOutlineLimitsRadii) {
  std::vector<Vec2> pts;
  // A radius of 100 on a box 10 wide has to be cut down, or the corner arcs would run past the
  // opposite sides.
  rounded_rect_points({{0, 0}, {10, 40}}, CornerRadius::same(100.f), 1.f, pts);
  for (const Vec2& p : pts) {
    EXPECT_GE(p.x, -1e-4f);
    EXPECT_LE(p.x, 10.f + 1e-4f);
  }
  // The modulo also compares the last point with the first. When the radii fill the whole width,
  // neighbouring arcs meet in one point, which must appear once, or the outline would have an edge
  // of no length.
  for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_NE(pts[i], pts[(i + 1) % pts.size()]);
  pts.clear();
  rounded_rect_points({{0, 0}, {10, 10}}, {}, 1.f, pts);
  EXPECT_EQ(pts.size(), 4u);
  pts.clear();
  // A radius that is not a number has to act like no radius, giving the same four corners.
  rounded_rect_points({{0, 0}, {10, 10}}, CornerRadius::same(std::numeric_limits<float>::quiet_NaN()), 1.f, pts);
  EXPECT_EQ(pts.size(), 4u);
}

}  // namespace tessellator_test
}  // namespace vrell::tk
