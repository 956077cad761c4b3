#include "vrell-libs/toolkit/text/font_text.hpp"
#include "vrell-libs/toolkit/text/tests/font_text_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"
#include "vrell-libs/toolkit/style/style.hpp"
#include "vrell-libs/toolkit/text/icons.hpp"
#include "vrell-libs/toolkit/text/tests/drawn_icons.hpp"

namespace vrell::tk::text {
namespace font_text_test {

namespace fs = std::filesystem;

struct LogRecord {
  LogLevel level;
  std::string text;
};

struct Logs {
  std::vector<LogRecord> records;
  LogFn fn() {
    return [this](LogLevel l, std::string_view t) { records.push_back({l, std::string(t)}); };
  }
};

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A backend with the Arabic fallback installed from the system's DejaVu.
std::unique_ptr<FontText> with_arabic() {
  auto t = std::make_unique<FontText>();
  ArabicFontInstaller inst({{kDejaVu, 0}});
  inst.update(*t, true, {});
  t->begin_frame(1.f);
  return t;
}

fs::path temp_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("vrell-text-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(FontFamilies, FallbackChainsPerFamily) {
  FontText t;
  t.begin_frame(1.f);
  struct Case {
    char32_t c;
    FontFamily family;
    const char* font;
  };
  const Case cases[] = {
      {U'A', FontFamily::Proportional, "text"},
      {U'A', FontFamily::Monospace, "mono"},
      {0xE08A, FontFamily::Proportional, "icons"},  // icons are the proportional family's second font
      {0xE08A, FontFamily::Monospace, ""},
      {U'\u062A', FontFamily::Proportional, ""},  // no Arabic until the fallback is installed
      {0x10FFFD, FontFamily::Proportional, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FontTextProbe::font_for(t, c.c, c.family), c.font) << std::hex << static_cast<std::uint32_t>(c.c);
  ASSERT_GE(t.definitions().proportional.size(), 2u);
  EXPECT_EQ(t.definitions().proportional[1], "icons");

  auto ar = with_arabic();
  EXPECT_EQ(FontTextProbe::font_for(*ar, U'\u062A', FontFamily::Proportional), "script-Arab");
  EXPECT_EQ(FontTextProbe::font_for(*ar, U'\u062A', FontFamily::Monospace), "script-Arab");
  EXPECT_EQ(FontTextProbe::font_for(*ar, U'A', FontFamily::Proportional), "text");
  EXPECT_EQ(ar->definitions().proportional.back(), "script-Arab");
  EXPECT_EQ(ar->definitions().monospace.back(), "script-Arab");
}

TEST(ArabicFont, SearchOrderSkipsUnusableCandidatesAndLogs) {
  const fs::path d = temp_dir("search");
  std::ofstream(d / "empty.ttf").close();
  fs::create_directories(d / "dir.ttf");
  const std::vector<FontCandidate> candidates = {
      {(d / "missing.ttf").string(), 0}, {(d / "empty.ttf").string(), 0}, {(d / "dir.ttf").string(), 0}, {kDejaVu, 0}};
  Logs logs;
  auto f = find_arabic_font(candidates, logs.fn());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "script-Arab");
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].level, LogLevel::Info);
  EXPECT_EQ(logs.records[0].text, "UI font fallback for Arabic: " + kDejaVu);
  EXPECT_EQ(arabic_font_candidates().size(), 7u);
  EXPECT_EQ(arabic_font_candidates()[4].path, kDejaVu);
  fs::remove_all(d);
}

TEST(ArabicFont, MissingFontLogsAndDrawsBoxesUntilOneAppears) {
  const fs::path d = temp_dir("missing");
  const fs::path late = d / "late.ttf";
  FontText t;
  ArabicFontInstaller inst({{late.string(), 0}});
  Logs logs;
  inst.update(t, false, logs.fn());  // not wanted: nothing looked at
  EXPECT_TRUE(logs.records.empty());
  inst.update(t, true, logs.fn());
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].level, LogLevel::Warning);
  EXPECT_EQ(logs.records[0].text, "no font found for Arabic text; system fonts may show boxes");
  EXPECT_FALSE(inst.installed());

  t.begin_frame(1.f);
  auto g = t.layout({"\u062A\u0631\u0627\u062C\u0639", {12.f}});  // five letters, five boxes
  EXPECT_EQ(g->glyphs.size(), 5u);
  EXPECT_NEAR(g->size.x, 5 * 0.6f * 12.f, 0.01f);
  for (const auto& p : FontTextProbe::glyph_run(t, "\u062A\u0631", {12.f})) EXPECT_EQ(p.font, "");

  // A file there that is no font is taken (the search reads, it does not
  // parse) and then skipped by the font loading with a log line: boxes.
  {
    std::ofstream(late) << "not a font";
    FontText u({}, logs.fn());
    ArabicFontInstaller bad({{late.string(), 0}});
    bad.update(u, true, logs.fn());
    u.begin_frame(1.f);
    EXPECT_TRUE(logs.records.back().text.starts_with("font \"script-Arab\" could not be loaded")) << logs.records.back().text;
    EXPECT_EQ(FontTextProbe::font_for(u, U'\u062A', FontFamily::Proportional), "");
    EXPECT_EQ(u.layout({"\u062A", {12.f}})->glyphs.size(), 1u);
    fs::remove(late);
    logs.records.clear();
  }

  // The search runs again at the next call and finds a file that appeared.
  fs::copy_file(kDejaVu, late);
  inst.update(t, true, logs.fn());
  EXPECT_TRUE(inst.installed());
  EXPECT_EQ(logs.records.back().text, "UI font fallback for Arabic: " + late.string());
  inst.update(t, true, logs.fn());  // installed: no more searching
  EXPECT_EQ(logs.records.size(), 1u);
  t.begin_frame(1.f);
  EXPECT_EQ(FontTextProbe::font_for(t, U'\u062A', FontFamily::Proportional), "script-Arab");
  fs::remove_all(d);
}

TEST(FontFamilies, FontThatFailsToLoadIsSkippedWithALogLine) {
  FontDefinitions defs = FontDefinitions::defaults();
  FontData broken;
  broken.name = "broken";
  broken.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(300, 0x5A));
  defs.add(broken);
  defs.proportional.insert(defs.proportional.begin(), "broken");
  Logs logs;
  FontText t(defs, logs.fn());
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].level, LogLevel::Warning);
  EXPECT_TRUE(logs.records[0].text.starts_with("font \"broken\" could not be loaded")) << logs.records[0].text;
  t.begin_frame(1.f);
  EXPECT_EQ(FontTextProbe::font_for(t, U'A', FontFamily::Proportional), "text");
  EXPECT_GT(t.layout({"Abc", {12.f}})->size.x, 0.f);
}

TEST(Shaping, ArabicIsJoinedAndRightToLeftInsideALeftToRightRow) {
  auto t = with_arabic();
  const FontId f{14.f};
  // "تراجع": the joining letters take their contextual forms.
  const std::string undo = "\u062A\u0631\u0627\u062C\u0639";
  const auto run = FontTextProbe::glyph_run(*t, undo, f);
  ASSERT_EQ(run.size(), 5u);
  auto glyph_at = [&](std::uint32_t byte) {
    return *std::find_if(run.begin(), run.end(), [&](const auto& p) { return p.byte_offset == byte; });
  };
  EXPECT_NE(glyph_at(0).glyph_index, FontTextProbe::nominal_glyph(*t, "script-Arab", U'\u062A'));  // initial teh
  EXPECT_NE(glyph_at(2).glyph_index, FontTextProbe::nominal_glyph(*t, "script-Arab", U'\u0631'));  // final reh
  EXPECT_NE(glyph_at(6).glyph_index, FontTextProbe::nominal_glyph(*t, "script-Arab", U'\u062C'));  // initial jeem
  EXPECT_NE(glyph_at(8).glyph_index, FontTextProbe::nominal_glyph(*t, "script-Arab", U'\u0639'));  // final ain
  // Visual order: the first letter is drawn rightmost.
  for (std::size_t i = 1; i < run.size(); ++i) EXPECT_LT(run[i].byte_offset, run[i - 1].byte_offset);

  // "حفظ (Ctrl+S)": the Arabic word right to left, then the rest left to right.
  const std::string save = "\u062D\u0641\u0638 (Ctrl+S)";
  const auto row = FontTextProbe::glyph_run(*t, save, f);
  std::vector<std::uint32_t> offsets;
  for (const auto& p : row) offsets.push_back(p.byte_offset);
  const std::vector<std::uint32_t> expected = {4, 2, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(offsets, expected);
  EXPECT_NE(row[0].glyph_index, FontTextProbe::nominal_glyph(*t, "script-Arab", U'\u0638'));  // final zah
  EXPECT_EQ(row[4].font, "text");  // punctuation follows the family's order
  EXPECT_EQ(row[4].glyph_index, FontTextProbe::nominal_glyph(*t, "text", U'('));  // not mirrored
  // The galley agrees: the glyph of byte 0 lies right of bytes 2 and 4 and
  // left of the parenthesis.
  auto g = t->layout({save, f});
  auto x_of = [&](std::uint32_t byte) {
    for (const Glyph& gl : g->glyphs)
      if (gl.byte_offset == byte) return gl.rect.min.x;
    return -1.f;
  };
  EXPECT_GT(x_of(0), x_of(2));
  EXPECT_GT(x_of(2), x_of(4));
  EXPECT_LT(x_of(0), x_of(7));
  EXPECT_LT(x_of(7), x_of(8));
}

TEST(Shaping, IsolatesKeepAnArabicNameFromReorderingWhatFollows) {
  auto t = with_arabic();
  const FontId f{14.f};
  // An Arabic name ending in a digit, then " - 3D View". Without the
  // isolate the digit joins the Arabic run and lands left of it.
  const std::string name = "\u0645\u0643\u0639\u0628 3";  // bytes 0..9
  for (const bool isolated : {false, true}) {
    const std::string text = isolated ? "\u2068" + name + "\u2069 - 3D View" : name + " - 3D View";
    const std::size_t three = text.find("3D");
    const std::size_t digit = text.find(" 3") + 1;
    const auto run = FontTextProbe::glyph_run(*t, text, f);
    std::vector<std::uint32_t> order;
    for (const auto& p : run) {
      EXPECT_FALSE(p.font.empty()) << "a box for byte " << p.byte_offset;
      order.push_back(p.byte_offset);
    }
    const auto pos = [&](std::size_t byte) {
      return std::find(order.begin(), order.end(), static_cast<std::uint32_t>(byte)) - order.begin();
    };
    // "3D View" reads left to right after everything of the name.
    EXPECT_LT(pos(three), pos(three + 1));
    if (isolated) {
      EXPECT_LT(pos(digit), pos(three));
      for (std::size_t b = 3; b < 11; b += 2) EXPECT_LT(pos(b), pos(three)) << b;
    }
  }
  // The marks take no room.
  EXPECT_EQ(t->text_width("\u2068ab\u2069", f), t->text_width("ab", f));
}

TEST(Measuring, ElidesWhereABisectionOnMeasuredWidthsSays) {
  FontText t;
  t.begin_frame(1.f);
  const FontId f{12.f};
  const std::vector<std::string> texts = {"Base Color", "Ambient occlusion (baked)", "Wicker weave", "W", "iiiiiiiiii",
                                          "\u00c9t\u00e9 \u2014 caf\u00e9"};
  const std::vector<float> widths = {0.5f, 8.f, 14.f, 20.f, 33.3f, 47.f, 60.f, 500.f};
  for (const std::string& text : texts) {
    // Character starts (code points).
    std::vector<std::size_t> bounds = {0};
    for (std::size_t i = 1; i <= text.size(); ++i)
      if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    const std::size_t n = bounds.size() - 1;
    for (float w : widths) {
      LayoutJob job{text, f, Color32::white(), w, true};
      auto g = t.layout(job);
      std::string expected = text;
      if (t.text_width(text, f) > w) {
        std::size_t lo = 0, hi = n - 1;
        while (lo < hi) {
          const std::size_t mid = (lo + hi + 1) / 2;
          if (t.text_width(text.substr(0, bounds[mid]) + "\u2026", f) <= w) lo = mid;
          else hi = mid - 1;
        }
        expected = text.substr(0, bounds[lo]) + "\u2026";
      }
      EXPECT_EQ(g->job.text, expected) << text << " at " << w;
      EXPECT_EQ(g->elided, expected != text);
      EXPECT_EQ(g->rows.size(), 1u);
      if (expected.size() > std::string_view("\u2026").size()) {
        EXPECT_LE(g->size.x, w + 1e-3f) << text << " at " << w;
      }
    }
  }
}

TEST(Measuring, WrapsAtSpacesAndCutsLongWords) {
  FontText t;
  t.begin_frame(1.f);
  const FontId f{12.f};
  const float w = t.text_width("Graph items", f) + 1.f;
  auto g = t.layout({"Graph items Graph items Graph", f, Color32::white(), w});
  ASSERT_EQ(g->rows.size(), 3u);
  for (const GalleyRow& r : g->rows) EXPECT_LE(r.rect.width(), w);
  EXPECT_NEAR(g->rows[0].rect.width(), t.text_width("Graph items", f), 0.01f);
  // A word longer than the width is cut anywhere.
  g = t.layout({"Supercalifragilistic", f, Color32::white(), 30.f});
  EXPECT_GT(g->rows.size(), 2u);
  for (const GalleyRow& r : g->rows) EXPECT_LE(r.rect.width(), 30.f);
  // Newlines start rows; the empty text is one empty row.
  g = t.layout({"a\n\nb", f});
  EXPECT_EQ(g->rows.size(), 3u);
  EXPECT_TRUE(g->rows[0].ends_with_newline);
  g = t.layout({"", f});
  EXPECT_EQ(g->rows.size(), 1u);
  EXPECT_EQ(g->size.x, 0.f);
  EXPECT_FLOAT_EQ(g->size.y, t.row_height(f));
  // Invalid UTF-8 is laid out, not refused; so are sizes that make no sense.
  EXPECT_GT(t.layout({"a\xff\xfe" "b", f})->glyphs.size(), 1u);
  for (float size : {NAN, -3.f, 0.f, INFINITY, 1e9f}) EXPECT_GE(t.layout({"Ab", {size}})->size.x, 0.f);
}

// The font atlas as last handed over for upload: the whole image, taken
// whenever it changed.
struct AtlasCopy {
  ImageData image;
  const ImageData& of(FontText& t) {
    ImageData up;
    if (t.take_atlas_update(up)) image = std::move(up);
    return image;
  }
};

// Glyph boxes come from the atlas at the frame's pixel size: a capital's
// height in pixels follows size × pixels per point at every size.
TEST(Atlas, GlyphsAreRasterisedPerPixelSize) {
  const Style style;
  struct Case {
    TextStyle ts;
    float size;
  };
  const Case styles[] = {{TextStyle::small(), 10.f},
                         {TextStyle::body(), 12.f},
                         {TextStyle::button(), 12.f},
                         {TextStyle::heading(), 14.f},
                         {TextStyle::monospace(), 11.5f}};
  for (const Case& c : styles) EXPECT_EQ(style.font(c.ts).size, c.size);
  EXPECT_EQ(style.font(TextStyle::monospace()).family, FontFamily::Monospace);

  FontText t;
  AtlasCopy atlas;
  for (float ppp : {1.f, 2.f}) {
    t.begin_frame(ppp);
    for (float size : {5.5f, 10.f, 11.5f, 14.f, 24.f, 48.f, 192.f}) {
      auto g = t.layout({"H", {size}});
      ASSERT_EQ(g->glyphs.size(), 1u);
      const float h_px = g->glyphs[0].rect.height() * ppp;
      EXPECT_NEAR(h_px, 0.729f * size * ppp, 1.5f) << size << " at " << ppp;
      // The texels under the glyph's uv rect are exactly its pixel size.
      EXPECT_NEAR(g->glyphs[0].uv.height() * static_cast<float>(atlas.of(t).height), h_px, 0.01f);
    }
  }
  EXPECT_EQ(atlas.of(t).pixels[0], Color32::white());
}

TEST(Atlas, GrowingKeepsEarlierGalleysOnTheirTexels) {
  FontText t;
  t.begin_frame(1.f);
  auto first = t.layout({"Ag", {12.f}});
  AtlasCopy atlas;
  const std::uint32_t h0 = atlas.of(t).height;
  auto texel = [&](const Glyph& g) {
    const ImageData& a = atlas.of(t);
    const auto x = static_cast<std::uint32_t>(g.uv.center().x * static_cast<float>(a.width));
    const auto y = static_cast<std::uint32_t>(g.uv.min.y * static_cast<float>(a.height));
    return std::pair(x, y);
  };
  const auto before = texel(first->glyphs[0]);
  // Large icons fill the atlas until it grows.
  std::string icons;
  for (char32_t c : drawn_icons()) {
    icons += static_cast<char>(0xE0 | (c >> 12));
    icons += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    icons += static_cast<char>(0x80 | (c & 0x3F));
  }
  for (float size = 100.f; atlas.of(t).height == h0 && size < 200.f; size += 10.f) t.layout({icons, {size}});
  ASSERT_GT(atlas.of(t).height, h0);
  EXPECT_EQ(texel(first->glyphs[0]), before);
  EXPECT_EQ(atlas.of(t).pixels[0], Color32::white());
  ImageData up;
  EXPECT_FALSE(t.take_atlas_update(up)) << "taken once";
}

TEST(Atlas, OnlyTheChangedRectanglesAreUploaded) {
  FontText t;
  t.begin_frame(1.f);
  t.layout({"Parameter", {12.f}});
  std::vector<TextureUpload> ups;
  ASSERT_TRUE(t.take_atlas_changes(ups));
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_FALSE(ups[0].offset) << "the first upload is the whole atlas";
  ImageData mirror = ups[0].image;
  EXPECT_FALSE(t.take_atlas_changes(ups));

  // New glyphs on two sizes (two shelves): a patch per shelf, small, and
  // the patched copy equals the atlas.
  ups.clear();
  t.layout({"xyzQWK", {12.f}});
  t.layout({"big", {30.f}});
  ASSERT_TRUE(t.take_atlas_changes(ups));
  ASSERT_GE(ups.size(), 2u);
  std::size_t texels = 0;
  for (const TextureUpload& u : ups) {
    ASSERT_TRUE(u.offset);
    EXPECT_EQ(u.id, TextureManager::kFontAtlas);
    texels += u.image.pixels.size();
    const auto [x0, y0] = *u.offset;
    for (std::uint32_t y = 0; y < u.image.height; ++y)
      for (std::uint32_t x = 0; x < u.image.width; ++x)
        mirror.pixels[(y0 + y) * mirror.width + x0 + x] = u.image.pixels[y * u.image.width + x];
  }
  EXPECT_LT(texels * 20, mirror.pixels.size()) << "patches, not the atlas";
  // The same texts laid out afresh make this atlas, handed over whole.
  FontText fresh;
  fresh.begin_frame(1.f);
  for (const char* text : {"Parameter", "xyzQWK"}) fresh.layout({text, {12.f}});
  fresh.layout({"big", {30.f}});
  ImageData whole;
  ASSERT_TRUE(fresh.take_atlas_update(whole));
  EXPECT_EQ(mirror.pixels, whole.pixels);
  // Text already rasterised uploads nothing.
  ups.clear();
  t.layout({"Parameter", {12.f}});
  EXPECT_FALSE(t.take_atlas_changes(ups));
}

TEST(Atlas, AFullAtlasIsRebuiltAtTheNextFrame) {
  FontText t;
  t.begin_frame(1.f);
  // Icons of 900 pixels: four fit the largest atlas, the fifth does not.
  const std::string icons = "\uE46A\uE6C8\uE464\uE1BC\uE2B8\uECE0";
  auto crowded = t.layout({icons, {900.f}});
  EXPECT_LT(crowded->glyphs.size(), 6u);
  const auto gen = t.generation();
  t.begin_frame(1.f);
  EXPECT_NE(t.generation(), gen);
  AtlasCopy atlas;
  EXPECT_EQ(atlas.of(t).pixels[0], Color32::white());
  EXPECT_EQ(t.layout({"\uE46A", {900.f}})->glyphs.size(), 1u);
  EXPECT_EQ(t.layout({"Ag", {12.f}})->glyphs.size(), 2u);
}

TEST(LayoutCache, SameLabelsTwiceShapeEachOnce) {
  FontText t;
  t.begin_frame(1.f);
  std::vector<std::string> labels;
  for (int i = 0; i < 1000; ++i) labels.push_back("Parameter " + std::to_string(i));
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& l : labels) t.layout({l, {12.f}});
  EXPECT_EQ(FontTextProbe::stats(t).shaped, 1000u);
  EXPECT_EQ(FontTextProbe::stats(t).cache_hits, 1000u);
  // Measured in one colour and drawn in another: shaped once.
  auto drawn = t.layout({labels[1], {12.f}, Color32::rgb(200, 10, 10)});
  EXPECT_EQ(FontTextProbe::stats(t).shaped, 1000u);
  EXPECT_EQ(drawn->job.color, Color32::rgb(200, 10, 10));
  EXPECT_EQ(drawn->glyphs.size(), t.layout({labels[1], {12.f}})->glyphs.size());
  EXPECT_EQ(t.layout({labels[1], {12.f}, Color32::rgb(200, 10, 10)}), drawn);
  // Another width or style is another layout; a new pixel size lays out again.
  t.layout({labels[0], {12.f}, Color32::white(), 40.f});
  t.layout({labels[0], {14.f}});
  EXPECT_EQ(FontTextProbe::stats(t).shaped, 1002u);
  const auto gen = t.generation();
  t.begin_frame(2.f);
  EXPECT_NE(t.generation(), gen);
  t.layout({labels[0], {12.f}});
  EXPECT_EQ(FontTextProbe::stats(t).shaped, 1003u);
}

TEST(LayoutCache, ContextFramesReuseGalleysAndShipTheAtlasWithTheFrame) {
  auto backend = std::make_shared<FontText>();
  Context ctx(std::make_unique<ManualClock>());
  ctx.set_text_backend(backend);
  for (int frame = 0; frame < 3; ++frame) {
    ctx.begin_frame({});
    for (int i = 0; i < 50; ++i) ctx.layout({"Label " + std::to_string(i), {12.f}});
    FullOutput out = ctx.end_frame();
    // Glyphs rasterised while laying out this frame are uploaded with it.
    const bool atlas_sent = std::any_of(out.textures_delta.set.begin(), out.textures_delta.set.end(),
                                        [](const TextureUpload& u) { return u.id == TextureManager::kFontAtlas; });
    EXPECT_EQ(atlas_sent, frame == 0);
  }
  EXPECT_EQ(FontTextProbe::stats(*backend).shaped, 50u);
  // A new zoom lays the labels out again at the new pixel size.
  ctx.begin_frame({});
  const float h1 = ctx.layout({"Label 0", {12.f}})->glyphs[0].uv.height();
  ctx.end_frame();
  ctx.set_zoom_factor(2.f);
  ctx.begin_frame({});
  EXPECT_NEAR(ctx.layout({"Label 0", {12.f}})->glyphs[0].uv.height(), 2.f * h1, 0.5f * h1);
  ctx.end_frame();
  EXPECT_EQ(FontTextProbe::stats(*backend).shaped, 51u);
}

}  // namespace font_text_test
}  // namespace vrell::tk::text
