#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/siphash.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/atomic/resource_nodes.hpp"
#include "nodes/atomic/text.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/parameters.hpp"
#include "nodes/tests/support.hpp"

namespace olv {
namespace atomic_text_resource_test {

using namespace test;

Image text_image(const std::string& text, ValueMap more = {}, std::uint32_t size = 64) {
  more["text"] = Value::of_text(text);
  if (!more.count("fontsize")) more["fontsize"] = Value::of_float(0.2f);
  return cooked(cook_text(context_for("text", std::move(more), size, size)));
}

// A background whose alphas run below 0, inside 0..1 and above 1.
Image alpha_ramp() {
  return color_image(4, 1, {{0.2f, 0.4f, 0.6f, -0.5f},
                            {0.2f, 0.4f, 0.6f, 0.0f},
                            {0.3f, 0.5f, 0.7f, 0.25f},
                            {2.0f, -1.0f, 0.5f, 3.0f}});
}

// --------------------------------------------------------------------- text

TEST(TextCook, DefaultTextMatchesTheReviewedImage) {
  // "Olvenic" in grey at 256 × 256 with every parameter at its default; the
  // image was inspected by eye when this fingerprint was taken.
  const Image out = cooked(cook_text(context_for("text", {}, 256, 256)));
  ASSERT_FALSE(out.color());
  EXPECT_FLOAT_EQ(out.texel(69, 128, false)[0], 0.60800612f);
  EXPECT_FLOAT_EQ(out.texel(70, 128, false)[0], 1.0f);
  EXPECT_FLOAT_EQ(out.texel(71, 128, false)[0], 0.407993913f);
  EXPECT_FLOAT_EQ(out.texel(128, 128, false)[0], 0.0f);
  EXPECT_EQ(siphash13(out.data(), out.float_count() * sizeof(float)), 0xf7eaa518d0fa7cb0ULL);
}

TEST(TextCook, ExternalFontFails) {
  for (const ValueMap& p : {ValueMap{{"fontdata", Value::of_text("x")}},
                            ValueMap{{"fontdata", Value::of_text("serif.ttf")},
                                     {"text", Value::of_text("")},
                                     {"fontsize", Value::of_float(0)}}}) {
    const CookResult r = cook_text(context_for("text", p, 16, 16));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              "external fonts are not supported yet; clear Font reference to use the built-in "
              "stroke font");
  }
}

TEST(TextCook, TextsThatDrawAlike) {
  struct Case {
    std::string a, b;
  };
  const Case cases[] = {
      {"A\\nB", "A\nB"},            // the typed break is a line feed
      {"\xC3\xA9", "?"},            // é is not in the font
      {"\t", "?"},
      {"a\rb", "a?b"},
      {std::string(9999, ' ') + "XY", std::string(9999, ' ') + "X"},  // 10001st dropped
  };
  for (const Case& c : cases) EXPECT_TRUE(same_pixels(text_image(c.a), text_image(c.b))) << c.b;
  EXPECT_FALSE(same_pixels(text_image("A\\nB"), text_image("AB")));
}

TEST(TextCook, EmptyTextShowsTheBackground) {
  const Image back = alpha_ramp();
  const Image rgba = cooked(cook_text(context_for(
      "text", {{"text", Value::of_text("")}, {"color_mode", Value::of_bool(true)}}, 4, 1, {back})));
  const Rgba expected[] = {
      {0, 0, 0, 0}, {0, 0, 0, 0}, {0.3f, 0.5f, 0.7f, 0.25f}, {2.0f, -1.0f, 0.5f, 1.0f}};
  for (std::uint32_t x = 0; x < 4; ++x)
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba.texel(x, 0, false)[i], expected[x][i]) << x;
  const Image grey = cooked(cook_text(context_for("text", {{"text", Value::of_text("")}}, 4, 1, {back})));
  ASSERT_FALSE(grey.color());
  EXPECT_FLOAT_EQ(grey.texel(3, 0, false)[0], luma(expected[3]));
}

TEST(TextCook, WhiteStrokesOverOpaqueBlack) {
  // A full stop is a dot of radius r at glyph point (2, 6).
  const Image out = cooked(cook_text(context_for(
      "text", {{"text", Value::of_text(".")}, {"fontsize", Value::of_float(0.5f)},
               {"color_mode", Value::of_bool(true)}}, 64, 64)));
  // unit 4 px, r 1.4 units; the dot's centre: x = 32 + (2 - 2) · 4, y = 32 + 3 · 4.
  const Rgba centre = out.texel(32, 44, false);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(centre[i], 1.0f);
  const Rgba away = out.texel(32, 30, false);
  EXPECT_EQ(away, (Rgba{0, 0, 0, 1}));
  // Round: equal coverage at equal distances across and down.
  EXPECT_FLOAT_EQ(out.texel(32 + 2, 44, false)[0], out.texel(31 - 2, 44, false)[0]);
  EXPECT_FLOAT_EQ(out.texel(32, 44 + 2, false)[0], out.texel(32 + 2, 44, false)[0]);
}

TEST(TextCook, TilingContinuesGlyphsAcrossTheEdge) {
  // A left-aligned hyphen anchored near the right edge runs off it.
  const ValueMap p{{"text", Value::of_text("-")},
                   {"fontsize", Value::of_float(0.5f)},
                   {"alignment", Value::of_enum(0)},
                   {"position", Value::of_float2({0.4f, 0.0f})}};
  const Image tiled = cooked(cook_text(context_for("text", p, 64, 64, {}, true)));
  const Image plain = cooked(cook_text(context_for("text", p, 64, 64, {}, false)));
  // Hyphen from x = 57.6 + 4 to 57.6 + 12 pixels at y = 32.
  EXPECT_FLOAT_EQ(tiled.texel(63, 32, false)[0], 1.0f);
  EXPECT_FLOAT_EQ(tiled.texel(3, 32, false)[0], 1.0f);
  EXPECT_FLOAT_EQ(plain.texel(63, 32, false)[0], 1.0f);
  EXPECT_FLOAT_EQ(plain.texel(3, 32, false)[0], 0.0f);
}

TEST(TextCook, HugeStrokesStayWithinTheGridLimit) {
  // Glyphs scaled 330 times on a tiled 1024² image: every stroke crosses the
  // torus many times over, and its grown box covers the whole grid. The
  // grid lists a stroke only along its path, so a thousand characters cook;
  // ten thousand at 2048² exceed the grid limit (there, the bound on segment
  // tests) and fail before filling the grid.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += static_cast<char>('A' + (i * 7) % 26);
  const auto params = [&](std::size_t length) {
    return ValueMap{{"text", Value::of_text(text.substr(0, length))},
                    {"fontsize", Value::of_float(0.02f)},
                    {"matrix", Value::of_float4({330, 0, 0, 330})}};
  };
  TextLayoutParams layout;
  layout.fontsize = 0.02f;
  layout.matrix = {330, 0, 0, 330};
  const auto raster =
      CapsuleRaster::build(layout_text(split_text_lines(text.substr(0, 1000)), layout, 1024, 1024),
                           1024, 1024, text_stroke_radius(0.02f, 1024), true);
  ASSERT_TRUE(raster.has_value());
  EXPECT_LT(raster->grid().indices.size(), 2'000'000u);  // every box in full: 93.6 million
  const Image drawn = cooked(cook_text(context_for("text", params(1000), 1024, 1024, {}, true)));
  EXPECT_EQ(drawn.width(), 1024u);

  const CookResult over = cook_text(context_for("text", params(10000), 2048, 2048, {}, true));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(),
            "text strokes need more than 4194304 grid entries at this size (the limit); shorten "
            "the text or reduce its size or matrix");
}

TEST(TextCook, RaisedCancelFlagEndsTheCook) {
  std::atomic<bool> cancel{true};
  CookContext c = context_for("text", {}, 256, 256);
  c.cancel = &cancel;
  const CookResult r = cook_text(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cancelled");
}

// ------------------------------------------------------------ bitmap and SVG

// A resource loader that records the keys it is asked for.
struct FakeLoader {
  std::map<std::string, Image> images;
  std::shared_ptr<std::vector<std::string>> keys = std::make_shared<std::vector<std::string>>();

  ResourceLoader loader() const {
    return [images = images, keys = keys](std::string_view key) -> std::optional<Image> {
      keys->emplace_back(key);
      const auto it = images.find(std::string(key));
      if (it == images.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(BitmapResourceKey, TagsTheName) {
  struct Case {
    std::string name;
    std::int32_t space;
    std::string key;
  };
  const Case cases[] = {
      {"", 1, "\x01L"},
      {"", 0, ""},
      {"wood.png", 0, "wood.png"},
      {"wood.png", 1, "\x01Lwood.png"},
      {"wood.png", 2, "wood.png"},
      {"\x01x", 0, "\x01S\x01x"},
      {"\x01x", 1, "\x01L\x01x"},
  };
  for (const Case& c : cases) EXPECT_EQ(bitmap_resource_key(c.name, c.space), c.key) << c.name << c.space;
}

TEST(BitmapCook, EmptyResourceGivesTheCheckerboard) {
  FakeLoader fake;
  CookContext c = context_for("bitmap", {}, 256, 256);
  c.resource_loader = fake.loader();
  const Image out = cooked(cook_bitmap(c));
  EXPECT_EQ(*fake.keys, std::vector<std::string>{""});
  ASSERT_TRUE(out.color());
  for (std::uint32_t y : {0u, 31u, 32u, 255u})
    for (std::uint32_t x : {0u, 31u, 32u, 63u, 64u}) {
      const float expected = ((x / 32 + y / 32) % 2 == 0) ? 0.8f : 0.2f;
      const Rgba p = out.texel(x, y, false);
      EXPECT_EQ(p, (Rgba{expected, expected, expected, 1.0f})) << x << "," << y;
    }
  // Grey output when colour is off; no loader at all behaves as a miss.
  CookContext grey = context_for("bitmap", {{"color_mode", Value::of_bool(false)}}, 12, 5);
  const Image g = cooked(cook_bitmap(grey));
  EXPECT_FALSE(g.color());
  EXPECT_FLOAT_EQ(g.texel(0, 0, false)[0], 0.8f);
  EXPECT_FLOAT_EQ(g.texel(2, 0, false)[0], 0.2f);  // 8 squares across 12 pixels
}

TEST(BitmapCook, LoadsByKeyAndResamples) {
  const Image stored = color_image(2, 1, {{0, 0, 0, 1}, {1, 0.5f, 0.25f, 1}});
  FakeLoader fake;
  fake.images["\x01Lwood.png"] = stored;
  fake.images["\x01S\x01odd"] = stored;
  auto cook = [&](ValueMap p, std::uint32_t w, bool tiling) {
    CookContext c = context_for("bitmap", std::move(p), w, 1, {}, tiling);
    c.resource_loader = fake.loader();
    return cook_bitmap(c);
  };
  const ValueMap linear{{"resource", Value::of_text("wood.png")}, {"colour_space", Value::of_enum(1)}};
  // The node size equals the resource's: shared, not copied.
  EXPECT_TRUE(cooked(cook(linear, 2, false)).shares_buffer_with(stored));
  const Image wide = cooked(cook(linear, 4, true));
  EXPECT_FLOAT_EQ(wide.texel(0, 0, false)[0], 0.25f);  // wrapped enlargement
  // A name starting with byte 1 is protected by the sRGB tag.
  EXPECT_TRUE(cook({{"resource", Value::of_text("\x01odd")}}, 2, false).has_value());
  EXPECT_EQ(fake.keys->back(), "\x01S\x01odd");
  // Grey output converts by luma.
  const Image grey = cooked(cook({{"resource", Value::of_text("wood.png")},
                                  {"colour_space", Value::of_enum(1)},
                                  {"color_mode", Value::of_bool(false)}}, 2, false));
  EXPECT_FALSE(grey.color());
  EXPECT_FLOAT_EQ(grey.texel(1, 0, false)[0], luma(Rgba{1, 0.5f, 0.25f, 1}));
}

TEST(BitmapCook, MissingResourceFails) {
  FakeLoader fake;
  CookContext c = context_for("bitmap", {{"resource", Value::of_text("wood.png")}}, 8, 8);
  c.resource_loader = fake.loader();
  const CookResult r = cook_bitmap(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "no bitmap resource `wood.png`");
  // A linear request names the resource without its tag.
  c.parameters["colour_space"] = Value::of_enum(1);
  EXPECT_EQ(cook_bitmap(c).error(), "no bitmap resource `wood.png`");
  EXPECT_EQ(*fake.keys, (std::vector<std::string>{"wood.png", "\x01Lwood.png"}));
}

TEST(SvgCook, MissingDocumentFails) {
  FakeLoader fake;
  CookContext c = context_for("svg", {{"resource", Value::of_text("logo.svg")}}, 8, 8);
  c.resource_loader = fake.loader();
  const CookResult r = cook_svg(c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "SVG resource `logo.svg` could not be decoded");
  EXPECT_EQ(*fake.keys, std::vector<std::string>{"logo.svg"});
}

TEST(SvgCook, DrawingOverBackground) {
  // Half-transparent red over the background colour; a transparent pixel
  // over transparent black stays (0, 0, 0, 0).
  FakeLoader fake;
  fake.images["logo.svg"] = color_image(2, 1, {{1, 0, 0, 0.5f}, {0, 1, 0, 0}});
  auto cook = [&](ValueMap p, std::vector<std::optional<Image>> inputs, std::uint32_t w, bool tiling) {
    CookContext c = context_for("svg", std::move(p), w, 1, std::move(inputs), tiling);
    c.resource_loader = fake.loader();
    return cooked(cook_svg(c));
  };
  const Image over_blue = cook({{"resource", Value::of_text("logo.svg")},
                                {"background", Value::of_color({0, 0, 1, 1})}}, {}, 2, false);
  EXPECT_EQ(over_blue.texel(0, 0, false), (Rgba{0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(over_blue.texel(1, 0, false), (Rgba{0, 0, 1, 1}));
  const Image over_clear = cook({{"resource", Value::of_text("logo.svg")}}, {}, 2, false);
  EXPECT_EQ(over_clear.texel(0, 0, false), (Rgba{1, 0, 0, 0.5f}));
  EXPECT_EQ(over_clear.texel(1, 0, false), (Rgba{0, 0, 0, 0}));

  // With tiling the drawing is still enlarged with clamped edges, the
  // background with wrapped ones.
  const Image back = test::grey_image(2, 1, {0.0f, 1.0f});
  const Image tiled = cook({{"resource", Value::of_text("logo.svg")}}, {back}, 4, true);
  EXPECT_FLOAT_EQ(tiled.texel(0, 0, false)[3], 1.0f);
  // Pixel 0: drawing alpha 0.5 (clamped edge), background 0.25 (wrapped).
  EXPECT_FLOAT_EQ(tiled.texel(0, 0, false)[0], 0.5f * 1.0f + 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(tiled.texel(0, 0, false)[1], 0.25f * 0.5f);
}

TEST(SvgCook, NoDocumentShowsTheBackground) {
  const Image back = alpha_ramp();
  for (const ValueMap& p : {ValueMap{}, ValueMap{{"resource", Value::of_float(3)}}}) {
    const Image out = cooked(cook_svg(context_for("svg", p, 4, 1, {back})));
    const Rgba expected[] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0.3f, 0.5f, 0.7f, 0.25f}, {2.0f, -1.0f, 0.5f, 1.0f}};
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.texel(x, 0, false), expected[x]) << x;
  }
  const Image grey = cooked(cook_svg(context_for("svg", {{"color_mode", Value::of_bool(false)}}, 4, 1, {back})));
  EXPECT_FALSE(grey.color());
}

}  // namespace atomic_text_resource_test
}  // namespace olv
