// The PBR materials of the library folder (assets/sbs/materials), each
// cooked in full (all six maps) at 2048² on all cores from a fresh cache.
//
//   BM_ColdCook/<name>  the heaviest material read from its package and
//                       cooked once, first in the process: nothing of it
//                       cached or compiled before
//   BM_Material/<name>  every material, a fresh cook cache each time
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/library_loops.hpp"

namespace olv {
namespace {

// The slowest of the materials in BM_Material on the machine the figures
// were taken on.
constexpr const char* kHeaviest = "polished_marble";

void BM_ColdCook(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    const std::optional<PackageDocument> doc = read_library_graph("materials", name);
    if (!doc) {
      state.SkipWithError(("cannot read " + name).c_str());
      return;
    }
    cook(state, *doc);
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark((std::string("BM_ColdCook/") + kHeaviest).c_str(),
                               [](benchmark::State& s) { BM_ColdCook(s, kHeaviest); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(OLVENIC_SBS_SOURCE) / "materials"))
    if (entry.path().extension() == ".sbs") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    benchmark::RegisterBenchmark(("BM_Material/" + name).c_str(),
                                 [name](benchmark::State& s) { BM_Graph(s, "materials", name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace olv
