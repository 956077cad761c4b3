// The GUI's JSON and settings text: the "As JSON" text of a large function
// graph (written every frame while the section is open) against writing the
// same graph as a value tree, and writing and reading a stress GUI state
// against copying it.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/json/json_bridge.hpp"
#include "gui/state/ui_state.hpp"

namespace {

using namespace olv;

FunctionGraph big_graph(std::uint32_t n) {
  FunctionGraph g;
  for (std::uint32_t k = 1; k <= n; ++k) {
    FunctionNode node;
    node.id = k;
    node.type_code = 256;
    node.op = k % 2 == 0 ? "add" : "const_float";
    if (k % 2 == 0) node.inputs = {k - 1, std::nullopt};
    else node.value = Value::of_float(static_cast<float>(k) * 0.37f);
    node.pos = {static_cast<float>(k) * 1.5f, -static_cast<float>(k)};
    g.nodes.push_back(std::move(node));
  }
  g.output = n;
  return g;
}

void BM_FunctionText4096(benchmark::State& state) {
  const FunctionGraph g = big_graph(4096);
  for (auto _ : state) benchmark::DoNotOptimize(gui::function_graph_to_pretty_json_text(g));
}
BENCHMARK(BM_FunctionText4096)->Unit(benchmark::kMillisecond);

// Reference: the same graph as a value tree.
void BM_FunctionTree4096(benchmark::State& state) {
  const Value v = Value::of_function(big_graph(4096));
  for (auto _ : state) benchmark::DoNotOptimize(gui::value_to_json_value(v));
}
BENCHMARK(BM_FunctionTree4096)->Unit(benchmark::kMillisecond);

gui::UiState stress_state() {
  gui::UiState s;
  for (int k = 0; k < 512; ++k) s.library_favorites.push_back("library/entry_" + std::to_string(k));
  for (int k = 0; k < 200; ++k) s.library_expanded.insert("category " + std::to_string(k));
  for (int k = 0; k < 12; ++k) s.recent.push_back("/home/user/materials/package_" + std::to_string(k) + ".sbs");
  for (int k = 0; k < 2000; ++k) {
    s.export_settings.skipped_outputs.insert("Graph" + std::to_string(k) + "/output");
    s.export_settings.color_spaces["Graph" + std::to_string(k) + "/basecolor"] = gui::ColorSpace::Linear;
  }
  return s;
}

void BM_UiStateWrite(benchmark::State& state) {
  const gui::UiState s = stress_state();
  for (auto _ : state) benchmark::DoNotOptimize(gui::ui_state_settings_text(s));
}
BENCHMARK(BM_UiStateWrite)->Unit(benchmark::kMicrosecond);

void BM_UiStateRead(benchmark::State& state) {
  const std::string text = *gui::ui_state_settings_text(stress_state());
  for (auto _ : state) benchmark::DoNotOptimize(gui::read_ui_state(text));
}
BENCHMARK(BM_UiStateRead)->Unit(benchmark::kMicrosecond);

// Reference: a copy of the state.
void BM_UiStateCopy(benchmark::State& state) {
  const gui::UiState s = stress_state();
  for (auto _ : state) {
    gui::UiState c = s;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_UiStateCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
