// Node commands on large graphs.
//
//   BM_MergedParamCommands   1000 "graph.node.param" calls with "merge" on
//                            one node of a 10000-node graph (a slider drag):
//                            argument reading, value conversion and the
//                            merged undoable edit
//   BM_MergedParamEdits      reference: the same 1000 merged edits with the
//                            value already built (the edit alone; after the
//                            first, each changes the node in place and
//                            refreshes the package links)
//
//   BM_SelectUpstream        "graph.selectUpstream" from 1000 of 20000 nodes
//                            (each node fed by the one before it and by the
//                            one at half its id): one walk through every
//                            node in all
//   BM_SelectUpstreamNaive   reference: one full walk per start node
//                            (Graph::reachable_nodes), appending what is new
//
// Read the ratios of each pair; absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/json.hpp"
#include "engine/commands/graph_commands.hpp"
#include "engine/commands/node_edit_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

constexpr int kEdits = 1000;

Session param_session() {
  PackageDocument doc("big");
  Graph graph("graph");
  graph.nodes.reserve(10000);
  for (int n = 0; n < 10000; ++n) {
    const NodeId id = *graph.add_node("blend", {float(n), 0.0f});
    if (n > 0) graph.connections.push_back({id - 1, "output", id, "source"});
  }
  doc.graphs.push_back(std::move(graph));
  Session s(std::move(doc), std::make_shared<const SbsLibrary>());
  s.package.selection = {5000};
  return s;
}

void BM_MergedParamCommands(benchmark::State& state) {
  Session s = param_session();
  std::vector<Json> args;
  for (int i = 0; i < kEdits; ++i)
    args.push_back(*parse_json(R"({"param": "opacity", "merge": true, "value": )" + std::to_string(i / 1000.0) + "}"));
  for (auto _ : state) {
    for (const Json& a : args) benchmark::DoNotOptimize(handle_node_param(s, a));
    s.finish_edit_gesture();
  }
}
BENCHMARK(BM_MergedParamCommands)->Unit(benchmark::kMillisecond);

void BM_MergedParamEdits(benchmark::State& state) {
  Session s = param_session();
  const std::string key = "param:5000:opacity";
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i)
      benchmark::DoNotOptimize(transact_set_parameter(s, 5000, "opacity", Value::of_float(float(i) / 1000.0f), key));
    s.finish_edit_gesture();
  }
}
BENCHMARK(BM_MergedParamEdits)->Unit(benchmark::kMillisecond);

constexpr int kSelectNodes = 20000;
constexpr int kStarts = 1000;

Session upstream_session() {
  PackageDocument doc("big");
  Graph graph("graph");
  graph.nodes.reserve(kSelectNodes);
  for (int n = 1; n <= kSelectNodes; ++n) {
    (void)graph.add_node("blend", {0.0f, 0.0f});
    if (n > 1) graph.connections.push_back({NodeId(n - 1), "output", NodeId(n), "source"});
    if (n > 2) graph.connections.push_back({NodeId(n / 2), "output", NodeId(n), "destination"});
  }
  doc.graphs.push_back(std::move(graph));
  return Session(std::move(doc), std::make_shared<const SbsLibrary>());
}

Json start_ids() {
  JsonArray ids;
  for (int i = 0; i < kStarts; ++i) ids.emplace_back(std::uint64_t(kSelectNodes - i * (kSelectNodes / kStarts)));
  JsonObject o;
  o.insert_or_assign("ids", Json(std::move(ids)));
  return Json(std::move(o));
}

void BM_SelectUpstream(benchmark::State& state) {
  Session s = upstream_session();
  const Json args = start_ids();
  for (auto _ : state) benchmark::DoNotOptimize(select_linked_nodes(s, args, true));
  state.counters["selected"] = double(s.package.selection.size());
}
BENCHMARK(BM_SelectUpstream)->Unit(benchmark::kMillisecond);

void BM_SelectUpstreamNaive(benchmark::State& state) {
  Session s = upstream_session();
  const Json args = start_ids();
  std::vector<NodeId> starts;
  for (const Json& id : *args.get("ids")->if_array()) starts.push_back(id.uint_unchecked());
  for (auto _ : state) {
    const Graph& g = std::as_const(s.package.document).graphs[0];
    const GraphIndex index = g.nodes_by_id();
    std::vector<NodeId> selection = starts;
    std::unordered_set<NodeId> chosen(starts.begin(), starts.end());
    for (NodeId start : starts)
      for (NodeId n : Graph::reachable_nodes(index, start, true))
        if (chosen.insert(n).second) selection.push_back(n);
    benchmark::DoNotOptimize(selection);
    s.package.selection = std::move(selection);
  }
  state.counters["selected"] = double(s.package.selection.size());
}
BENCHMARK(BM_SelectUpstreamNaive)->Unit(benchmark::kMillisecond);

}  // namespace
