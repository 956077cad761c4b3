// The PBR materials of the library folder (assets/sbs/materials), each
// cooked in full (all six maps) at 2048² on all cores from a fresh cache.
//
//   BM_ColdCook/<name>  the heaviest material read from its package and
//                       cooked once, first in the process: nothing of it
//                       cached or compiled before
//   BM_Material/<name>  every material, a fresh cook cache each time
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/evaluator.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {
namespace {

constexpr std::uint32_t kSide = 2048;
// The slowest of the materials in BM_Material on the machine the figures
// were taken on.
constexpr const char* kHeaviest = "mossy_ground";

std::optional<PackageDocument> read_material(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(OLVENIC_SBS_SOURCE) / "materials" / (name + ".sbs");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  auto read = read_sbs_package(s.str(), path.string(), {});
  if (!read) return std::nullopt;
  PackageDocument doc = std::move(read->document);
  const auto log2 = static_cast<std::int32_t>(std::bit_width(kSide) - 1);
  doc.graphs.front().size = {log2, log2};
  return doc;
}

void cook(benchmark::State& state, const PackageDocument& doc) {
  CookCache cache;
  const GraphEvaluation e = evaluate_graph(doc, 0, EvalContext{}, cache);
  for (const auto& [id, r] : e.nodes)
    if (r.error) state.SkipWithError(r.error->c_str());
  benchmark::DoNotOptimize(e);
}

void BM_ColdCook(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    const std::optional<PackageDocument> doc = read_material(name);
    if (!doc) {
      state.SkipWithError(("cannot read " + name).c_str());
      return;
    }
    cook(state, *doc);
  }
}

void BM_Material(benchmark::State& state, const std::string& name) {
  const std::optional<PackageDocument> doc = read_material(name);
  if (!doc) {
    state.SkipWithError(("cannot read " + name).c_str());
    return;
  }
  for (auto _ : state) cook(state, *doc);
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
    benchmark::RegisterBenchmark(("BM_Material/" + name).c_str(), [name](benchmark::State& s) { BM_Material(s, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace olv
