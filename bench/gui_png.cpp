// PNG encoding of a 1600×960 window capture, as "ui.screenshot" answers it:
// `encode_png_rgba` beside a plain libpng call with the same settings
// (RGBA, 8 bits, compression level 1, every row filter) into memory. The
// ratio of the two is the cost of our wrapping around the library.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "gui/control/screenshot.hpp"

namespace {

constexpr std::uint32_t kWidth = 1600;
constexpr std::uint32_t kHeight = 960;

// A window-like picture: flat panels and bars over the background, with
// rows of small glyph-like marks (text) in them.
const std::vector<std::uint8_t>& capture() {
  static const std::vector<std::uint8_t> rgba = [] {
    std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t r = 0x1b, g = 0x1f, b = 0x27;
        if (y < 28 || (y > 940)) r = 0x27, g = 0x2c, b = 0x36;      // title and status bars
        else if (x < 320 || x > 1280) r = 0x21, g = 0x26, b = 0x2f;  // side panels
        const bool text_row = (y % 22) > 6 && (y % 22) < 17;
        const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u);
        if (text_row && (x % 140) < 110 && (h >> 27) < 9) r = 0xe4, g = 0xe9, b = 0xf1;  // glyph pixels
        std::uint8_t* p = &px[(std::size_t{y} * kWidth + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
      }
    return px;
  }();
  return rgba;
}

void BM_EncodePngRgba(benchmark::State& state) {
  const auto& rgba = capture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = olv::gui::encode_png_rgba(kWidth, kHeight, rgba);
    bytes = png->bytes.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Sink {
  std::vector<std::uint8_t> out;
};
void sink_write(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<Sink*>(png_get_io_ptr(png));
  s->out.insert(s->out.end(), data, data + n);
}
void sink_flush(png_structp) {}

// libpng alone, same settings.
void BM_EncodePngLibpng(benchmark::State& state) {
  const auto& rgba = capture();
  std::vector<png_bytep> rows(kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * kWidth * 4);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      state.SkipWithError("libpng failed");
      return;
    }
    png_set_write_fn(png, &sink, sink_write, sink_flush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bytes = sink.out.size();
    benchmark::DoNotOptimize(sink.out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
