#include <gtest/gtest.h>

#include <string>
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
  EXPECT_EQ(function_warnings_to_json({}), Json(JsonArray{}));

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

  const Json json = function_warnings_to_json({w[0]});
  EXPECT_EQ(to_json_text(json), R"([{"messages":["No output node defined"],"target":{"kind":"graph"}}])");
}

}  // namespace function_warnings_test
}  // namespace olv
