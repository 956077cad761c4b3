#pragma once
// JSON forms of function graphs and pattern graphs. Reading checks shape and
// types only; ids, wiring, operations and limits are checked elsewhere.
#include "core/annotations_json.hpp"
#include "core/function_graph.hpp"
#include "core/json_record.hpp"
#include "core/pattern_graph.hpp"
#include "core/value_json.hpp"

namespace olv {

// Runtime members (source inputs, resolved source) are not part of the form.
template <>
struct JsonRecord<FunctionNode> {
  static constexpr std::string_view name = "FunctionNode";
  static constexpr auto fields = std::tuple{
      json_field("id", &FunctionNode::id),
      json_field("type_code", &FunctionNode::type_code).defaulted(),
      json_field("op", &FunctionNode::op),
      json_field("missing", &FunctionNode::missing).defaulted().omit_empty(),
      json_field("missing_data", &FunctionNode::missing_data).defaulted().omit_empty(),
      json_field("instance", &FunctionNode::instance).defaulted().omit_empty(),
      json_field("inputs", &FunctionNode::inputs).defaulted(),
      json_field("value", &FunctionNode::value).defaulted().omit_empty(),
      json_field("pos", &FunctionNode::pos).defaulted(),
  };
};

template <>
struct JsonRecord<FunctionGraph> {
  static constexpr std::string_view name = "FunctionGraph";
  static constexpr auto fields = std::tuple{
      json_field("annotations", &FunctionGraph::annotations).defaulted().omit_empty(),
      json_field("nodes", &FunctionGraph::nodes),
      json_field("output", &FunctionGraph::output).defaulted(),  // null when none
  };
};

template <>
struct JsonEnumNames<PatternNodeKind> {
  static constexpr std::array<std::string_view, kPatternNodeKindCount> names{"paramset", "markov2", "addnode",
                                                                             "passthrough"};
};

template <>
struct JsonRecord<PatternNode> {
  static constexpr std::string_view name = "PatternNode";
  static constexpr auto fields = std::tuple{
      json_field("id", &PatternNode::id),
      json_field("kind", &PatternNode::kind),
      json_field("children", &PatternNode::children),
      json_field("parameters", &PatternNode::parameters),
      json_field("position", &PatternNode::position),
  };
};

template <>
struct JsonRecord<PatternGraph> {
  static constexpr std::string_view name = "PatternGraph";
  static constexpr auto fields = std::tuple{
      json_field("annotations", &PatternGraph::annotations).defaulted().omit_empty(),
      json_field("nodes", &PatternGraph::nodes),
      json_field("root", &PatternGraph::root).object_default(),  // null when none
  };
};

}  // namespace olv
