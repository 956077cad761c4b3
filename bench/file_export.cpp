// file.export of a 50-node material graph (five outputs) at 2048 and 4096
// pixels into a fresh folder per iteration.
//
//   BM_FileExport   the command: one full-size cook on a copy of the
//                   package, every output encoded in memory, then written
//   BM_CookOnly     reference: the same full-size cook alone, stored nowhere
//
// Cooks start from an empty cache each iteration, so the ratio of the two
// is the cost of encoding and writing. Counter "peak RSS MiB": the
// process's peak resident memory after the run (benchmarks run in order, so
// it reads for the largest size run so far).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/commands/export_commands.hpp"
#include "engine/session.hpp"
#include "eval/tests/material_graph.hpp"

namespace {

using namespace olv;

std::int32_t log2_of(std::int64_t side) { return side >= 4096 ? 12 : 11; }

void peak_rss(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak RSS MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_FileExport(benchmark::State& state) {
  Session session(test::material_package(log2_of(state.range(0))), std::make_shared<SbsLibrary>());
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "olv-bench-export";
  std::filesystem::remove_all(root);
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    session.cook_cache = std::make_shared<CookCache>();
    const std::string dir = (root / std::to_string(run++)).string();
    state.ResumeTiming();
    auto r = session.execute_command("file.export", Json(JsonObject::from_entries({{"dir", Json(dir)}})));
    if (!r) state.SkipWithError(r.error().text().c_str());
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
  peak_rss(state);
}

void BM_CookOnly(benchmark::State& state) {
  Session session(test::material_package(log2_of(state.range(0))), std::make_shared<SbsLibrary>());
  for (auto _ : state) {
    state.PauseTiming();
    session.cook_cache = std::make_shared<CookCache>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(session.cook_graph_full_size(0));
  }
  peak_rss(state);
}

BENCHMARK(BM_CookOnly)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FileExport)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
