/*
 * Runs the select-all, select-none, upstream and downstream commands by name and compares the text
 * they give back, a JSON result or an error message, before checking the session's selection
 * itself. Both tests build a new session from the same small graph, so no selection carries over
 * between them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace node_selection_commands_test {

using test::args;
using test::run;

// Graph 0: uniform(1) -> blur(2) -> output(3), and a lone uniform(4) holding
// frame 9; graph 1 is empty.
Session chain_session() {
  PackageDocument doc("p");
  Graph g("g");
  // Ids follow the order of adding, 1 to 4; the connections below and the expected selections rely
  // on it.
  for (const char* def : {"uniform", "blur", "output", "uniform"}) (void)g.add_node(def, {0.0f, 0.0f});
  EXPECT_TRUE(g.connect(1, "output", 2, "input"));
  EXPECT_TRUE(g.connect(2, "output", 3, "input"));
  g.frames.push_back(Frame{9, "F", true, {}, {0, 0, 100, 100}, {}});
  doc.graphs.push_back(std::move(g));
  doc.graphs.push_back(Graph("empty"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

TEST(NodeSelection, AllAndNone) {
  Session s = chain_session();
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 9};
  EXPECT_EQ(run(s, "edit.selectNone"), "null");
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.selected_annotation, std::nullopt) << "a selected frame is cleared too";

  EXPECT_EQ(run(s, "edit.selectAll"), R"({"selected":4})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{1, 2, 3, 4}));

  s.package.active_graph = 1;
  EXPECT_EQ(run(s, "edit.selectAll"), R"({"selected":0})");
  EXPECT_TRUE(s.package.selection.empty());
  // Graph 1 exists but is empty, so selecting all succeeds with 0; index 5 lies past the two
  // graphs, so the command is refused.
  s.package.active_graph = 5;
  EXPECT_EQ(run(s, "edit.selectAll"), "`edit.selectAll` is not available: no graph is open");
  EXPECT_EQ(run(s, "edit.selectNone"), "null") << "needs no open graph";
}

TEST(NodeSelection, UpstreamAndDownstream) {
  Session s = chain_session();
  EXPECT_EQ(run(s, "graph.selectUpstream"), "`graph.selectUpstream` is not available: no node is selected");
  s.package.selection = {2};
  EXPECT_EQ(run(s, "graph.selectUpstream"), R"({"selected":2})");
  // The starting node comes first, then what was reached from it, so the order is not by id.
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2, 1}));
  s.package.selection = {2};
  EXPECT_EQ(run(s, "graph.selectDownstream"), R"({"selected":2})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2, 3}));
  // A given id replaces the selection as the start: the wires from 1 lead to 2 and 3, and the
  // count includes 1 itself.
  EXPECT_EQ(run(s, "graph.selectDownstream", R"({"id": 1})"), R"({"selected":3})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{1, 2, 3}));
}

}  // namespace node_selection_commands_test
}  // namespace olv
