// Cook-cache bookkeeping: the fingerprint of a 1000-node graph closure, cache
// insertion and least-recently-used eviction with 10000 entries, and the key
// work of a warm evaluation pass (every node found in the cache) over a
// 300-node graph holding 20 instances of a 200-node library graph, with the
// instanced closure's fingerprint remembered for the pass or recomputed at
// every instance node.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/package.hpp"
#include "eval/cook_cache.hpp"
#include "eval/evaluator.hpp"
#include "eval/fingerprint.hpp"
#include "eval/graph_reference.hpp"
#include "eval/ports.hpp"

namespace {

using namespace olv;

// A chain of n ordinary nodes with a few parameters each.
Graph library_graph(std::string name, int n) {
  Graph g(std::move(name));
  for (int i = 0; i < n; ++i) {
    const NodeId id = *g.add_node(i % 2 ? "blend" : "levels", {float(i) * 140.0f, 0.0f});
    Node& node = *g.find_node(id);
    node.params["opacity"] = Value::of_float(0.25f + float(i % 7) * 0.1f);
    node.params["color"] = Value::of_color({0.1f, 0.2f, 0.3f, 1.0f});
    node.params["mode"] = Value::of_enum(std::uint32_t(i % 5));
    node.label = "node " + std::to_string(i);
    if (i > 0) g.connections.push_back({id - 1, "output", id, "input"});
  }
  return g;
}

PackageDocument closure_document(int total_nodes) {
  // Ten graphs of total/10 nodes, each instancing the next.
  PackageDocument doc("bench");
  const int per = total_nodes / 10;
  for (int k = 0; k < 10; ++k) {
    Graph g = library_graph("g" + std::to_string(k), per - (k < 9 ? 1 : 0));
    if (k < 9) {
      const NodeId id = *g.add_node("graph_instance", {0.0f, 100.0f});
      g.find_node(id)->params["graph"] = Value::of_text("g" + std::to_string(k + 1));
    }
    doc.graphs.push_back(std::move(g));
  }
  return doc;
}

void BM_Fingerprint1000NodeClosure(benchmark::State& state) {
  const PackageDocument doc = closure_document(1000);
  const PackageDependencies deps;
  std::size_t nodes = 0;
  for (const Graph& g : doc.graphs) nodes += g.nodes.size();
  for (auto _ : state) benchmark::DoNotOptimize(graph_fingerprint(deps, doc, 0));
  state.counters["nodes"] = double(nodes);
  state.counters["bytes"] = double([&] {
    std::string text;
    for (const Graph& g : doc.graphs) append_graph_text(text, g);
    return text.size();
  }());
}
BENCHMARK(BM_Fingerprint1000NodeClosure)->Unit(benchmark::kMicrosecond);

NodeOutputs small_outputs() {
  return std::make_shared<const std::vector<NodeOutput>>(
      std::vector<NodeOutput>{new_filled_image(4, 4, false, {})});  // 64 bytes
}

// Inserts 10000 entries into an empty cache with room for all of them.
void BM_CacheInsert10000(benchmark::State& state) {
  const NodeOutputs outputs = small_outputs();
  for (auto _ : state) {
    CookCache cache(10000 * 64);
    for (std::uint64_t k = 0; k < 10000; ++k) cache.insert(k * 0x9E3779B97F4A7C15ull, outputs);
    benchmark::DoNotOptimize(cache.total_size());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CacheInsert10000)->Unit(benchmark::kMillisecond);

// A full cache of 10000 entries: each insertion of a new key evicts the
// least recently used entry (a scan of the table).
void BM_CacheInsertEvictFull10000(benchmark::State& state) {
  const NodeOutputs outputs = small_outputs();
  CookCache cache(10000 * 64);
  std::uint64_t k = 0;
  for (; k < 10000; ++k) cache.insert(k * 0x9E3779B97F4A7C15ull, outputs);
  for (auto _ : state) {
    cache.insert(k * 0x9E3779B97F4A7C15ull, outputs);
    ++k;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheInsertEvictFull10000)->Unit(benchmark::kMicrosecond);

void BM_CacheLookupHit10000(benchmark::State& state) {
  const NodeOutputs outputs = small_outputs();
  CookCache cache(10000 * 64);
  for (std::uint64_t k = 0; k < 10000; ++k) cache.insert(k, outputs);
  std::uint64_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(cache.lookup(k++ % 10000));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookupHit10000);

// The key work of one warm pass: ports, used variables, instance
// fingerprints, node keys from the input keys, and cache lookups.
struct WarmPass {
  PackageDocument doc{"warm"};
  PackageDependencies deps;
  std::shared_ptr<CookCache> cache = std::make_shared<CookCache>();
  ValueMap variables{{"$time", Value::of_float(0.0f)}, {"amount", Value::of_float(0.5f)}};

  WarmPass() {
    doc.graphs.push_back(library_graph("lib", 200));
    Graph main = library_graph("main", 280);
    for (int i = 0; i < 20; ++i) {
      const NodeId id = *main.add_node("graph_instance", {float(i) * 140.0f, 300.0f});
      main.find_node(id)->params["graph"] = Value::of_text("lib");
      main.connections.push_back({NodeId(i * 10 + 1), "output", id, "input"});
    }
    doc.graphs.push_back(std::move(main));
  }

  // Returns the number of cache hits.
  std::size_t run(bool memo_fingerprints, bool insert) {
    const Graph& g = doc.graphs[1];
    const GraphIndex index = g.nodes_by_id();
    const std::vector<NodeId> order = Graph::topological_order(index);
    FingerprintMemo memo;  // one per evaluation
    std::unordered_map<NodeId, std::uint64_t> keys;
    std::vector<std::uint64_t> input_hashes;
    const NodeOutputs outputs = insert ? small_outputs() : nullptr;
    std::size_t hits = 0;
    for (const NodeId id : order) {
      const Node& node = *index.node(id);
      const NodePorts ports = node_ports(doc, node, index.wires_in(id));
      input_hashes.clear();
      for (const Connection* c : index.wires_in(id)) {
        const auto it = keys.find(c->from);
        input_hashes.push_back(it == keys.end() ? 0 : it->second);
      }
      NodeKeyParts parts;
      parts.cook_width = parts.cook_height = 1024;
      parts.used_variable_hash = used_variable_hash(node.def, node_identifier(node), node.params, variables);
      if (node.def == "graph_instance")
        if (const auto r = resolve_graph_reference(deps, doc, node))
          parts.instance_fingerprint = memo_fingerprints
                                           ? memo.fingerprint(deps, *r->document, r->index)
                                           : graph_fingerprint(deps, *r->document, r->index);
      const std::uint64_t key = node_cache_key(node.def, node.params, input_hashes, parts);
      keys[id] = key;
      if (cache->lookup(key)) ++hits;
      else if (insert) cache->insert(key, outputs);
      benchmark::DoNotOptimize(ports);
    }
    return hits;
  }
};

void BM_WarmPass300Nodes20Instances(benchmark::State& state) {
  WarmPass pass;
  pass.run(true, true);
  const bool memo = state.range(0) != 0;
  std::size_t hits = 0;
  for (auto _ : state) hits = pass.run(memo, false);
  state.counters["hits"] = double(hits);
  state.SetLabel(memo ? "fingerprint once per pass" : "fingerprint per instance node");
}
BENCHMARK(BM_WarmPass300Nodes20Instances)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same warm pass through the evaluator itself: a 300-node graph (280
// uniform/levels/blend nodes in a chain and 20 instances of a 200-node
// library graph), cooked at 16 x 16 once, then evaluated again with every
// node found in the cache. Arg 1: a memo of fingerprints kept across passes
// (as an owner that knows when documents change may keep one); arg 0: each
// evaluation keeps its own. The time is the evaluation's alone; "ratio" is
// that time over the reference walk's, timed in the same iterations.
PackageDocument evaluated_document() {
  PackageDocument doc("warm");
  const auto chain = [](std::string name, int n, bool output) {
    Graph g(std::move(name));
    g.size = {4, 4};
    NodeId prev = *g.add_node("uniform", {0.0f, 0.0f});
    for (int i = 1; i < n - (output ? 1 : 0); ++i) {
      const NodeId id = *g.add_node(i % 2 ? "levels" : "blend", {float(i), 0.0f});
      g.find_node(id)->params["opacity"] = Value::of_float(0.5f);
      (void)g.connect(prev, "output", id, i % 2 ? "input" : "foreground");
      prev = id;
    }
    if (output) {
      const NodeId out = *g.add_node("output", {0.0f, 0.0f});
      (void)g.connect(prev, "output", out, "input");
    }
    return g;
  };
  doc.graphs.push_back(chain("lib", 200, true));
  Graph main = chain("main", 280, false);
  for (int i = 0; i < 20; ++i) {
    const NodeId id = *main.add_node("graph_instance", {float(i), 300.0f});
    main.find_node(id)->params["graph"] = Value::of_text("lib");
  }
  doc.graphs.push_back(std::move(main));
  return doc;
}

// The reference measured in the same run, for reading the figure on a
// loaded machine: the bare walk of a warm pass, with nothing of a node's key
// made. A copy of the graph's node list, its index and topological order,
// and one cache lookup per node of the key the evaluation found.
std::size_t reference_walk(const Graph& graph, const std::vector<std::uint64_t>& keys, CookCache& cache) {
  const NodeList nodes = graph.nodes;
  benchmark::DoNotOptimize(&nodes);
  const GraphIndex index = graph.nodes_by_id();
  const std::vector<NodeId> order = Graph::topological_order(index);
  std::size_t hits = 0;
  for (std::size_t i = 0; i < order.size() && i < keys.size(); ++i) hits += cache.lookup(keys[i]) ? 1 : 0;
  return hits;
}

void BM_EvaluateWarm300Nodes20Instances(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const PackageDocument doc = evaluated_document();
  CookCache cache;
  EvalContext context;
  if (state.range(0) != 0) context.fingerprints = std::make_shared<FingerprintMemo>();
  GraphEvaluation cold = evaluate_graph(doc, 1, context, cache);
  std::vector<std::uint64_t> keys;
  for (const NodeId id : Graph::topological_order(doc.graphs[1].nodes_by_id())) keys.push_back(cold.nodes.at(id).key);
  std::size_t cached = 0, reference_hits = 0;
  double evaluation_s = 0.0, reference_s = 0.0;
  for (auto _ : state) {
    const clock::time_point t0 = clock::now();
    {
      const GraphEvaluation warm = evaluate_graph(doc, 1, context, cache);
      cached = 0;
      for (const auto& [id, r] : warm.nodes) cached += r.from_cache ? 1 : 0;
    }
    const clock::time_point t1 = clock::now();
    reference_hits = reference_walk(doc.graphs[1], keys, cache);
    const clock::time_point t2 = clock::now();
    const double e = std::chrono::duration<double>(t1 - t0).count();
    evaluation_s += e;
    reference_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  state.counters["nodes"] = double(cold.nodes.size());
  state.counters["from_cache"] = double(cached);
  state.counters["reference_hits"] = double(reference_hits);
  state.counters["reference_ms"] = 1e3 * reference_s / double(state.iterations());
  state.counters["ratio"] = evaluation_s / reference_s;
  state.SetLabel(state.range(0) ? "memo across passes" : "memo per evaluation");
}
BENCHMARK(BM_EvaluateWarm300Nodes20Instances)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The graph text alone, which makes up most of a fingerprint's cost.
void BM_GraphText100Nodes(benchmark::State& state) {
  const Graph g = library_graph("g", 100);
  std::string out;
  for (auto _ : state) {
    out.clear();
    append_graph_text(out, g);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * out.size()));
}
BENCHMARK(BM_GraphText100Nodes);

}  // namespace
