// The text sheet drawn through the context, tessellated and rasterised on
// the CPU with the font atlas as the texture, against its golden image.
// OLVENIC_UPDATE_GOLDENS=1 rewrites the golden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "vrell-libs/toolkit/testing/raster.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"
#include "vrell-libs/toolkit/text/tests/text_sheet.hpp"

namespace vrell::tk::text {
namespace text_sheet_test {

using sheet::Gray;
using sheet::read_pgm;

void write_pgm(const std::string& path, const Gray& g) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << g.width << " " << g.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
}

// Pixels that differ by more than `tol`.
std::size_t mismatches(const Gray& a, const Gray& b, int tol) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (std::abs(a.pixels[i] - b.pixels[i]) > tol) ++bad;
  return bad;
}

TEST(TextSheet, CpuRenderingMatchesTheGolden) {
  auto fonts = std::make_shared<FontText>();
  ArabicFontInstaller({{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}}).update(*fonts, true, {});
  Context ctx(std::make_unique<ManualClock>());
  ctx.set_text_backend(fonts);
  RawInput raw;
  raw.screen_rect = Rect{{0.f, 0.f}, {sheet::kWidth, sheet::kHeight}};
  ctx.begin_frame(raw);
  sheet::draw(ctx);
  const FullOutput out = ctx.end_frame();
  // The atlas as the frame hands it to the renderer: the whole image, then
  // the rectangles that changed after it.
  ImageData atlas;
  for (const TextureUpload& u : out.textures_delta.set) {
    if (u.id != TextureManager::kFontAtlas) continue;
    if (!u.offset) {
      atlas = u.image;
      continue;
    }
    const auto [x0, y0] = *u.offset;
    for (std::uint32_t y = 0; y < u.image.height; ++y)
      for (std::uint32_t x = 0; x < u.image.width; ++x)
        atlas.pixels[static_cast<std::size_t>(y0 + y) * atlas.width + x0 + x] =
            u.image.pixels[static_cast<std::size_t>(y) * u.image.width + x];
  }
  ASSERT_GT(atlas.width, 0u);
  auto sampler = [&](TextureId, Vec2 uv) {
    const auto x = std::min(atlas.width - 1, static_cast<std::uint32_t>(std::max(0.f, uv.x * atlas.width)));
    const auto y = std::min(atlas.height - 1, static_cast<std::uint32_t>(std::max(0.f, uv.y * atlas.height)));
    return atlas.pixels[static_cast<std::size_t>(y) * atlas.width + x];
  };
  const auto img = testing::rasterize(testing::tessellate(out.shapes, ctx.pixels_per_point()), static_cast<std::uint32_t>(sheet::kWidth),
                                      static_cast<std::uint32_t>(sheet::kHeight), 1.f, Color32::black(), sampler);
  Gray got{img.width, img.height, {}};
  for (const Color32& c : img.pixels) got.pixels.push_back(c.r);

  const std::string golden = std::string(OLVENIC_TEST_DATA) + "/text_sheet.pgm";
  if (const char* u = std::getenv("OLVENIC_UPDATE_GOLDENS"); u && std::string(u) == "1") write_pgm(golden, got);
  const auto want = read_pgm(golden);
  ASSERT_TRUE(want) << golden;
  ASSERT_EQ(want->width, got.width);
  ASSERT_EQ(want->height, got.height);
  const std::size_t bad = mismatches(got, *want, 24);
  if (bad > got.pixels.size() / 200) {
    write_pgm(::testing::TempDir() + "text_sheet_actual.pgm", got);
    FAIL() << bad << " pixels differ; the actual image is in " << ::testing::TempDir();
  }
  // Ink everywhere it should be: the sheet is not blank.
  std::size_t lit = 0;
  for (auto v : got.pixels) lit += v > 128;
  EXPECT_GT(lit, got.pixels.size() / 50);
}

}  // namespace text_sheet_test
}  // namespace vrell::tk::text
