#pragma once
// The 50-node material graph of the evaluation benchmark and of the
// evaluator's determinism test: FX-maps and pixel processors feeding chains
// of blur, levels and blend, normals at the ends. No test framework here.
#include <cstdint>
#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "core/package.hpp"
#include "core/pattern_graph.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv::test {

// Connects the output port of `from` to `port` of `to`.
inline void wire_output(Graph& g, NodeId from, NodeId to, std::string_view port) {
  (void)g.connect(from, "output", to, port);
}

// A ring pattern from the position: fract(length($pos - 0.5) * k).
inline FunctionGraph rings(float k) {
  FunctionGraph f;
  const std::uint32_t pos = f.add_node("get_float2", {}, Value::of_text("$pos"));
  const std::uint32_t half = f.add_constant_node(Value::of_float2({0.5f, 0.5f}));
  const std::uint32_t d = f.add_node("sub", std::vector<std::uint32_t>{pos, half}, std::nullopt);
  const std::uint32_t d2 = f.add_node("dot", std::vector<std::uint32_t>{d, d}, std::nullopt);
  const std::uint32_t len = f.add_node("sqrt", std::vector<std::uint32_t>{d2}, std::nullopt);
  const std::uint32_t kk = f.add_constant_node(Value::of_float(k));
  const std::uint32_t m = f.add_node("mul", std::vector<std::uint32_t>{len, kk}, std::nullopt);
  const std::uint32_t fl = f.add_node("floor", std::vector<std::uint32_t>{m}, std::nullopt);
  f.output = f.add_node("sub", std::vector<std::uint32_t>{m, fl}, std::nullopt);
  return f;
}

// 4 sources, 4 branches of 3 × (blur, levels, blend with the next branch),
// a normal and an output per branch, a final blend and its output: 50 nodes.
inline PackageDocument material_package(std::int32_t log2) {
  PackageDocument p("bench");
  Graph g("material");
  g.size = {log2, log2};
  std::vector<NodeId> heads;
  for (int i = 0; i < 2; ++i) {
    PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
    heads.push_back(add(g, "fx_map", {{"pattern", Value::of_pattern_graph(std::move(pattern))},
                                      {"opacity", Value::of_float(0.5f + 0.25f * i)}}));
  }
  for (int i = 0; i < 2; ++i)
    heads.push_back(add(g, "pixel_processor", {{"function", Value::of_function(rings(4.0f + 3.0f * i))},
                                               {"color_mode", Value::of_bool(false)}}));
  for (int step = 0; step < 3; ++step) {
    std::vector<NodeId> levelled;
    for (std::size_t b = 0; b < heads.size(); ++b) {
      const NodeId blur = add(g, "blur", {{"intensity", Value::of_float(1.0f + step)}});
      wire_output(g, heads[b], blur, "input");
      const NodeId levels = add(g, "levels", {{"in_high", Value::of_float4({0.8f, 0.8f, 0.8f, 1})}});
      wire_output(g, blur, levels, "input");
      levelled.push_back(levels);
    }
    for (std::size_t b = 0; b < heads.size(); ++b) {
      const NodeId blend = add(g, "blend", {{"opacity", Value::of_float(0.5f)},
                                            {"mode", Value::of_enum(static_cast<std::uint32_t>(b % 3))}});
      wire_output(g, levelled[b], blend, "foreground");
      wire_output(g, levelled[(b + 1) % heads.size()], blend, "background");
      heads[b] = blend;
    }
  }
  for (std::size_t b = 0; b < heads.size(); ++b) {
    const NodeId normal = add(g, "normal");
    wire_output(g, heads[b], normal, "input");
    const NodeId out = add(g, "output", {{"identifier", Value::of_text("n" + std::to_string(b))}});
    wire_output(g, normal, out, "input");
  }
  const NodeId last = add(g, "blend");
  wire_output(g, heads[0], last, "foreground");
  wire_output(g, heads[2], last, "background");
  wire_output(g, last, add(g, "output", {{"identifier", Value::of_text("height")}}), "input");
  p.graphs.push_back(std::move(g));
  return p;
}

}  // namespace olv::test
