// Undoable parameter edits on a large package: 20 graphs of 500 nodes, 1000
// merged edits of one parameter (a slider drag) per iteration.
//
//   BM_MergedEdits      the session's edits: the first captures a snapshot
//                       that shares every graph; the others continue its
//                       undo group and change the node in place
//   BM_DeepCopyEdits    reference: the same edits with a snapshot that copies
//                       every graph
//   BM_UnmergedEdits    1000 edits that each record their own step (the
//                       history keeps the newest 200)
//
// An iteration is 1000 edits, so its time in milliseconds is the time per
// edit in microseconds. Counters: the heap the history holds after the run
// (measured as the heap released by clearing it), next to one deep copy of
// the document.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

constexpr int kEdits = 1000;

PackageDocument big_document() {
  PackageDocument doc("big");
  for (int g = 0; g < 20; ++g) {
    Graph graph("graph" + std::to_string(g));
    graph.nodes.reserve(500);
    for (int n = 0; n < 500; ++n) {
      NodeId id = *graph.add_node(n % 2 ? "blend" : "levels", {float(n), float(g)});
      Node& node = *graph.find_node(id);
      node.label = "node " + std::to_string(n);
      node.params.emplace("opacity", Value::of_float(0.5f));
      node.params.emplace("mode", Value::of_int(2));
      node.params.emplace("color", Value::of_color({1.0f, 0.5f, 0.25f, 1.0f}));
      if (n > 0) graph.connections.push_back({id - 1, "output", id, "source"});
    }
    doc.graphs.push_back(std::move(graph));
  }
  return doc;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// A copy of `g` that shares nothing with it, down to its nodes and wires.
Graph unshared_graph(const Graph& g) {
  Graph copy = g;
  copy.nodes = NodeList(std::vector<Node>(g.nodes.begin(), g.nodes.end()));
  copy.connections = ConnectionList(std::vector<Connection>(g.connections.begin(), g.connections.end()));
  return copy;
}

// A document whose graphs are copies of `doc`'s, sharing nothing.
PackageDocument deep_copy(const PackageDocument& doc) {
  PackageDocument copy = doc;
  copy.graphs.clear();
  for (const Graph& g : doc.graphs) copy.graphs.push_back(unshared_graph(g));
  return copy;
}

void set_counters(benchmark::State& state, std::size_t history_bytes, std::size_t document_bytes) {
  state.counters["history KiB"] = double(history_bytes) / 1024.0;
  state.counters["document KiB"] = double(document_bytes) / 1024.0;
}

// Heap held by one deep copy of the document.
std::size_t document_bytes(const PackageDocument& doc) {
  const std::size_t before = heap_in_use();
  PackageDocument copy = deep_copy(doc);
  const std::size_t after = heap_in_use();
  benchmark::DoNotOptimize(copy);
  return after - before;
}

// Runs `edits` and reports the heap the session's history holds afterwards.
template <class Edits>
void run(benchmark::State& state, Edits&& edits) {
  Session session(big_document(), std::make_shared<const SbsLibrary>());
  session.package.active_graph = 7;
  for (auto _ : state) {
    edits(session);
    session.finish_edit_gesture();
  }
  const std::size_t with_history = heap_in_use();
  const std::size_t steps = session.package.history.undo.size();
  session.clear_history();
  const std::size_t without = heap_in_use();
  set_counters(state, with_history - without, document_bytes(session.package.document));
  state.counters["steps"] = double(steps);
}

void BM_MergedEdits(benchmark::State& state) {
  run(state, [](Session& s) {
    for (int i = 0; i < kEdits; ++i)
      (void)transact_set_parameter(s, 250, "opacity", Value::of_float(float(i) / kEdits), "param:250:opacity");
  });
}
BENCHMARK(BM_MergedEdits)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeepCopyEdits(benchmark::State& state) {
  run(state, [](Session& s) {
    for (int i = 0; i < kEdits; ++i)
      (void)EditTransaction::run(s, "Set parameter", "param:250:opacity",
                                 [&](PackageState& p) -> std::expected<void, EngineError> {
                                   PackageDocument snapshot = deep_copy(p.document);
                                   benchmark::DoNotOptimize(snapshot);
                                   p.document.graphs[7].find_node(250)->params.insert_or_assign(
                                       "opacity", Value::of_float(float(i) / kEdits));
                                   return {};
                                 });
  });
}
BENCHMARK(BM_DeepCopyEdits)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UnmergedEdits(benchmark::State& state) {
  run(state, [](Session& s) {
    for (int i = 0; i < kEdits; ++i)
      (void)transact_set_parameter(s, 250, "opacity", Value::of_float(float(i) / kEdits), std::nullopt);
  });
}
BENCHMARK(BM_UnmergedEdits)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
