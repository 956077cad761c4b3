/*
 * Draws shapes through a Painter, renders the frame to an image and checks single pixels, mostly
 * against exact colours. Pictures over the shared clear colour come from paint(), which builds a
 * fresh Harness each time, so nothing carries over between two images of one test. Expected blends
 * come from over(), a floating-point reference that the toolkit's own blend_over is also checked
 * against. The last two tests read the recorded shapes as well.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk::testing {
namespace paint_test {

// The shell's clear colour, premultiplied (8, 8, 8, 180).
constexpr Color32 kClear = Color32::premultiplied(8, 8, 8, 180);

// Premultiplied "over" computed in doubles and rounded, channel by channel.
Color32 over(Color32 s, Color32 d) {
  // Source channels already carry their alpha, so only the destination is scaled: 10 over 8 at
  // source alpha 10 gives 10 + 8 * 245 / 255 = 17.69, rounded to 18. The result fits a byte as
  // long as each source channel is at most s.a, which holds for premultiplied colours.
  auto ch = [&](int sc, int dc) {
    return static_cast<std::uint8_t>(std::lround(sc + dc * (255.0 - s.a) / 255.0));
  };
  return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), ch(s.a, d.a)};
}

// The zoom is set before the step so that the frame `f` draws in already uses it. `size` is in
// points: 64 at zoom 2 gives an image 128 pixels wide. Rendering has to follow the step, which
// records the shapes.
RgbaImage paint(const std::function<void(Painter&)>& f, float zoom = 1.f, Vec2 size = {64.f, 64.f}) {
  Harness h(size);
  h.ctx().set_zoom_factor(zoom);
  h.step([&](Context& ctx) {
    Painter p = ctx.layer_painter(LayerId::background());
    f(p);
  });
  return h.render(kClear);
}

TEST(ToolkitPaint, PremultipliedFillOverTheClearColour) {
  const Color32 fills[] = {Color32::premultiplied(10, 10, 10, 10), Color32::premultiplied(64, 0, 32, 128),
                           Color32::from_unmultiplied(255, 0, 0, 128), Color32::rgb(1, 2, 3)};
  for (const Color32 fill : fills) {
    const RgbaImage img = paint([&](Painter& p) { p.rect_filled(Rect::from_min_size({8, 8}, {32, 32}), {}, fill); });
    EXPECT_EQ(img.at(20, 20), over(fill, kClear));
    EXPECT_EQ(img.at(4, 4), kClear);
  }
  // The canvas grid colour over the clear colour.
  EXPECT_EQ(blend_over(Color32::premultiplied(10, 10, 10, 10), kClear), Color32::premultiplied(18, 18, 18, 183));
  EXPECT_EQ(Color32::from_unmultiplied(255, 0, 0, 128), Color32::premultiplied(128, 0, 0, 128));
}

TEST(ToolkitPaint, BlendRoundsLikeTheFormulaForAllBytes) {
  // Steps 5 and 17 both divide 255, so alpha and destination reach both ends of their range. `c`
  // stops at `a` because a premultiplied channel cannot exceed its alpha.
  for (int a = 0; a < 256; a += 5)
    for (int c = 0; c <= a; c += 3)
      for (int d = 0; d < 256; d += 17) {
        const Color32 s{static_cast<std::uint8_t>(c), 0, 0, static_cast<std::uint8_t>(a)};
        const Color32 dst{static_cast<std::uint8_t>(d), 0, 0, 255};
        ASSERT_EQ(blend_over(s, dst), over(s, dst)) << a << " " << c << " " << d;
      }
}

TEST(ToolkitPaint, EdgesAreAntiAliasedAndInteriorsExact) {
  // A rectangle on half-pixel edges: the edge pixel gets about half coverage.
  const Color32 white = Color32::white();
  const RgbaImage img = paint([&](Painter& p) { p.rect_filled(Rect{{8.5f, 8.f}, {40.f, 40.f}}, {}, white); });
  EXPECT_EQ(img.at(20, 20), white);
  // Pixel 8 spans x 8 to 9 and the rectangle starts at 8.5. Half-strength white over the clear
  // colour gives a red of about 128 + 8 * 127 / 255 = 132.
  const Color32 edge = img.at(8, 20);
  EXPECT_GT(edge.a, kClear.a);
  EXPECT_LT(edge.r, 255);
  EXPECT_NEAR(edge.r, over(white.gamma_multiply(0.5f), kClear).r, 2);
}

TEST(ToolkitPaint, RoundedCornersStrokesAndClip) {
  const Color32 red = Color32::rgb(255, 0, 0);
  // The centre of pixel (1, 1) lies about 14.8 from the corner's centre (12, 12), beyond the
  // radius of 12.
  RgbaImage img = paint([&](Painter& p) { p.rect_filled(Rect{{0, 0}, {40, 40}}, CornerRadius::same(12), red); });
  EXPECT_EQ(img.at(1, 1), kClear);    // cut away by the corner
  EXPECT_EQ(img.at(38, 20), red);     // straight edge
  // Inside strokes stay within the rectangle, outside ones beyond it.
  const Stroke s{4.f, red};
  // The left edge is at x 10 and the stroke 4 wide, so it covers 10 to 14 inside and 6 to 10
  // outside; pixels 11 and 8 tell the two apart.
  img = paint([&](Painter& p) { p.rect_stroke(Rect{{10, 10}, {50, 50}}, {}, s, StrokeKind::Inside); });
  EXPECT_EQ(img.at(11, 30), red);
  EXPECT_EQ(img.at(8, 30), kClear);
  img = paint([&](Painter& p) { p.rect_stroke(Rect{{10, 10}, {50, 50}}, {}, s, StrokeKind::Outside); });
  EXPECT_EQ(img.at(8, 30), red);
  EXPECT_EQ(img.at(11, 30), kClear);
  // A clip rectangle cuts the shape.
  img = paint([&](Painter& p) {
    p.with_clip_rect(Rect{{0, 0}, {20, 64}}).rect_filled(Rect{{10, 10}, {50, 50}}, {}, red);
  });
  EXPECT_EQ(img.at(15, 30), red);
  EXPECT_EQ(img.at(25, 30), kClear);
}

TEST(ToolkitPaint, ZoomScalesToPixels) {
  const Color32 red = Color32::rgb(255, 0, 0);
  // At zoom 2 the square covers pixels 20 to 40, so 38 is red only if the shape was scaled too.
  const RgbaImage img = paint([&](Painter& p) { p.rect_filled(Rect{{10, 10}, {20, 20}}, {}, red); }, 2.f);
  EXPECT_EQ(img.width, 128u);
  EXPECT_EQ(img.at(38, 30), red);
  EXPECT_EQ(img.at(42, 30), kClear);
}

TEST(ToolkitPaint, LinesCirclesAndCurves) {
  const Color32 white = Color32::white();
  RgbaImage img = paint([&](Painter& p) { p.line_segment({0.f, 20.f}, {64.f, 20.f}, {2.f, white}); });
  EXPECT_EQ(img.at(30, 19), white);
  EXPECT_EQ(img.at(30, 20), white);
  EXPECT_EQ(img.at(30, 23), kClear);
  // On the diagonal the probe's centre is 8.5 away on both axes, about 12 in all, against a radius
  // of 10.
  img = paint([&](Painter& p) { p.circle_filled({32.f, 32.f}, 10.f, white); });
  EXPECT_EQ(img.at(32, 32), white);
  EXPECT_EQ(img.at(32 + 8, 32), white);
  EXPECT_EQ(img.at(32 + 12, 32), kClear);
  EXPECT_EQ(img.at(32 + 8, 32 + 8), kClear);  // outside the radius on the diagonal
  // A symmetric S curve passes through the centre of its control polygon.
  img = paint([&](Painter& p) {
    // At its middle the curve is at (p0 + 3 p1 + 3 p2 + p3) / 8, here 256 / 8 = 32 on both axes.
    p.cubic_bezier({Vec2{4.f, 32.f}, Vec2{32.f, 0.f}, Vec2{32.f, 64.f}, Vec2{60.f, 32.f}}, {3.f, white});
  });
  EXPECT_EQ(img.at(31, 31), white);
  EXPECT_EQ(img.at(10, 60), kClear);
  // A filled triangle.
  img = paint([&](Painter& p) { p.triangle({10.f, 10.f}, {50.f, 10.f}, {10.f, 50.f}, white); });
  EXPECT_EQ(img.at(15, 15), white);
  EXPECT_EQ(img.at(45, 45), kClear);
}

TEST(ToolkitPaint, ShadowsFadeOutward) {
  const Shadow sh{{0.f, 4.f}, 14.f, 0.f, Color32::black_alpha(120)};
  const RgbaImage img = paint([&](Painter& p) { p.shadow(Rect{{40, 40}, {120, 120}}, CornerRadius::same(8), sh); },
                              1.f, {160.f, 160.f});
  const Color32 core = img.at(80, 84);
  EXPECT_EQ(core, over(Color32::black_alpha(120), kClear));
  // Along the bottom edge (shifted by the offset) the shadow fades out over the blur.
  int prev = 256;
  // `prev` starts above any byte value, so the first row passes; equal neighbours are allowed.
  for (int y = 118; y <= 134; ++y) {
    const int a = img.at(80, static_cast<std::uint32_t>(y)).a;
    EXPECT_LE(a, prev);
    prev = a;
  }
  EXPECT_EQ(img.at(80, 140), kClear);
  EXPECT_GT(img.at(80, 124).a, kClear.a);
  // Over a transparent background no pixel is darker than the shadow's
  // colour, also at corners where the blur is wider than the radius (no
  // overlapping triangles).
  for (const Shadow& s : {sh, Shadow{{0.f, 8.f}, 28.f, 0.f, Color32::black_alpha(140)}}) {
    Harness h({160.f, 160.f});
    h.step([&](Context& ctx) {
      ctx.layer_painter(LayerId::background()).shadow(Rect{{40, 40}, {120, 120}}, CornerRadius::same(8), s);
    });
    const RgbaImage im = h.render(Color32::transparent());
    int darkest = 0;
    // Alpha shows double painting: where two triangles of alpha 120 overlapped, the blend would
    // reach about 184. Equality also demands that some pixel gets the shadow's full strength.
    for (const Color32& c : im.pixels) darkest = std::max<int>(darkest, c.a);
    EXPECT_EQ(darkest, s.color.a) << "blur " << s.blur;
  }
}

TEST(ToolkitPaint, DarkThemeShadowsShowAroundAWindow) {
  // A window and a menu of the dark theme over its panel colour: the
  // shadows darken the panel visibly beside and below them.
  const Visuals v = Visuals::dark();
  for (const Shadow& sh : {v.window_shadow, v.popup_shadow}) {
    const Rect win{{60, 40}, {200, 140}};
    const RgbaImage img = paint(
        [&](Painter& p) {
          p.rect_filled(Rect{{0, 0}, {260, 220}}, {}, v.panel_fill);
          p.shadow(win, v.window_corner_radius, sh);
          p.rect(win, v.window_corner_radius, v.window_fill, v.window_stroke);
        },
        1.f, {260.f, 220.f});
    const int panel = v.panel_fill.r;
    const auto darker = [&](int x, int y) { return panel - img.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)).r; };
    EXPECT_GE(darker(130, 142), 10) << "just below, blur " << sh.blur;
    EXPECT_GE(darker(202, 90), 8) << "just right, blur " << sh.blur;
    EXPECT_GE(darker(130, 140 + static_cast<int>(sh.offset.y)), 4) << "below by the offset, blur " << sh.blur;
    // The shadow's lower edge is the window's 140 plus the offset, and the blur reaches at most
    // its own width further. Two more pixels clear the fringe, so the panel must be exactly
    // untouched.
    EXPECT_EQ(darker(130, 140 + static_cast<int>(sh.offset.y + sh.blur) + 2), 0) << "beyond the blur";
  }
}

TEST(ToolkitPaint, ImagesSampleTheirTextureTinted) {
  const TextureId tex{7};
  const auto sampler = [&](TextureId t, Vec2 uv) {
    if (t != tex) return Color32::white();
    return uv.x < 0.5f ? Color32::rgb(255, 0, 0) : Color32::rgb(0, 0, 255);
  };
  Harness h({64.f, 64.f});
  h.step([&](Context& ctx) {
    ctx.layer_painter(LayerId::background())
        .image(tex, Rect{{0, 0}, {64, 64}}, Rect{{0, 0}, {1, 1}}, Color32::white_alpha(128));
  });
  const RgbaImage img = h.render(Color32::black(), sampler);
  // The tint is (128, 128, 128, 128) premultiplied, so a red texel becomes (128, 0, 0, 128). Over
  // opaque black the alpha fills up to 128 + 127 = 255.
  EXPECT_EQ(img.at(10, 30), Color32::premultiplied(128, 0, 0, 255));
  EXPECT_EQ(img.at(50, 30), Color32::premultiplied(0, 0, 128, 255));
  EXPECT_EQ(h.records().front().kind, PaintKind::Image);
}

TEST(ToolkitPaint, RecordingShowsRectsColoursAndTexts) {
  Harness h;
  h.step([&](Context& ctx) {
    Painter p = ctx.layer_painter(LayerId::background());
    p.rect(Rect{{10, 10}, {110, 40}}, CornerRadius::same(6), Color32::gray(60), {1.f, Color32::white()});
    const Rect r = p.text({60.f, 25.f}, Align2::center_center(), "Save", FontId{12.f}, Color32::rgb(228, 233, 241));
    EXPECT_FLOAT_EQ(r.width(), 4 * 7.2f);
    EXPECT_FLOAT_EQ(r.height(), 15.f);
  });
  const auto recs = h.records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].kind, PaintKind::Rect);
  EXPECT_EQ(recs[0].rect, (Rect{{10, 10}, {110, 40}}));
  EXPECT_EQ(recs[0].fill, Color32::gray(60));
  EXPECT_EQ(recs[0].radius, CornerRadius::same(6));
  const auto text = h.find_text("Save");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->fill, Color32::rgb(228, 233, 241));
  EXPECT_FLOAT_EQ(text->rect.center().x, 60.f);
  EXPECT_FLOAT_EQ(text->rect.center().y, 25.f);
}

}  // namespace paint_test
}  // namespace vrell::tk::testing
