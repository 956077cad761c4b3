// Blur throughput in MPix/s on one thread and on all threads (the "threads"
// argument is the thread limit, 0 = all). With OLVENIC_BLUR_RAW=<file> the
// 2048² RGBA image is read from that file of raw native floats instead of
// being generated (bench/vips_blur.sh uses it to time the same image).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include <tbb/global_control.h>

#include "bench/support.hpp"
#include "image/image.hpp"
#include "nodes/ops.hpp"

namespace {

olv::Image pattern_image(std::uint32_t side) {
  return olv::Image::from_pixel_fn(side, side, true, [](std::uint32_t x, std::uint32_t y) {
    const float a = static_cast<float>((x * 7919u + y * 104729u) % 1024u) / 1023.f;
    return olv::Rgba{a, 1.f - a, a * 0.5f, 1.f};
  });
}

olv::Image bench_image(std::uint32_t side) {
  const char* raw = std::getenv("OLVENIC_BLUR_RAW");
  if (raw == nullptr || *raw == '\0' || side != 2048) return pattern_image(side);
  olv::ImageBuffer buf(side, side, true);
  std::FILE* f = std::fopen(raw, "rb");
  const bool ok = f != nullptr && std::fread(buf.data(), sizeof(float), buf.float_count(), f) == buf.float_count();
  if (f != nullptr) std::fclose(f);
  if (!ok) {
    std::fprintf(stderr, "cannot read %zu floats from %s\n", buf.float_count(), raw);
    std::exit(2);
  }
  return std::move(buf).publish();
}

using olv::bench::thread_limit;

// range(0): side; range(1): threads; the deviation is the template argument
// (Google Benchmark arguments are integers).
template <int Sigma>
void BM_Blur(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const olv::Image src = bench_image(side);
  auto limit = thread_limit(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(olv::blur_image(src, false, static_cast<float>(Sigma)));
  olv::bench::set_mpix(state, static_cast<double>(side) * side);
}
BENCHMARK_TEMPLATE(BM_Blur, 2)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Blur, 3)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Blur, 8)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Blur, 64)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// Grey images, as material graphs blur most (range(0): side, range(1):
// threads), next to a parallel copy of as many bytes: the ratio is the
// blur's time over the copy's.
template <int Sigma>
void BM_BlurGreyVsParallelCopy(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const olv::Image src = olv::Image::from_pixel_fn(side, side, false, [](std::uint32_t x, std::uint32_t y) {
    return olv::Rgba{static_cast<float>((x * 7919u + y * 104729u) % 1024u) / 1023.f, 0.f, 0.f, 1.f};
  });
  auto limit = thread_limit(state.range(1));
  const std::size_t bytes = src.float_count() * sizeof(float);
  std::vector<char> to(bytes, 0);
  olv::bench::ratio_row(
      state, [&] { benchmark::DoNotOptimize(olv::blur_image(src, true, static_cast<float>(Sigma))); },
      [&] {
        olv::bench::parallel_copy(reinterpret_cast<const char*>(src.data()), to.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      });
}
BENCHMARK_TEMPLATE(BM_BlurGreyVsParallelCopy, 2)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_BlurGreyVsParallelCopy, 8)->ArgNames({"side", "threads"})->Args({2048, 1})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// 8192² RGBA: a 1 GiB result, where scratch memory would page-fault GiBs.
BENCHMARK_TEMPLATE(BM_Blur, 64)->ArgNames({"side", "threads"})->Args({8192, 1})->Args({8192, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

#if OLVENIC_HAVE_VIPS
#include <vips/vips.h>

namespace {

// Rows of the speed table for the blur at deviation 3 on a 2048² RGBA float
// image in memory.
constexpr std::uint32_t kRowSide = 2048;
constexpr float kRowSigma = 3.f;

// The reference: a Gaussian blur of the same image in memory, computed in
// floats, with as many worker threads as ours gets. Its cache is off, so
// every call computes the blur anew.
class VipsBlur {
 public:
  explicit VipsBlur(const olv::Image& src) {
    static const bool started = [] {
      if (VIPS_INIT("bench_blur") != 0) return false;
      vips_cache_set_max(0);
      return true;
    }();
    if (!started) return;
    in_ = vips_image_new_from_memory(src.data(), src.float_count() * sizeof(float), static_cast<int>(src.width()),
                                     static_cast<int>(src.height()), static_cast<int>(src.channels()),
                                     VIPS_FORMAT_FLOAT);
  }
  VipsBlur(const VipsBlur&) = delete;
  VipsBlur& operator=(const VipsBlur&) = delete;
  ~VipsBlur() {
    if (in_ != nullptr) g_object_unref(in_);
  }
  bool ok() const { return in_ != nullptr; }

  // Blurs into a memory image; false when libvips fails.
  bool run(int threads) const {
    vips_concurrency_set(threads);
    VipsImage* out = nullptr;
    if (vips_gaussblur(in_, &out, static_cast<double>(kRowSigma), "precision", VIPS_PRECISION_FLOAT, nullptr) != 0)
      return false;
    VipsImage* mem = vips_image_new_memory();
    const bool ok = vips_image_write(out, mem) == 0 && vips_image_get_format(mem) == VIPS_FORMAT_FLOAT;
    benchmark::DoNotOptimize(VIPS_IMAGE_ADDR(mem, 0, 0));
    g_object_unref(mem);
    g_object_unref(out);
    return ok;
  }

 private:
  VipsImage* in_ = nullptr;
};

// Row "blur σ3 against libvips": ours and libvips alternately, both limited
// to range(0) threads; the ratio is our time over theirs.
void BM_Row_BlurVsVips(benchmark::State& state) {
  const olv::Image src = pattern_image(kRowSide);
  const VipsBlur vips(src);
  if (!vips.ok()) {
    state.SkipWithError("libvips did not start");
    return;
  }
  const auto threads = static_cast<int>(state.range(0));
  auto limit = thread_limit(threads);
  bool failed = false;
  olv::bench::ratio_row(
      state, [&] { benchmark::DoNotOptimize(olv::blur_image(src, false, kRowSigma)); },
      [&] { failed = !vips.run(threads) || failed; });
  if (failed) state.SkipWithError("vips_gaussblur failed");
}
BENCHMARK(BM_Row_BlurVsVips)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

namespace {

// Row "blur σ3, 4 threads against 1 thread": the same blur alternately on
// four threads and on one; the ratio is the four threads' time over the one's.
// cores_4 and cores_1 are the processor time the process took over the wall
// time of each: cores_4 well below 4 means the threads waited for cores (on
// a loaded machine) or for each other, not for the work.
void BM_Row_Blur4ThreadsVs1(benchmark::State& state) {
  const olv::Image src = pattern_image(2048);
  auto seconds = [](clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  double cpu[2] = {0, 0}, wall[2] = {0, 0};
  auto on = [&](std::size_t threads) {
    const double c0 = seconds(CLOCK_PROCESS_CPUTIME_ID), w0 = seconds(CLOCK_MONOTONIC);
    {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      benchmark::DoNotOptimize(olv::blur_image(src, false, 3.f));
    }
    cpu[threads == 1] += seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    wall[threads == 1] += seconds(CLOCK_MONOTONIC) - w0;
  };
  olv::bench::ratio_row(state, [&] { on(4); }, [&] { on(1); });
  state.counters["cores_4"] = wall[0] > 0 ? cpu[0] / wall[0] : 0.0;
  state.counters["cores_1"] = wall[1] > 0 ? cpu[1] / wall[1] : 0.0;
}
BENCHMARK(BM_Row_Blur4ThreadsVs1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling of the row above: a parallel copy of the blur's bytes (its
// 2048² RGBA image to a buffer already written) alternately on four threads
// and on one. A blur whose passes wait on memory scales no better than this.
void BM_ParallelCopy4ThreadsVs1(benchmark::State& state) {
  const olv::Image src = pattern_image(2048);
  const std::size_t bytes = src.float_count() * sizeof(float);
  std::vector<char> to(bytes, 0);
  auto on = [&](std::size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    olv::bench::parallel_copy(reinterpret_cast<const char*>(src.data()), to.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  };
  olv::bench::ratio_row(state, [&] { on(4); }, [&] { on(1); });
  state.counters["GB/s_4"] = benchmark::Counter(2.0 * static_cast<double>(bytes) * 1e-9 / (state.counters["ours_ms"] * 1e-3));
  state.counters["GB/s_1"] = benchmark::Counter(2.0 * static_cast<double>(bytes) * 1e-9 / (state.counters["reference_ms"] * 1e-3));
}
BENCHMARK(BM_ParallelCopy4ThreadsVs1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the fresh starts of bands cost: the blur of the row above on one
// thread shared among 16 runners (the first to start takes over the others'
// rows half a part at a time: about 60 bands of 34 rows on average) against
// one band. Each band runs its earlier passes a few rows beyond its own; on
// four threads a blur takes five or six bands.
void BM_Row_BlurSixteenBandsVs1(benchmark::State& state) {
  const olv::Image src = pattern_image(2048);
  auto on = [&](std::size_t runners) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    olv::blur_runners.store(runners);
    benchmark::DoNotOptimize(olv::blur_image(src, false, 3.f));
    olv::blur_runners.store(0);
  };
  olv::bench::ratio_row(state, [&] { on(16); }, [&] { on(1); });
}
BENCHMARK(BM_Row_BlurSixteenBandsVs1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
