#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/canvas_records.hpp"
#include "engine/function_warnings.hpp"

namespace olv {
namespace function_warnings_test {

using T = FunctionGraphTarget;

FunctionGraph dot_output() {
  FunctionGraph f;
  f.output = f.add_node("passthrough", {}, std::nullopt);
  return f;
}

FunctionGraph no_output() { return FunctionGraph(); }

FunctionGraph constant(Value v) { return FunctionGraph::from_constant(v); }

TEST(FunctionWarnings, ScanOrderAndPlaces) {
  Graph clean("clean");
  const NodeId c = *clean.add_node("blend", {0, 0});
  clean.find_node(c)->functions.emplace("opacity", constant(Value::of_float(1.0f)));
  EXPECT_TRUE(collect_function_warnings(clean).empty());

  Graph g("g");
  g.function = no_output();
  const NodeId a = *g.add_node("blend", {0, 0});
  const NodeId fx = *g.add_node("fx_map", {0, 0});
  const NodeId pp = *g.add_node("pixel_processor", {0, 0});
  Node& first = *g.find_node(a);
  first.params.insert_or_assign("zz", Value::of_function(no_output()));
  first.functions.emplace("opacity", dot_output());
  first.functions.emplace("alpha", constant(Value::of_float(1.0f)));  // wrong type for a bool
  first.base.functions.emplace(BaseParameter::RandomSeed, no_output());
  first.base.functions.emplace(BaseParameter::OutputSize, constant(Value::of_int2({1, 1})));  // fine
  // The FX-map's default pattern has no functions; give it one broken one.
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  pattern.nodes[0].parameters.insert_or_assign("opacity", Value::of_function(no_output()));
  g.find_node(fx)->params.insert_or_assign("pattern", Value::of_pattern_graph(pattern));
  (void)pp;  // its default function has no output

  const std::vector<FunctionWarning> w = collect_function_warnings(g);
  std::vector<std::string> places;
  for (const FunctionWarning& x : w) places.push_back(to_json_text(to_json(x.target)));
  EXPECT_EQ(places, (std::vector<std::string>{
                        R"({"kind":"graph"})",
                        R"({"kind":"base","node":1,"parameter":"randomseed"})",
                        R"({"kind":"dynamic","node":1,"parameter":"alpha"})",
                        R"({"kind":"dynamic","node":1,"parameter":"opacity"})",
                        R"({"kind":"parameter","node":1,"parameter":"zz"})",
                        R"({"kind":"pattern","node":1,"owner":2,"parameter":"opacity"})",
                        R"({"kind":"parameter","node":3,"parameter":"function"})",
                    }));
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(w[2].messages, (std::vector<std::string>{"Output node returns Float; expected Boolean"}));
  // A Dot output: the usage problem first, the output check's message last.
  EXPECT_EQ(w[3].messages,
            (std::vector<std::string>{"No output node defined", "Dot nodes cannot be function outputs"}));
}

constexpr NodeId blend = 81;

// Graph `name` of the list, made the list's own.
Graph& named(CowVector<Graph>& graphs, std::string_view name) {
  const CowVector<Graph>& read = graphs;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read[i].name == name) return graphs[i];
  throw std::out_of_range(std::string(name));
}
Node* at(CowVector<Graph>& graphs, NodeId id) { return named(graphs, "a").find_node(id); }

Node node_with_function(NodeId id, std::string def, std::string parameter, FunctionGraph function) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  n.functions.emplace(std::move(parameter), std::move(function));
  return n;
}

// The memo over a list of graphs edited the way the session edits (the
// previous list kept, as an undo step keeps it, then changes through the
// list): after every step each graph's warnings equal a scan from scratch,
// and only the graphs and nodes that changed were scanned.
TEST(FunctionWarnings, MemoMatchesAFreshScanAndRescansOnlyWhatChanged) {
  CowVector<Graph> graphs;
  {
    Graph a("a");
    for (int i = 0; i < 80; ++i) (void)a.add_node("blur", {0, 0});  // more than one chunk
    ASSERT_EQ(a.add_node("blend", {0, 0}), blend);
    a.find_node(blend)->functions.emplace("opacity", constant(Value::of_float(1.0f)));
    graphs.push_back(std::move(a));
    Graph f("f");
    f.function = constant(Value::of_float(1.0f));
    graphs.push_back(std::move(f));
  }
  using Edit = void (*)(CowVector<Graph>&, const std::vector<CowVector<Graph>>& before);
  struct Step {
    const char* what;
    Edit edit;
    std::size_t graphs, nodes;          // scanned
    std::vector<std::string> messages;  // of all graphs, in order
  };
  const std::string wrong_type = "Output node returns Float; expected Boolean";
  const std::string no_out = "No output node defined";
  const Step steps[] = {
      {"first pass", [](auto&, auto&) {}, 2, 1, {}},
      {"nothing changed", [](auto&, auto&) {}, 0, 0, {}},
      {"a parameter of a plain node", [](auto& g, auto&) { at(g, 3)->params.insert_or_assign("intensity", Value::of_float(4.f)); },
       1, 0, {}},
      {"a function broken", [](auto& g, auto&) { at(g, blend)->functions.insert_or_assign("opacity", no_output()); }, 1, 1,
       {no_out}},
      {"a parameter edit beside it", [](auto& g, auto&) { at(g, 5)->params.insert_or_assign("intensity", Value::of_float(3.f)); },
       1, 0, {no_out}},
      {"a value of the node holding it", [](auto& g, auto&) { at(g, blend)->params.insert_or_assign("mode", Value::of_int(2)); },
       1, 1, {no_out}},
      {"a node added in front",
       [](auto& g, auto&) {
         NodeList& nodes = named(g, "a").nodes;
         nodes.insert(nodes.cbegin(), node_with_function(500, "blend", "alpha", constant(Value::of_float(1.0f))));
       },
       1, 1, {wrong_type, no_out}},
      {"a node removed", [](auto& g, auto&) { erase_if(named(g, "a").nodes, [](const Node& n) { return n.id == 2; }); }, 1, 0,
       {wrong_type, no_out}},
      {"the function mended",
       [](auto& g, auto&) { at(g, blend)->functions.insert_or_assign("opacity", constant(Value::of_float(0.5f))); }, 1, 1,
       {wrong_type}},
      {"a graph's own function broken", [](auto& g, auto&) { named(g, "f").function = no_output(); }, 1, 0,
       {wrong_type, no_out}},
      // The first of two nodes 500 gives the second its expected types: a
      // pixel processor has no "alpha", so the float is no longer wrong,
      // and its own default function has no output. Both are scanned.
      {"two nodes share an id",
       [](auto& g, auto&) {
         Node pp;
         pp.id = 500;
         pp.def = "pixel_processor";
         NodeList& nodes = named(g, "a").nodes;
         nodes.insert(nodes.cbegin(), std::move(pp));
         at(g, 7)->params.insert_or_assign("intensity", Value::of_float(5.f));
       },
       1, 2, {no_out, no_out}},
      {"a parameter edit with the ids shared",
       [](auto& g, auto&) { at(g, 9)->params.insert_or_assign("intensity", Value::of_float(2.f)); }, 1, 2,
       {no_out, no_out}},
      {"the graphs swapped by copies",
       [](auto& g, auto&) {
         Graph first = std::as_const(g)[0];
         g[0] = std::as_const(g)[1];
         g[1] = std::move(first);
       },
       2, 2, {no_out, no_out}},
      {"the shared id gone again",
       [](auto& g, auto&) {
         NodeList& nodes = named(g, "a").nodes;
         nodes.erase(nodes.cbegin());
       },
       1, 1, {no_out, wrong_type}},
      {"a graph removed", [](auto& g, auto&) { g.erase(g.cbegin()); }, 1, 0, {wrong_type}},
      {"a copy of a graph added", [](auto& g, auto&) { g.push_back(std::as_const(g)[0]); }, 1, 2, {wrong_type, wrong_type}},
      {"a node's function edited in the copy",
       [](auto& g, auto&) { g[1].find_node(500)->functions.insert_or_assign("alpha", constant(Value::of_bool(true))); }, 1, 1,
       {wrong_type}},
      {"undone", [](auto& g, const auto& before) { g = before.back(); }, 1, 1, {wrong_type, wrong_type}},
      {"back to the first list", [](auto& g, const auto& before) { g = before.front(); }, 2, 1, {}},
  };
  FunctionWarningMemo memo;
  std::vector<CowVector<Graph>> before;
  for (const Step& step : steps) {
    const CowVector<Graph> kept = graphs;
    step.edit(graphs, before);
    before.push_back(kept);
    const std::size_t graphs_before = memo.graphs_scanned(), nodes_before = memo.nodes_scanned();
    memo.update(graphs);
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < graphs.size(); ++i) {
      const std::vector<FunctionWarning>& got = memo.found(i);
      EXPECT_EQ(got, collect_function_warnings(std::as_const(graphs)[i])) << step.what << ", graph " << i;
      for (const FunctionWarning& w : got) messages.insert(messages.end(), w.messages.begin(), w.messages.end());
    }
    EXPECT_EQ(messages, step.messages) << step.what;
    EXPECT_EQ(memo.graphs_scanned() - graphs_before, step.graphs) << step.what;
    EXPECT_EQ(memo.nodes_scanned() - nodes_before, step.nodes) << step.what;
  }
}

// The memo shares nodes, never graphs: reading a graph through a changing
// access of its list (as much of the application does) must not copy it.
TEST(FunctionWarnings, MemoLeavesTheGraphsTheListsOwn) {
  CowVector<Graph> graphs;
  graphs.push_back(Graph("a"));
  (void)graphs[0].add_node("blend", {0, 0});
  FunctionWarningMemo memo;
  memo.update(graphs);
  const Graph* read = &std::as_const(graphs)[0];
  EXPECT_EQ(&graphs[0], read);
}

}  // namespace function_warnings_test
}  // namespace olv
