// Frames of the GUI's application object on the headless harness, at the
// window's start size of 1600 x 960 points: an idle frame (the frame update
// and drawing with nothing to do), and a frame that answers one "ping"
// control request (handed over as a connection thread hands it, answered
// through its reply channel).
#include <benchmark/benchmark.h>

#include "gui/testing/app_harness.hpp"

namespace {

using olv::gui::testing::AppHarness;

void BM_AppIdleFrame(benchmark::State& state) {
  AppHarness h;
  h.run(4);
  std::size_t shapes = 0;
  for (auto _ : state) {
    const auto& out = h.step();
    shapes = out.shapes.size();
  }
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppIdleFrame)->Unit(benchmark::kMillisecond);

void BM_AppFramePing(benchmark::State& state) {
  AppHarness h;
  h.run(4);
  for (auto _ : state) {
    olv::Receiver<olv::Json> reply = h.send("ping");
    h.step();
    auto got = reply.try_recv();
    if (got.status != olv::RecvStatus::Value) state.SkipWithError("no answer in the frame");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_AppFramePing)->Unit(benchmark::kMicrosecond);

}  // namespace
