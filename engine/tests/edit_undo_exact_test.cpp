#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/document_json.hpp"
#include "core/json.hpp"
#include "engine/package_links.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace edit_undo_exact_test {

using test::args;

constexpr int kNodes = 300;  // several chunks of the node list

// A chain of blend nodes in graph 0 and a small graph 1 that no edit
// touches; the package has a path, so the session also keeps its linked copy.
Session chain_session() {
  PackageDocument doc("chain");
  Graph g("g");
  for (int k = 0; k < kNodes; ++k) {
    const NodeId id = *g.add_node("blend", {float(k), 0.0f});
    g.find_node(id)->params.insert_or_assign("opacity", Value::of_float(float(k) / kNodes));
    if (k > 0) g.connections.push_back({id - 1, "output", id, "background"});
  }
  doc.graphs.push_back(std::move(g));
  Graph other("other");
  (void)other.add_node("levels", {0.0f, 0.0f});
  doc.graphs.push_back(std::move(other));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.package.path = "/nonexistent/chain.sbs";
  s.refresh_package_links();
  return s;
}

// The document written out: a change that leaked into a copy sharing
// storage with the live document would show up here, where comparing the
// copy with the document could not see it.
std::string text_of(const Session& s) {
  std::string out;
  for (const Graph& g : std::as_const(s.package.document).graphs) out += to_json_text(g) + "\n";
  return out;
}

struct Step {
  const char* command;
  const char* arguments;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Runs the steps, then undoes them all and redoes them all, checking after
// each step that the document is exactly the one recorded at that point.
void check_exact(const Case& c) {
  SCOPED_TRACE(c.name);
  Session s = chain_session();
  s.package.selection = {1};  // node commands want a selection, though they name their nodes
  std::vector<std::string> texts{text_of(s)};
  std::vector<PackageDocument> documents{s.package.document};
  for (const Step& step : c.steps) {
    auto r = s.execute_command(step.command, args(step.arguments));
    ASSERT_TRUE(r) << step.command << ": " << r.error().text();
    texts.push_back(text_of(s));
    documents.push_back(s.package.document);
    ASSERT_NE(texts.back(), texts[texts.size() - 2]) << step.command << " changed nothing";
  }
  for (std::size_t k = c.steps.size(); k-- > 0;) {
    ASSERT_TRUE(s.execute_command("edit.undo", args("{}")));
    EXPECT_EQ(text_of(s), texts[k]) << "after undoing step " << k;
    EXPECT_EQ(s.package.document.graphs, documents[k].graphs);
  }
  for (std::size_t k = 1; k <= c.steps.size(); ++k) {
    ASSERT_TRUE(s.execute_command("edit.redo", args("{}")));
    EXPECT_EQ(text_of(s), texts[k]) << "after redoing step " << k;
    EXPECT_EQ(s.package.document.graphs, documents[k].graphs);
  }
}

TEST(EditUndoExact, UndoAndRedoGiveBackTheDocumentsBeforeAndAfter) {
  const Case cases[] = {
      {"add", {{"graph.node.add", R"({"def": "levels", "at": [10, 20], "label": "new"})"}}},
      {"move", {{"graph.node.move", R"({"ids": [150, 299], "by": [5, -5]})"}}},
      {"connect", {{"graph.connect", R"({"from": 10, "fromPort": "output", "to": 200, "toPort": "mask"})"}}},
      {"mixed",
       {{"graph.node.add", R"({"def": "blend", "connectFrom": {"node": 300}})"},
        {"graph.connect", R"({"from": 1, "fromPort": "output", "to": 301, "toPort": "mask"})"},
        {"graph.node.move", R"({"ids": [1, 64, 65, 301], "to": [7, 7]})"},
        {"graph.node.param", R"({"id": 128, "param": "opacity", "value": 0.25})"},
        {"graph.disconnect", R"({"to": 100, "toPort": "background"})"},
        {"edit.delete", R"({"ids": [64, 200]})"},
        {"graph.node.add", R"({"def": "levels"})"}}},
  };
  for (const Case& c : cases) check_exact(c);
}

// An undo step holds what its edit changed and shares the rest with the
// document: the untouched graph, and the node chunks the edit did not reach.
TEST(EditUndoExact, StepsShareWhatTheEditLeftAlone) {
  Session s = chain_session();
  s.package.selection = {5};
  ASSERT_TRUE(s.execute_command("graph.node.move", args(R"({"ids": [5], "by": [1, 1]})")));
  const PackageDocument& before = s.package.history.undo.back().document;
  const PackageDocument& now = s.package.document;
  EXPECT_TRUE(now.graphs.shares(1, before.graphs, 1));
  const NodeList& old_nodes = std::as_const(before.graphs)[0].nodes;
  const NodeList& new_nodes = std::as_const(now.graphs)[0].nodes;
  EXPECT_FALSE(new_nodes.shares(4, old_nodes, 4)) << "node 5 was moved";
  for (std::size_t k = 1; k < new_nodes.chunk_count(); ++k) EXPECT_TRUE(new_nodes.shares_chunk(k, old_nodes)) << k;
  EXPECT_TRUE(new_nodes.shares(3, old_nodes, 3));
  EXPECT_EQ(std::as_const(before.graphs)[0].find_node(5)->pos[0], 4.0f);
}

// The session's walks over instance data look only at what changed and at
// the node chunks holding something to refresh: an instance node far into a
// large graph still follows the graph it instances, also when an edit adds
// one to a graph that held none.
TEST(EditUndoExact, InstanceRecordsFollowTheirGraphInLargeGraphs) {
  PackageDocument doc("p");
  Graph big("big");
  for (int k = 0; k < kNodes; ++k) (void)big.add_node("levels", {float(k), 0.0f});
  const NodeId instance = *big.add_node("graph_instance", {0.0f, 0.0f});
  big.find_node(instance)->params.insert_or_assign("graph", Value::of_text("target"));
  doc.graphs.push_back(std::move(big));
  doc.graphs.push_back(Graph("target"));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.package.path = "/nonexistent/p.sbs";
  s.refresh_package_links();
  auto outputs = [&](NodeId id) {
    const Node* n = std::as_const(s.package.document).graphs[0].find_node(id);
    return n != nullptr && n->instance ? n->instance->outputs.size() : std::size_t(99);
  };
  ASSERT_EQ(outputs(instance), 0u);

  s.package.active_graph = 1;
  ASSERT_TRUE(s.execute_command("graph.node.add", args(R"({"def": "output"})")));
  EXPECT_EQ(outputs(instance), 1u);
  EXPECT_TRUE(instance_refreshes(s.package.document).empty());

  // A second instance node in the large graph; then the output goes again.
  s.package.active_graph = 0;
  auto added = s.execute_command("graph.instance.add", args(R"({"graph": "target", "document": 0})"));
  ASSERT_TRUE(added) << added.error().text();
  const NodeId second = added->get("id")->uint_unchecked();
  EXPECT_EQ(outputs(second), 1u);
  s.package.active_graph = 1;
  ASSERT_TRUE(s.execute_command("edit.delete", args(R"({"ids": [1]})")));
  EXPECT_EQ(outputs(instance), 0u);
  EXPECT_EQ(outputs(second), 0u);
  EXPECT_TRUE(instance_refreshes(s.package.document).empty());

  ASSERT_TRUE(s.execute_command("edit.undo", args("{}")));
  EXPECT_EQ(outputs(instance), 1u);
  EXPECT_EQ(outputs(second), 1u);
  ASSERT_TRUE(s.execute_command("edit.redo", args("{}")));
  EXPECT_EQ(outputs(second), 0u);
  EXPECT_TRUE(instance_refreshes(s.package.document).empty());
}

// The memo answers for a list from what it found in the blocks and chunks
// that list shares with lists it met before. Two lists of several blocks
// are edited in turn (so a new block is sometimes built from the block at
// its place in the other list), pruned after every walk, and an old copy is
// asked again at the end: every answer must be what a full scan finds.
TEST(EditUndoExact, InstanceScanMemoAgreesWithAFullScan) {
  auto scan = [](const NodeList& nodes) {
    std::vector<std::uint32_t> out;
    std::uint32_t i = 0;
    for (const Node& n : nodes) {
      if (n.def == "graph_instance") out.push_back(i);
      ++i;
    }
    return out;
  };
  const std::size_t size = 2 * NodeList::kBlockSize + 10;
  auto make = [&](std::size_t every) {
    Graph g("g");
    for (std::size_t k = 0; k < size; ++k) (void)g.add_node(k % every == 3 ? "graph_instance" : "levels", {0.0f, 0.0f});
    return std::move(g.nodes);
  };
  NodeList lists[2] = {make(700), make(1500)};
  InstanceScanMemo memo;
  std::optional<NodeList> old;
  for (std::uint32_t step = 0; step < 300; ++step) {
    NodeList& nodes = lists[step % 3 == 0 ? 1 : 0];
    const std::size_t at = std::size_t(step * 2654435761u) % nodes.size();
    switch (step % 5) {
      case 3: nodes.erase(nodes.begin() + std::ptrdiff_t(at)); break;
      case 4: nodes.emplace_back().def = step % 2 ? "graph_instance" : "levels"; break;
      default: nodes[at].def = nodes[at].def == "levels" ? "graph_instance" : "levels"; break;
    }
    if (step == 100) old = lists[0];
    ASSERT_EQ(memo.unplain_nodes(nodes), scan(nodes)) << "step " << step;
    memo.prune();
  }
  EXPECT_EQ(memo.unplain_nodes(*old), scan(*old));
  EXPECT_EQ(memo.unplain_nodes(lists[1]), scan(lists[1]));
}

}  // namespace edit_undo_exact_test
}  // namespace olv
