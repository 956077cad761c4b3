#pragma once
// JSON forms of function graphs and pattern graphs, and the writer of values
// (which may hold either). Reading checks shape and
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

// Compiled once, in core/graph_json.cpp.
OLV_JSON_RECORD_CODEC(extern template, FunctionNode);
OLV_JSON_RECORD_CODEC(extern template, FunctionGraph);
OLV_JSON_RECORD_CODEC(extern template, PatternNode);
OLV_JSON_RECORD_CODEC(extern template, PatternGraph);

// Content hashes (SipHash-1-3, zero key) of the JSON forms, fed to the hash
// token by token without writing text: kinds of token, keys and texts after
// their length, numbers by their bits (so NaN, +inf and -inf differ). A
// function graph's hash also covers what compiling it reads besides its
// form: each instance node's bound inputs and the graph it resolved to (by
// that graph's own hash) or its failure text. Equal forms give equal hashes;
// a change anywhere in them gives another one.
std::uint64_t content_hash(const FunctionGraph& graph);
std::uint64_t content_hash(const ValueMap& values);

// Values are written here, after the graphs a value may hold.
template <class W>
void JsonCodec<Value>::write(W& w, const Value& v) {
  w.begin_object();
  w.key("t");
  w.string(v.kind_name());
  w.key("v");
  switch (v.kind()) {
    case ValueKind::Float: w.f32(*v.as_float()); break;
    case ValueKind::Float2: JsonCodec<Float2>::write(w, *v.as_float2()); break;
    case ValueKind::Float3: JsonCodec<Float3>::write(w, *v.as_float3()); break;
    case ValueKind::Float4: JsonCodec<Float4>::write(w, *v.as_float4()); break;
    case ValueKind::Int: w.i64(*v.as_int()); break;
    case ValueKind::Int2: JsonCodec<Int2>::write(w, *v.as_int2()); break;
    case ValueKind::Int3: JsonCodec<Int3>::write(w, *v.as_int3()); break;
    case ValueKind::Int4: JsonCodec<Int4>::write(w, *v.as_int4()); break;
    case ValueKind::Bool: w.boolean(*v.as_bool()); break;
    case ValueKind::Color: JsonCodec<Float4>::write(w, *v.as_color()); break;
    case ValueKind::Enum: w.u64(*v.as_enum()); break;
    case ValueKind::Text: w.string(*v.as_text()); break;
    case ValueKind::Curve: JsonCodec<Curve>::write(w, *v.as_curve()); break;
    case ValueKind::Gradient: JsonCodec<Gradient>::write(w, *v.as_gradient()); break;
    case ValueKind::Function: JsonCodec<FunctionGraph>::write(w, *v.as_function()); break;
    case ValueKind::PatternGraph: JsonCodec<PatternGraph>::write(w, *v.as_pattern_graph()); break;
  }
  w.end_object();
}

}  // namespace olv
