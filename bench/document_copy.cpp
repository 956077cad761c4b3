// Copying and comparing a large package: 200 graphs of 500 nodes (wired in
// a chain, with parameters and a function-valued parameter each 50 nodes)
// and 100 resources of 1 MiB.
//
//   BM_CopyDocument        clone_package_document (graphs and bytes shared)
//   BM_CopyGraphsAndBytes  reference: every graph (nodes and wires too) and
//                          every resource's bytes copied anew
//   BM_CompareCopies       a document against its copy: every graph walked,
//                          resources decided by hash and shared bytes
//   BM_CompareSeparate     a document against one built apart: the same walk,
//                          and every resource's bytes compared
//   BM_CompareFirstGraph   a copy whose first graph differs: stops at once
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/package.hpp"

namespace {

using namespace olv;

// A copy of `g` that shares nothing with it, down to its nodes and wires.
Graph unshared_graph(const Graph& g) {
  Graph copy = g;
  copy.nodes = NodeList(std::vector<Node>(g.nodes.begin(), g.nodes.end()));
  copy.connections = ConnectionList(std::vector<Connection>(g.connections.begin(), g.connections.end()));
  return copy;
}

PackageDocument big_document() {
  PackageDocument doc("big");
  for (int g = 0; g < 200; ++g) {
    Graph graph("graph" + std::to_string(g));
    graph.nodes.reserve(500);
    for (int n = 0; n < 500; ++n) {
      const NodeId id = *graph.add_node(n % 2 ? "blend" : "levels", {float(n), float(g)});
      Node& node = graph.nodes.back();
      node.label = "node " + std::to_string(n);
      node.params.emplace("opacity", Value::of_float(0.5f));
      node.params.emplace("mode", Value::of_enum(2));
      node.params.emplace("color", Value::of_color({1.0f, 0.5f, 0.25f, 1.0f}));
      if (n % 50 == 0)
        node.params.emplace("function", Value::of_function(FunctionGraph::from_constant(Value::of_float(float(n)))));
      if (n > 0) graph.connections.push_back({id - 1, "output", id, "background"});
    }
    doc.graphs.push_back(std::move(graph));
  }
  for (int r = 0; r < 100; ++r) {
    Resource res;
    res.name = "bitmap" + std::to_string(r) + ".png";
    res.folder = "Resources";
    res.file_name = res.name;
    res.data = ResourceData(std::vector<std::uint8_t>(1u << 20, static_cast<std::uint8_t>(r)));
    doc.resources.push_back(std::move(res));
  }
  return doc;
}

const PackageDocument& document() {
  static const PackageDocument doc = big_document();
  return doc;
}

void BM_CopyDocument(benchmark::State& state) {
  const PackageDocument& doc = document();
  for (auto _ : state) {
    PackageDocument copy = clone_package_document(doc);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyDocument)->Unit(benchmark::kMillisecond);

void BM_CopyGraphsAndBytes(benchmark::State& state) {
  const PackageDocument& doc = document();
  for (auto _ : state) {
    PackageDocument copy = doc;
    copy.graphs.clear();
    for (const Graph& g : doc.graphs) copy.graphs.push_back(unshared_graph(g));
    for (Resource& r : copy.resources) r.data = ResourceData(std::vector<std::uint8_t>(*r.data.bytes));
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyGraphsAndBytes)->Unit(benchmark::kMillisecond);

void BM_CompareCopies(benchmark::State& state) {
  const PackageDocument& doc = document();
  const PackageDocument copy = clone_package_document(doc);
  for (auto _ : state) benchmark::DoNotOptimize(doc == copy);
}
BENCHMARK(BM_CompareCopies)->Unit(benchmark::kMillisecond);

void BM_CompareSeparate(benchmark::State& state) {
  const PackageDocument& doc = document();
  const PackageDocument other = big_document();
  for (auto _ : state) benchmark::DoNotOptimize(doc == other);
}
BENCHMARK(BM_CompareSeparate)->Unit(benchmark::kMillisecond);

void BM_CompareFirstGraph(benchmark::State& state) {
  const PackageDocument& doc = document();
  PackageDocument copy = clone_package_document(doc);
  copy.graphs[0].nodes[0].pos[0] += 1.0f;
  for (auto _ : state) benchmark::DoNotOptimize(doc == copy);
}
BENCHMARK(BM_CompareFirstGraph)->Unit(benchmark::kMicrosecond);

}  // namespace
