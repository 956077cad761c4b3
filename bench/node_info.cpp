// graph.node.info on a node whose parameter function holds 5000 function
// nodes, against the same node written as compact JSON text by the same
// writer (the reference: the bytes without the indentation). The ratio is
// the cost of the indented layout and of the command around the writer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support.hpp"
#include "core/document_json.hpp"
#include "engine/commands/node_info_commands.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

// A chain of 5000 function nodes (a constant, then float additions of it),
// each with a position, as a long parameter function holds them.
FunctionGraph long_function() {
  FunctionGraph f;
  std::uint32_t last = f.add_constant_node(Value::of_float(0.1f));
  for (int i = 1; i < 5000; ++i) {
    const std::uint32_t in[] = {last, 1};
    last = f.add_node("add", in, std::nullopt);
    f.nodes.back().pos = {0.25f * static_cast<float>(i), -3.5f};
  }
  f.output = last;
  return f;
}

struct Fixture {
  Session session{document(), std::make_shared<SbsLibrary>()};
  static PackageDocument document() {
    PackageDocument doc("bench");
    Graph g("g");
    Node& n = *g.find_node(*g.add_node("blend", {12.5f, -40.0f}));
    n.functions.insert_or_assign("opacity", long_function());
    n.params.insert_or_assign("opacity", Value::of_float(0.75f));
    doc.graphs.push_back(std::move(g));
    return doc;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_GraphNodeInfo(benchmark::State& state) {
  Fixture& f = fixture();
  const Json args = *parse_json(R"({"id": 1})");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = handle_graph_node_info(f.session, args);
    if (!reply) {
      state.SkipWithError("graph.node.info failed");
      break;
    }
    bytes = reply->get("text")->if_string()->size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["KiB"] = static_cast<double>(bytes) / 1024.0;
}

void BM_CompactTextReference(benchmark::State& state) {
  const Node& node = fixture().session.package.document.graphs[0].nodes[0];
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = to_json_text(node);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["KiB"] = static_cast<double>(bytes) / 1024.0;
}

}  // namespace

BENCHMARK(BM_GraphNodeInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompactTextReference)->Unit(benchmark::kMicrosecond);
