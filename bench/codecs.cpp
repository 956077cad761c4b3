// Resource decoding and export encoding of a 4096² image: png (8 and 16
// bits), jpg, webp and exr. Each codec is measured beside a plain library
// call on the same bytes (stb_image / stb_image_write, libwebp) where one
// exists, so the figures read as the cost of our conversion around the codec.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "bench/support.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/codecs/resource_image.hpp"

namespace {

using namespace olv::bench;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSide = 4096;

const olv::Image& source() {
  static const olv::Image img = test_image(kSide, true);
  return img;
}

struct Variant {
  const char* ext;
  bool sixteen;
};
constexpr Variant kVariants[] = {{"png", false}, {"png", true}, {"jpg", false}, {"webp", false}, {"exr", false}};

const Bytes& encoded(int variant) {
  static Bytes cache[5];
  Bytes& b = cache[variant];
  if (b.empty()) b = *olv::encode_export_image(source(), kVariants[variant].ext, kVariants[variant].sixteen, true);
  return b;
}

void set_label(benchmark::State& state, int variant) {
  state.SetLabel(std::string(kVariants[variant].ext) + (kVariants[variant].sixteen ? "16" : ""));
  set_mpix(state, double(kSide) * kSide);
}

void BM_Decode(benchmark::State& state) {
  const int v = static_cast<int>(state.range(0));
  const Bytes& bytes = encoded(v);
  for (auto _ : state) benchmark::DoNotOptimize(olv::decode_resource_image(bytes, false));
  set_label(state, v);
}
BENCHMARK(BM_Decode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library alone: stb_image for png and jpg, libwebp for webp.
void BM_DecodeReference(benchmark::State& state) {
  const int v = static_cast<int>(state.range(0));
  const Bytes& bytes = encoded(v);
  for (auto _ : state) {
    int w = 0, h = 0, c = 0;
    if (v == 3) {
      WebPFree(WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h));
    } else if (v == 1) {
      stbi_image_free(stbi_load_16_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &c, 0));
    } else {
      stbi_image_free(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &c, 0));
    }
  }
  set_label(state, v);
}
BENCHMARK(BM_DecodeReference)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Encode(benchmark::State& state) {
  const int v = static_cast<int>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(olv::encode_export_image(source(), kVariants[v].ext, kVariants[v].sixteen, true));
  set_label(state, v);
}
BENCHMARK(BM_Encode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// stb_image_write on ready 8-bit samples (png, jpg quality 75), libwebp lossless.
void BM_EncodeReference(benchmark::State& state) {
  const int v = static_cast<int>(state.range(0));
  const olv::DisplayBytes rgba = olv::image_to_rgba8(source());
  const int side = static_cast<int>(kSide);
  for (auto _ : state) {
    Bytes out;
    auto sink = [](void* ctx, void* data, int size) {
      auto* o = static_cast<Bytes*>(ctx);
      o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (v == 0) {
      stbi_write_png_to_func(sink, &out, side, side, 4, rgba.data(), side * 4);
    } else if (v == 2) {
      stbi_write_jpg_to_func(sink, &out, side, side, 4, rgba.data(), 75);
    } else {
      std::uint8_t* webp = nullptr;
      WebPEncodeLosslessRGBA(rgba.data(), side, side, side * 4, &webp);
      WebPFree(webp);
    }
    benchmark::DoNotOptimize(out);
  }
  set_label(state, v);
}
BENCHMARK(BM_EncodeReference)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
