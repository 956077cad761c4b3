// The GLES renderer against the toolkit's reference rasteriser, off screen
// (Mesa's software renderer; no display needed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "vrell-libs/toolkit/paint/damage.hpp"
#include "vrell-libs/toolkit/paint/tessellator.hpp"
#include "vrell-libs/toolkit/render_gles/gles_renderer.hpp"
#include "vrell-libs/toolkit/render_gles/tests/offscreen.hpp"
#include "vrell-libs/toolkit/testing/raster.hpp"

namespace vrell::tk {
namespace gles_renderer_test {

constexpr std::uint32_t kW = 96, kH = 64;

struct Gl {
  std::unique_ptr<OffscreenGl> gl;
  std::unique_ptr<GlesRenderer> renderer;
  Gl() {
    auto g = OffscreenGl::create(kW, kH);
    if (!g) throw std::runtime_error(g.error());
    gl = std::move(*g);
    auto r = GlesRenderer::create();
    if (!r) throw std::runtime_error(r.error());
    renderer = std::move(*r);
  }
  ImageData draw(const std::vector<ClippedShape>& shapes, float ppp, Color32 clear = {}, TextureSpace space = 0) {
    gl->bind();
    const auto prims = testing::tessellate(shapes, ppp);
    renderer->paint(space, prims, {kW, kH, ppp},
                    {clear.r / 255.f, clear.g / 255.f, clear.b / 255.f, clear.a / 255.f});
    return renderer->read_pixels(kW, kH);
  }
};

Color32 at(const ImageData& img, std::uint32_t x, std::uint32_t y) {
  return img.pixels[static_cast<std::size_t>(y) * img.width + x];
}

int max_channel_diff(Color32 a, Color32 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// Pixels further than `tol` from the reference; edges may differ by a
// rounding step of the interpolation.
int count_mismatches(const ImageData& got, const testing::RgbaImage& want, int tol) {
  int bad = 0;
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x)
      if (max_channel_diff(at(got, x, y), want.at(x, y)) > tol) ++bad;
  return bad;
}

RectShape rect_shape(Rect r, Color32 fill, float radius = 0.f, Stroke stroke = {}, TextureId texture = {},
                     Rect uv = {}) {
  RectShape s;
  s.rect = r;
  s.radius = CornerRadius::same(radius);
  s.fill = fill;
  s.stroke = stroke;
  s.texture = texture;
  s.uv = uv;
  return s;
}

std::vector<ClippedShape> scene() {
  const Rect all = Rect::everything();
  std::vector<ClippedShape> s;
  s.push_back({all, rect_shape({{4, 4}, {60, 40}}, Color32::rgb(200, 60, 30), 6.f, {2.f, Color32::white()})});
  s.push_back({all, CircleShape{{60, 36}, 14.f, Color32::premultiplied(0, 60, 120, 128), {}}});
  s.push_back({all, LineShape{{2, 60}, {90, 50}, {1.5f, Color32::rgb(30, 220, 90)}}});
  // Clipped: only the left half of this rectangle may appear.
  s.push_back({Rect{{70, 0}, {80, 64}}, rect_shape({{70, 5}, {90, 25}}, Color32::rgb(250, 250, 0))});
  return s;
}

TEST(GlesRenderer, MatchesTheReferenceRasteriserAtOneAndTwoPixelsPerPoint) {
  Gl gl;
  const Color32 clear = Color32::premultiplied(8, 8, 8, 180);
  for (float ppp : {1.f, 2.f}) {
    SCOPED_TRACE(ppp);
    const auto shapes = scene();
    const ImageData got = gl.draw(shapes, ppp, clear);
    const auto want = testing::rasterize(testing::tessellate(shapes, ppp), kW, kH, ppp, clear);
    EXPECT_LE(count_mismatches(got, want, 3), 20);
    // Interior and clip spot checks: clear colour outside, fill inside.
    EXPECT_EQ(at(got, 1, 1), clear);
    if (ppp == 1.f) {
      EXPECT_EQ(at(got, 20, 20), Color32::rgb(200, 60, 30));
      EXPECT_EQ(at(got, 75, 10), Color32::rgb(250, 250, 0));
      EXPECT_EQ(at(got, 85, 10), clear);
    }
  }
}

// Neighbouring primitives whose clips round to the same scissor and which
// share a texture are drawn together, each clipped and textured as its own;
// scenes of more vertices than 16-bit indices reach draw right too.
TEST(GlesRenderer, RunsOfTheSameScissorAndTextureAndBigScenesDrawRight) {
  Gl gl;
  const Color32 clear = Color32::premultiplied(8, 8, 8, 180);
  std::vector<ClippedShape> shapes{
      {Rect{{0, 0}, {40.2f, 64}}, rect_shape({{2, 2}, {30, 30}}, Color32::rgb(200, 60, 30))},
      {Rect{{0, 0}, {40.4f, 64}}, rect_shape({{10, 20}, {50, 50}}, Color32::rgb(30, 60, 200))},
      {Rect{{0, 0}, {40.4f, 64}}, rect_shape({{20, 4}, {26, 10}}, Color32::white(), 0.f, {}, TextureId{77})},
      {Rect{{0, 0}, {60, 64}}, rect_shape({{44, 2}, {70, 12}}, Color32::rgb(30, 220, 90))},
  };
  const auto prims = testing::tessellate(shapes, 1.f);
  ASSERT_EQ(prims.size(), 4u);
  const ImageData got = gl.draw(shapes, 1.f, clear);
  EXPECT_EQ(at(got, 5, 5), Color32::rgb(200, 60, 30));
  EXPECT_EQ(at(got, 39, 40), Color32::rgb(30, 60, 200));
  EXPECT_EQ(at(got, 45, 40), clear);                       // clipped at 40
  EXPECT_EQ(at(got, 22, 6), Color32::rgb(200, 60, 30));    // unknown texture: transparent
  EXPECT_EQ(at(got, 58, 6), Color32::rgb(30, 220, 90));
  EXPECT_EQ(at(got, 62, 6), clear);

  std::vector<ClippedShape> many;
  const Rect all = Rect::everything();
  for (int i = 0; i < 9000; ++i)
    many.push_back({all, rect_shape({{2.f + static_cast<float>(i % 7), 2.f}, {90, 60}}, Color32::rgb(90, 90, 90))});
  many.push_back({all, rect_shape({{20, 20}, {40, 40}}, Color32::rgb(250, 0, 0))});
  std::size_t vertices = 0;
  for (const ClippedPrimitive& p : testing::tessellate(many, 1.f)) vertices += p.mesh.vertices.size();
  ASSERT_GT(vertices, 0x10000u);
  const ImageData big = gl.draw(many, 1.f, clear);
  EXPECT_EQ(at(big, 30, 30), Color32::rgb(250, 0, 0));
  EXPECT_EQ(at(big, 60, 50), Color32::rgb(90, 90, 90));
  EXPECT_EQ(at(big, 1, 1), clear);
  // And small again, in the same buffers.
  EXPECT_EQ(at(gl.draw(shapes, 1.f, clear), 58, 6), Color32::rgb(30, 220, 90));
}

TEST(GlesRenderer, TextureDeltasCreateReplaceAndFreeInTheSharedRegistry) {
  Gl gl;
  GlesRenderer& r = *gl.renderer;
  TextureManager textures;
  // 2 x 1: red | blue, nearest and repeated.
  const ImageData two{2, 1, {Color32::rgb(255, 0, 0), Color32::rgb(0, 0, 255)}};
  const auto id = textures.load("view2d", two, TextureOptions::nearest_repeat());
  ASSERT_TRUE(id);
  r.update_textures(0, textures.take_delta());

  // UV 0..2 across 64 points: red, blue, red, blue.
  const std::vector<ClippedShape> shapes{
      {Rect::everything(), rect_shape({{0, 0}, {64, 16}}, Color32::white(), 0.f, {}, *id, {{0, 0}, {2, 1}})}};
  ImageData img = gl.draw(shapes, 1.f);
  EXPECT_EQ(at(img, 8, 8), Color32::rgb(255, 0, 0));
  EXPECT_EQ(at(img, 24, 8), Color32::rgb(0, 0, 255));
  EXPECT_EQ(at(img, 40, 8), Color32::rgb(255, 0, 0));
  EXPECT_EQ(at(img, 56, 8), Color32::rgb(0, 0, 255));
  // Every window draws from the one registry: the same id in another
  // window's space is this texture; only the font atlas is per space.
  EXPECT_EQ(at(gl.draw(shapes, 1.f, {}, 1), 24, 8), Color32::rgb(0, 0, 255));
  // A closing window takes only its atlas along.
  r.drop_space(1);
  EXPECT_EQ(at(gl.draw(shapes, 1.f, {}, 1), 8, 8), Color32::rgb(255, 0, 0));

  // Replaced in place (same id); clamped now, so no repeat.
  ASSERT_EQ(textures.load("view2d", ImageData::filled(1, 1, Color32::rgb(0, 255, 0)), TextureOptions{}), id);
  r.update_textures(0, textures.take_delta());
  img = gl.draw(shapes, 1.f);
  EXPECT_EQ(at(img, 8, 8), Color32::rgb(0, 255, 0));
  EXPECT_EQ(at(img, 56, 8), Color32::rgb(0, 255, 0));

  // Freed: draws nothing.
  textures.free(*id);
  r.update_textures(0, textures.take_delta());
  EXPECT_EQ(at(gl.draw(shapes, 1.f), 8, 8), Color32{});
}

// Storage first, then its rows in two patches of later frames: drawn, the
// texture is the two patches.
TEST(GlesRenderer, AnUploadWithoutPixelsMakesStorageThatPatchesFill) {
  Gl gl;
  GlesRenderer& r = *gl.renderer;
  TextureManager textures;
  const auto id = textures.allocate("view2d-next", 1, 2, TextureOptions::nearest_repeat());
  ASSERT_TRUE(id);
  r.update_textures(0, textures.take_delta());
  ASSERT_TRUE(textures.patch(*id, 0, 0, ImageData::filled(1, 1, Color32::rgb(255, 0, 0))));
  r.update_textures(0, textures.take_delta());
  ASSERT_TRUE(textures.patch(*id, 0, 1, ImageData::filled(1, 1, Color32::rgb(0, 0, 255))));
  r.update_textures(0, textures.take_delta());
  const std::vector<ClippedShape> shapes{
      {Rect::everything(), rect_shape({{0, 0}, {16, 32}}, Color32::white(), 0.f, {}, *id, {{0, 0}, {1, 1}})}};
  const ImageData img = gl.draw(shapes, 1.f);
  EXPECT_EQ(at(img, 8, 8), Color32::rgb(255, 0, 0));
  EXPECT_EQ(at(img, 8, 24), Color32::rgb(0, 0, 255));
}

TEST(GlesRenderer, SkipsUploadsThatDoNotFitAndKeepsAWhiteAtlasUntilOneArrives) {
  Gl gl;
  GlesRenderer& r = *gl.renderer;
  const std::uint32_t too_big = r.max_texture_side() + 1;
  TexturesDelta bad;
  bad.set.push_back({TextureId{5}, "short", ImageData{2, 2, {Color32::white()}}, {}});
  bad.set.push_back({TextureId{6}, "empty", ImageData{}, {}});
  bad.set.push_back({TextureId{7}, "huge", ImageData::filled(too_big, 1, Color32::white()), {}});
  r.update_textures(0, bad);
  // None of them was made: shapes drawn with them are transparent.
  for (std::uint64_t id : {5u, 6u, 7u}) {
    const std::vector<ClippedShape> with{
        {Rect::everything(), rect_shape({{0, 0}, {16, 16}}, Color32::white(), 0.f, {}, TextureId{id}, {{0, 0}, {1, 1}})}};
    EXPECT_EQ(at(gl.draw(with, 1.f), 8, 8), Color32{}) << id;
  }

  // Untextured shapes sample the atlas's white texel, in any space.
  const std::vector<ClippedShape> shapes{{Rect::everything(), rect_shape({{0, 0}, {16, 16}}, Color32::rgb(1, 2, 3))}};
  EXPECT_EQ(at(gl.draw(shapes, 1.f, {}, 3), 8, 8), Color32::rgb(1, 2, 3));
  TexturesDelta atlas;
  atlas.set.push_back({TextureManager::kFontAtlas, "font atlas", ImageData::filled(4, 4, Color32::gray(128)), {}});
  r.update_textures(3, atlas);
  EXPECT_EQ(at(gl.draw(shapes, 1.f, {}, 3), 8, 8), Color32::rgb(1, 1, 2));
  // Dropping the space takes the atlas away again.
  r.drop_space(3);
  EXPECT_EQ(at(gl.draw(shapes, 1.f, {}, 3), 8, 8), Color32::rgb(1, 2, 3));
}

// A frame painted only where it differs from the last one, over the last
// one's pixels, is pixel for pixel the frame painted whole: a hover
// highlight, a readout's new text, shapes that change places in the
// painting order, one gone and one new, at whole and fractional scales.
TEST(GlesRenderer, PaintingOnlyTheDamageGivesTheWholePaintsPixels) {
  Gl gl;
  FixedAdvanceText text;
  const auto label = [&](std::string t, Vec2 pos) {
    return TextShape{pos, text.layout({std::move(t), FontId{9.f}, Color32::rgb(230, 230, 230)}), {}, {}};
  };
  const Rect all = Rect::everything();
  const Rect panel{{48, 0}, {96, 64}};
  std::vector<ClippedShape> before{
      {all, rect_shape({{0, 0}, {96, 64}}, Color32::rgb(40, 40, 48))},
      {all, rect_shape({{4, 4}, {44, 20}}, Color32::rgb(70, 70, 80), 3.f, {1.f, Color32::white()})},
      {all, label("Open", {8, 7})},
      {panel, CircleShape{{70, 30}, 12.f, Color32::premultiplied(0, 80, 160, 200), {}}},
      {panel, rect_shape({{60, 24}, {90, 44}}, Color32::premultiplied(120, 20, 0, 160), 4.f)},
      {all, label("(1, 4)", {4, 50})},
      {all, LineShape{{20, 30}, {28, 34}, {1.5f, Color32::rgb(30, 220, 90)}}},
  };
  std::vector<ClippedShape> after = before;
  std::get<RectShape>(after[1].shape).fill = Color32::rgb(90, 90, 110);  // hovered
  after[5] = {all, label("(2, 5)", {4, 50})};
  std::swap(after[3], after[4]);                                          // raised
  after.erase(after.begin() + 6);                                          // gone
  after.push_back({all, CircleShape{{30, 36}, 3.f, Color32::rgb(250, 250, 0), {}}});
  const Color32 clear = Color32::rgb(8, 8, 8);
  for (float ppp : {1.f, 1.5f}) {
    SCOPED_TRACE(ppp);
    const ImageData whole = gl.draw(after, ppp, clear);
    (void)gl.draw(before, ppp, clear);
    const Damage damage = frame_damage(before, after, ppp, Rect{{0, 0}, Vec2{float(kW), float(kH)} / ppp});
    ASSERT_FALSE(damage.whole);
    ASSERT_FALSE(damage.rects.empty());
    std::vector<ClippedShape> within;
    shapes_within(after, damage, ppp, within);
    gl.gl->bind();
    gl.renderer->paint(0, testing::tessellate(within, ppp), {kW, kH, ppp},
                       {clear.r / 255.f, clear.g / 255.f, clear.b / 255.f, clear.a / 255.f}, damage.rects);
    const ImageData partial = gl.renderer->read_pixels(kW, kH);
    int off = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i) off += whole.pixels[i] == partial.pixels[i] ? 0 : 1;
    EXPECT_EQ(off, 0);
  }
}

}  // namespace gles_renderer_test
}  // namespace vrell::tk
