// Point-wise node throughput at 4096²: blend in every mode, levels, HSL, the 2D
// transformation, curve, gradient map and channels shuffle, next to a plain
// copy of an image of the same size into a new image (the same allocation and
// row loop, memcpy per row). The last argument is the thread limit, 0 = all
// threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <span>

#include <tbb/global_control.h>

#include "bench/support.hpp"
#include "image/image.hpp"
#include "nodes/atomic/blend.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/atomic/lookup.hpp"
#include "nodes/atomic/tone.hpp"
#include "nodes/atomic/transform.hpp"

namespace {

constexpr std::uint32_t kSide = 4096;

olv::Image test_image(bool color, unsigned salt) {
  return olv::Image::from_pixel_fn(kSide, kSide, color, [salt](std::uint32_t x, std::uint32_t y) {
    const float a = static_cast<float>((x * 7919u + y * 104729u + salt * 31u) % 1024u) / 1023.f;
    return olv::Rgba{a, 1.f - a, a * 0.5f, 0.25f + 0.5f * a};
  });
}

const olv::Image& foreground() {
  static const olv::Image img = test_image(true, 1);
  return img;
}
const olv::Image& background() {
  static const olv::Image img = test_image(true, 2);
  return img;
}

using olv::bench::thread_limit;

void set_mpix(benchmark::State& state) { olv::bench::set_mpix(state, double(kSide) * kSide); }

void BM_CopyColor(benchmark::State& state) {
  const olv::Image& src = foreground();
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(olv::Image::from_row_fn(kSide, kSide, true, [&](std::uint32_t y, std::span<float> out) {
      std::memcpy(out.data(), src.row(y), out.size_bytes());
    }));
  }
  set_mpix(state);
}
BENCHMARK(BM_CopyColor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlendColor(benchmark::State& state) {
  const std::optional<olv::Image> fg = foreground(), bg = background();
  auto limit = thread_limit(state.range(1));
  const olv::BlendParams p{static_cast<std::int32_t>(state.range(0)), 0.75f, true};
  for (auto _ : state) benchmark::DoNotOptimize(olv::blend_images(fg, bg, std::nullopt, p, kSide, kSide, false));
  set_mpix(state);
}
BENCHMARK(BM_BlendColor)
    ->ArgNames({"mode", "threads"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const olv::Image& grey_foreground() {
  static const olv::Image img = test_image(false, 3);
  return img;
}
const olv::Image& grey_background() {
  static const olv::Image img = test_image(false, 4);
  return img;
}

void BM_CopyGrey(benchmark::State& state) {
  const olv::Image& src = grey_foreground();
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(olv::Image::from_row_fn(kSide, kSide, false, [&](std::uint32_t y, std::span<float> out) {
      std::memcpy(out.data(), src.row(y), out.size_bytes());
    }));
  }
  set_mpix(state);
}
BENCHMARK(BM_CopyGrey)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Grey images blend four pixels per lane vector.
void BM_BlendGrey(benchmark::State& state) {
  const std::optional<olv::Image> fg = grey_foreground(), bg = grey_background();
  auto limit = thread_limit(state.range(1));
  const olv::BlendParams p{static_cast<std::int32_t>(state.range(0)), 0.75f, true};
  for (auto _ : state) benchmark::DoNotOptimize(olv::blend_images(fg, bg, std::nullopt, p, kSide, kSide, false));
  set_mpix(state);
}
BENCHMARK(BM_BlendGrey)
    ->ArgNames({"mode", "threads"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LevelsColor(benchmark::State& state) {
  const olv::Image& src = foreground();
  auto limit = thread_limit(state.range(1));
  olv::LevelsParams p;
  p.in_low = {0.1f, 0.1f, 0.1f, 0.0f};
  p.in_high = {0.9f, 0.9f, 0.9f, 1.0f};
  if (state.range(0) != 0) p.in_mid = {0.3f, 0.4f, 0.6f, 0.5f};  // midtone powers
  for (auto _ : state) benchmark::DoNotOptimize(olv::levels_image(src, p));
  set_mpix(state);
}
BENCHMARK(BM_LevelsColor)
    ->ArgNames({"midtones", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference of the ratio rows: the colour test image copied into a new
// image, row by row on all threads.
void copy_foreground() {
  const olv::Image& src = foreground();
  benchmark::DoNotOptimize(olv::Image::from_row_fn(kSide, kSide, true, [&](std::uint32_t y, std::span<float> out) {
    std::memcpy(out.data(), src.row(y), out.size_bytes());
  }));
}

// Row "levels, midtone ≠ 0.5, 4096²": the cook against a parallel copy of
// the image into a new one, both on all threads.
void BM_Row_LevelsMidtonesVsParallelCopy(benchmark::State& state) {
  const olv::Image& src = foreground();
  olv::LevelsParams p;
  p.in_low = {0.1f, 0.1f, 0.1f, 0.0f};
  p.in_high = {0.9f, 0.9f, 0.9f, 1.0f};
  p.in_mid = {0.3f, 0.4f, 0.6f, 0.5f};
  olv::bench::ratio_row(
      state, [&] { benchmark::DoNotOptimize(olv::levels_image(src, p)); },
      [&] { copy_foreground(); });
}
BENCHMARK(BM_Row_LevelsMidtonesVsParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HslColor(benchmark::State& state) {
  const olv::Image& src = foreground();
  auto limit = thread_limit(state.range(0));
  const olv::HslParams p{0.6f, 0.7f, 0.45f};
  for (auto _ : state) benchmark::DoNotOptimize(olv::hsl_image(src, p));
  set_mpix(state);
}
BENCHMARK(BM_HslColor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Row "HSL, 4096²": the cook against the same parallel copy.
void BM_Row_HslVsParallelCopy(benchmark::State& state) {
  const olv::Image& src = foreground();
  const olv::HslParams p{0.6f, 0.7f, 0.45f};
  olv::bench::ratio_row(
      state, [&] { benchmark::DoNotOptimize(olv::hsl_image(src, p)); }, [&] { copy_foreground(); });
}
BENCHMARK(BM_Row_HslVsParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Bilinear, with and without tiling: a shift by a fraction of a pixel
// (kind 0) or a rotation by about 0.1 turn scaled by 1.2 (kind 1).
void BM_TransformColor(benchmark::State& state) {
  const olv::Image& src = foreground();
  auto limit = thread_limit(state.range(2));
  olv::TransformParams p;
  if (state.range(0) == 0) {
    p.offset_x = 0.3f / kSide;
    p.offset_y = 0.1f;
  } else {
    p.matrix = {0.9708f, -0.7053f, 0.7053f, 0.9708f};
    p.offset_x = 0.1f;
  }
  const bool tiling = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(olv::transform_image(src, p, tiling));
  set_mpix(state);
}
BENCHMARK(BM_TransformColor)
    ->ArgNames({"rotate", "tiling", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// Table lookups: tone curve and gradient map (colour output), and a shuffle.
void BM_CurveColor(benchmark::State& state) {
  const olv::Image& src = foreground();
  auto limit = thread_limit(state.range(0));
  olv::Curve c = olv::Curve::default_identity();
  c.points.insert(c.points.begin() + 1, olv::CurvePoint{0.3f, 0.6f, {}, {}});
  const olv::CurveSamples samples = olv::curve_samples(c);
  for (auto _ : state) benchmark::DoNotOptimize(olv::curve_image(src, samples));
  set_mpix(state);
}
BENCHMARK(BM_CurveColor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Row "curve, 4096²": the cook against the same parallel copy.
void BM_Row_CurveVsParallelCopy(benchmark::State& state) {
  const olv::Image& src = foreground();
  olv::Curve c = olv::Curve::default_identity();
  c.points.insert(c.points.begin() + 1, olv::CurvePoint{0.3f, 0.6f, {}, {}});
  const olv::CurveSamples samples = olv::curve_samples(c);
  olv::bench::ratio_row(
      state, [&] { benchmark::DoNotOptimize(olv::curve_image(src, samples)); }, [&] { copy_foreground(); });
}
BENCHMARK(BM_Row_CurveVsParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientMapColor(benchmark::State& state) {
  const olv::Image& src = grey_foreground();
  auto limit = thread_limit(state.range(0));
  const olv::GradientSamples samples = olv::gradient_samples(olv::Gradient::default_black_white());
  for (auto _ : state) benchmark::DoNotOptimize(olv::gradient_map_image(src, samples, true));
  set_mpix(state);
}
BENCHMARK(BM_GradientMapColor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShuffleColor(benchmark::State& state) {
  const olv::Image& a = foreground();
  const olv::Image& b = background();
  auto limit = thread_limit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(olv::channels_shuffle_image(&a, &b, {2, 4, 9, 7}, kSide, kSide));
  set_mpix(state);
}
BENCHMARK(BM_ShuffleColor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The same cooks on one thread over a 256 × 64 colour image (256 KiB, held
// in the core's own cache): the arithmetic alone, without the memory
// traffic. Next to BM_*Color/threads:1 at 4096², it tells whether a cook is
// bound by its arithmetic or by memory.
const olv::Image& small_foreground() {
  static const olv::Image img = [] {
    const olv::Image& big = foreground();
    return olv::Image::from_row_fn(256, 64, true, [&](std::uint32_t y, std::span<float> out) {
      std::memcpy(out.data(), big.row(y), out.size_bytes());
    });
  }();
  return img;
}

void set_small_mpix(benchmark::State& state) { olv::bench::set_mpix(state, 256.0 * 64.0); }

void BM_InCache_Copy(benchmark::State& state) {
  const olv::Image& src = small_foreground();
  auto limit = thread_limit(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(olv::Image::from_row_fn(256, 64, true, [&](std::uint32_t y, std::span<float> out) {
      std::memcpy(out.data(), src.row(y), out.size_bytes());
    }));
  }
  set_small_mpix(state);
}
BENCHMARK(BM_InCache_Copy)->Unit(benchmark::kMicrosecond);

// Levels on one thread in cache. Midtones: 0 none, 1 three channels, 2 the
// red channel only (its kernels take more pixels a step than those of
// three); grey: a grey image of the same bytes (1024 × 64); lanes: vectors
// of at most 4, 8 or 16 lanes (as many as the processor has).
void BM_InCache_Levels(benchmark::State& state) {
  static const olv::Image grey = olv::Image::from_row_fn(1024, 64, false, [](std::uint32_t y, std::span<float> out) {
    std::memcpy(out.data(), grey_foreground().row(y), out.size_bytes());
  });
  const bool is_grey = state.range(1) != 0;
  const olv::Image& src = is_grey ? grey : small_foreground();
  auto limit = thread_limit(1);
  olv::LevelsParams p;
  p.in_low = {0.1f, 0.1f, 0.1f, 0.0f};
  p.in_high = {0.9f, 0.9f, 0.9f, 1.0f};
  if (state.range(0) == 1) p.in_mid = {0.3f, 0.4f, 0.6f, 0.5f};
  if (state.range(0) == 2) p.in_mid = {0.3f, 0.5f, 0.5f, 0.5f};
  olv::lanes::width_limit.store(static_cast<std::size_t>(state.range(2)));
  for (auto _ : state) benchmark::DoNotOptimize(olv::levels_image(src, p));
  olv::lanes::width_limit.store(16);
  olv::bench::set_mpix(state, is_grey ? 1024.0 * 64.0 : 256.0 * 64.0);
}
BENCHMARK(BM_InCache_Levels)
    ->ArgNames({"midtones", "grey", "lanes"})
    ->Args({0, 0, 16})
    ->Args({1, 0, 16})
    ->Args({2, 0, 16})
    ->Args({1, 1, 16})
    ->Args({1, 0, 8})
    ->Args({1, 1, 8})
    ->Args({1, 0, 4})
    ->Args({1, 1, 4})
    ->Unit(benchmark::kMicrosecond);

void BM_InCache_Hsl(benchmark::State& state) {
  const olv::Image& src = small_foreground();
  auto limit = thread_limit(1);
  const olv::HslParams p{0.6f, 0.7f, 0.45f};
  for (auto _ : state) benchmark::DoNotOptimize(olv::hsl_image(src, p));
  set_small_mpix(state);
}
BENCHMARK(BM_InCache_Hsl)->Unit(benchmark::kMicrosecond);

void BM_InCache_Curve(benchmark::State& state) {
  const olv::Image& src = small_foreground();
  auto limit = thread_limit(1);
  olv::Curve c = olv::Curve::default_identity();
  c.points.insert(c.points.begin() + 1, olv::CurvePoint{0.3f, 0.6f, {}, {}});
  const olv::CurveSamples samples = olv::curve_samples(c);
  for (auto _ : state) benchmark::DoNotOptimize(olv::curve_image(src, samples));
  set_small_mpix(state);
}
BENCHMARK(BM_InCache_Curve)->Unit(benchmark::kMicrosecond);

}  // namespace
