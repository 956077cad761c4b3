// Dragging the value of one node of a large function graph: 1000 merged
// graph.function.edit value edits on a graph of 4096 nodes per iteration.
//
//   BM_MergedValueEdits   the command: read the edit, copy the graph, change
//                         the node, check the copy, store it as one undo step
//   BM_CopyAndCheck       reference: the copy and the check alone
//   BM_CopyOnly           reference: the copy alone
//
// An iteration is 1000 edits, so its time in milliseconds is the time per
// edit in microseconds; the ratios to the references show what the command
// adds to the work every edit must do.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/graph_validation.hpp"
#include "engine/commands/function_edit_commands.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

constexpr int kEdits = 1000;

// 2049 constants summed by a chain of 2047 adds: 4096 nodes, output the last add.
FunctionGraph big_function() {
  FunctionGraph g;
  g.nodes.reserve(4096);
  for (int i = 0; i < 2049; ++i) g.add_node("const_float1", {}, Value::of_float(float(i)));
  std::uint32_t sum = 1;
  for (std::uint32_t c = 2; c <= 2048; ++c) {
    const std::uint32_t in[] = {sum, c};
    sum = g.add_node("add", in, std::nullopt);
  }
  g.output = sum;
  return g;
}

Session session() {
  PackageDocument doc("p");
  Graph graph("fn");
  graph.function = big_function();
  doc.graphs.push_back(std::move(graph));
  return Session(std::move(doc), std::make_shared<const SbsLibrary>());
}

void BM_MergedValueEdits(benchmark::State& state) {
  Session s = session();
  std::vector<Json> edits;
  for (int i = 0; i < kEdits; ++i)
    edits.push_back(*parse_json(R"({"merge": true, "edit": ["value", 7, {"t": "float", "v": )" + std::to_string(i) + "}]}"));
  for (auto _ : state) {
    for (const Json& e : edits) {
      auto r = handle_graph_function_edit(s, e);
      if (!r) state.SkipWithError(r.error().text().c_str());
    }
    s.finish_edit_gesture();
  }
  state.counters["undo steps"] = double(s.package.history.undo.size());
}
BENCHMARK(BM_MergedValueEdits)->Unit(benchmark::kMillisecond);

void BM_CopyAndCheck(benchmark::State& state) {
  const FunctionGraph g = big_function();
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i) {
      FunctionGraph copy = g;
      copy.nodes[6].value = Value::of_float(float(i));
      benchmark::DoNotOptimize(validate_function_graph_tree(copy));
    }
  }
}
BENCHMARK(BM_CopyAndCheck)->Unit(benchmark::kMillisecond);

void BM_CopyOnly(benchmark::State& state) {
  const FunctionGraph g = big_function();
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i) {
      FunctionGraph copy = g;
      copy.nodes[6].value = Value::of_float(float(i));
      benchmark::DoNotOptimize(copy);
    }
  }
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

}  // namespace
