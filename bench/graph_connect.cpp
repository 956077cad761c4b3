// graph.connect in a graph of 20000 nodes (a chain of blends, each wired to
// the next), run through the session as one undo step per call.
//
//   BM_ConnectCommand     the command: argument reading, the connection check
//                         (ports, value types), the snapshot, the graph's own
//                         copy for the edit, the cycle test and the recording
//   BM_CopyGraph          reference: one copy of the 20000-node graph, the
//                         price of the copy-on-write edit
//   BM_GraphConnect       reference: Graph::connect on the plain graph
#include <benchmark/benchmark.h>

#include <memory>

#include "core/json.hpp"
#include "engine/commands/connection_commands.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

constexpr int kNodes = 20000;

Graph big_graph() {
  Graph g("big");
  g.nodes.reserve(kNodes);
  for (int n = 0; n < kNodes; ++n) {
    const NodeId id = *g.add_node("blend", {float(n % 100) * 150.0f, float(n / 100) * 150.0f});
    g.nodes.back().params.emplace("opacity", Value::of_float(0.5f));
    if (n > 0) g.connections.push_back({id - 1, "output", id, "background"});
  }
  return g;
}

PackageDocument big_document() {
  PackageDocument doc("big");
  doc.graphs.push_back(big_graph());
  return doc;
}

// Wires node 10000 into the foreground of a node near the end, alternating
// between two targets so every call changes the graph.
Json connect_args(int i) {
  JsonObject o;
  o.insert_or_assign("from", Json(10000));
  o.insert_or_assign("to", Json(kNodes - 1 - (i % 2)));
  o.insert_or_assign("toPort", Json("foreground"));
  return Json(std::move(o));
}

void BM_ConnectCommand(benchmark::State& state) {
  Session session(big_document(), std::make_shared<const SbsLibrary>());
  int i = 0;
  for (auto _ : state) {
    auto r = handle_graph_connect(session, connect_args(i++));
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
}
BENCHMARK(BM_ConnectCommand)->Unit(benchmark::kMillisecond);

void BM_CopyGraph(benchmark::State& state) {
  const Graph g = big_graph();
  for (auto _ : state) {
    Graph copy = g;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyGraph)->Unit(benchmark::kMillisecond);

void BM_GraphConnect(benchmark::State& state) {
  Graph g = big_graph();
  int i = 0;
  for (auto _ : state) {
    auto r = g.connect(10000, "output", kNodes - 1 - (i++ % 2), "foreground");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GraphConnect)->Unit(benchmark::kMillisecond);

}  // namespace
