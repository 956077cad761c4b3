/*
 * These tests run graph.cook on a small sample and check which cooks replace the session's stored
 * result and which are only reported in the reply. A preview cook of the active graph updates
 * cook_result and generation, while a full-size cook, or one of another graph, leaves both alone.
 * sample_session() prepares one graph for each path, and the reply helpers look up nodes by id.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/commands/graph_cook_commands.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace graph_cook_test {

using test::args;

// Success gives an empty string, so a call that should have been refused shows up as a mismatch
// with the expected message.
std::string error_text(const auto& r) { return r ? std::string() : r.error().text(); }

// The sample (graph 0, 256 x 256) cooked at a 64-pixel preview, with a
// bitmap node naming no resource, a copy of the sample as graph 1 and a
// function graph as graph 2.
Session sample_session() {
  Session s = open_sample_session();
  s.preview_size = 64;
  // The copy is taken before the bitmap node is added, so graph 1 lacks the node that fails in
  // graph 0.
  Graph copy = clone_graph(s.package.document.graphs[0]);
  Graph& g = s.package.document.graphs[0];
  // The tests refer to this node by its id, 9.
  const NodeId bitmap = *g.add_node("bitmap", {0, 400});
  g.find_node(bitmap)->params.insert_or_assign("resource", Value::of_text("nothing.png"));
  // The list grows only after the last use of `g`, since adding to it may move the graphs that `g`
  // refers to.
  s.package.document.graphs.push_back(std::move(copy));
  Graph f("f");
  f.function = FunctionGraph::from_constant(Value::of_float(1));
  s.package.document.graphs.push_back(std::move(f));
  return s;
}

// The result refers into the reply, so the reply must outlive it. An unknown id gives a null
// value, kept static so that the reference stays valid.
const Json& node_entry(const Json& reply, NodeId id) {
  for (const Json& n : *reply.get("nodes")->if_array())
    if (n.get("id")->as_u64() == id) return n;
  static const Json none;
  return none;
}

// Returns a copy, so it can be called on a temporary reply.
Json size_of(const Json& reply, NodeId id) { return *node_entry(reply, id).get("size"); }

TEST(GraphCook, PreviewCookBecomesTheLatestResult) {
  Session s = sample_session();
  const std::uint64_t generation = s.generation;
  auto r = handle_graph_cook(s, args("{}"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(s.cook_pending);
  EXPECT_GT(s.generation, generation);
  EXPECT_TRUE(s.package.history.undo.empty());

  const JsonArray& nodes = *r->get("nodes")->if_array();
  // The counts are compared first because the loop steps through the stored nodes alongside the
  // reply, which lists them in the same order.
  ASSERT_EQ(nodes.size(), s.cook_result.nodes.size());
  auto it = s.cook_result.nodes.begin();
  for (const Json& n : nodes) {
    EXPECT_EQ(n.get("id")->as_u64(), it->first);
    EXPECT_EQ(*n.get("cached"), Json(it->second.from_cache));
    ++it;
  }
  EXPECT_TRUE(r->get("ms")->is_number());
  const Json& height = node_entry(*r, 7);
  EXPECT_EQ(*height.get("def"), Json("output"));
  EXPECT_TRUE(height.get("error")->is_null());
  EXPECT_TRUE(height.get("ms")->is_number());
  EXPECT_EQ(*height.get("size"), args("[64, 64]"));
  EXPECT_TRUE(size_of(*r, 2).is_null());  // a value output
  // A failed node is reported, not a failure of the command.
  EXPECT_TRUE(node_entry(*r, 9).get("error")->is_string());

  // The same graph by index, and a switch that is no boolean true.
  EXPECT_EQ(size_of(*handle_graph_cook(s, args(R"({"graph": 0})")), 7), args("[64, 64]"));
  EXPECT_EQ(size_of(*handle_graph_cook(s, args(R"({"graph": null, "full": 1})")), 7), args("[64, 64]"));
  EXPECT_EQ(size_of(*handle_graph_cook(s, args(R"({"full": "yes"})")), 7), args("[64, 64]"));
}

TEST(GraphCook, FullSizeCooksLeaveTheLatestResult) {
  Session s = sample_session();
  // This preview cook fills the stored result, so the loop below has a generation and a node count
  // that a full-size cook could disturb.
  ASSERT_TRUE(handle_graph_cook(s, args("{}")));
  const std::uint64_t generation = s.generation;
  const std::size_t stored = s.cook_result.nodes.size();
  // Graph 1 is not the active graph, so it cooks at its own 256 x 256 even when `full` is false or
  // absent.
  const char* full[] = {R"({"full": true})", R"({"graph": 0, "full": true})", R"({"graph": 1, "full": false})",
                        R"({"graph": 1})"};
  for (const char* text : full) {
    auto r = handle_graph_cook(s, args(text));
    ASSERT_TRUE(r) << text << ": " << r.error().text();
    EXPECT_EQ(size_of(*r, 7), args("[256, 256]")) << text;
    EXPECT_EQ(s.generation, generation) << text;
    EXPECT_EQ(s.cook_result.nodes.size(), stored) << text;
  }
  // Graph 1 has no bitmap node.
  EXPECT_TRUE(node_entry(*handle_graph_cook(s, args(R"({"graph": 1})")), 9).is_null());
}

TEST(GraphCook, GraphArgument) {
  // Only an integer serves as the index here: 0.0 is refused, and so is a name, which graph.open
  // would accept. Index 2 exists but is turned down for being a function graph.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"graph": -1})", "`graph.cook`: `graph` is a graph index"},
      {R"({"graph": 1.5})", "`graph.cook`: `graph` is a graph index"},
      {R"({"graph": 0.0})", "`graph.cook`: `graph` is a graph index"},
      {R"({"graph": "Atomic_sample"})", "`graph.cook`: `graph` is a graph index"},
      {R"({"graph": [0]})", "`graph.cook`: `graph` is a graph index"},
      {R"({"graph": 3})", "no graph 3"},
      {R"({"graph": 2})", "`graph.cook`: a Function Graph has no outputs to compute"},
  };
  Session s = sample_session();
  for (const auto& [text, message] : refused) {
    EXPECT_EQ(error_text(handle_graph_cook(s, args(text))), message) << text;
    // A refusal comes before any cooking, so the cook that was due stays pending.
    EXPECT_TRUE(s.cook_pending) << text;
  }
  // With the function graph active, the cook runs and lists what it made.
  s.package.active_graph = 2;
  // With no graph named, the active function graph is not refused as it was when given by index.
  auto r = handle_graph_cook(s, args("null"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->get("nodes")->is_array());
}

}  // namespace graph_cook_test
}  // namespace olv
