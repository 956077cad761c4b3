#pragma once
// Small builders of graphs, function graphs and pattern graphs for the tests
// (and the benchmarks: no test framework here).
#include <optional>
#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/pattern_graph.hpp"

namespace olv::test {

using Slot = std::optional<std::uint32_t>;

// A node of definition `def` with those parameters; its id.
inline NodeId add(Graph& g, std::string def, ValueMap params = {}) {
  const NodeId id = *g.add_node(std::move(def), {0.0f, 0.0f});
  g.find_node(id)->params = std::move(params);
  return id;
}

inline FunctionNode& add(FunctionGraph& g, std::uint32_t id, std::string op,
                         std::vector<Slot> inputs = {}, std::optional<Value> value = {}) {
  FunctionNode n;
  n.id = id;
  n.op = std::move(op);
  n.inputs = std::move(inputs);
  n.value = std::move(value);
  g.nodes.push_back(std::move(n));
  return g.nodes.back();
}

inline FunctionNode& constant(FunctionGraph& g, std::uint32_t id, float v) {
  return add(g, id, "const_float1", {}, Value::of_float(v));
}
inline FunctionNode& iconstant(FunctionGraph& g, std::uint32_t id, std::int32_t v) {
  return add(g, id, "const_int1", {}, Value::of_int(v));
}
inline FunctionNode& boolean(FunctionGraph& g, std::uint32_t id, bool v) {
  return add(g, id, "const_bool", {}, Value::of_bool(v));
}

// A chain of `count` nodes: one constant and count - 1 negations.
inline FunctionGraph chain(std::size_t count) {
  FunctionGraph g;
  constant(g, 1, 1.f);
  for (std::uint32_t id = 2; id <= count; ++id) add(g, id, "neg", {id - 1});
  g.output = static_cast<std::uint32_t>(count);
  return g;
}

// while (get i >= stop is false) { set i = get i + 1 }, returning the body
// value; `limit` is the loop's pass limit.
inline FunctionGraph counting_loop(std::optional<Value> limit, float stop) {
  FunctionGraph g;
  constant(g, 1, 0.f);
  add(g, 2, "set", {1}, Value::of_text("i"));
  add(g, 3, "get_float1", {}, Value::of_text("i"));
  constant(g, 4, 1.f);
  add(g, 5, "add", {3, 4});
  add(g, 6, "set", {5}, Value::of_text("i"));
  constant(g, 7, stop);
  add(g, 8, "gteq", {3, 7});
  add(g, 9, "while", {2, 8, 6}, std::move(limit));
  g.output = 9;
  return g;
}

// A pattern node with its kind's number of child slots.
inline PatternNode pattern_node(std::uint32_t id, PatternNodeKind kind, std::vector<Slot> children,
                                ValueMap parameters = {}) {
  PatternNode n;
  n.id = id;
  n.kind = kind;
  children.resize(pattern_kind_slots(kind));
  n.children = std::move(children);
  n.parameters = std::move(parameters);
  return n;
}

}  // namespace olv::test
