/*
 * Declares, as compile-time field tables, how the document's records map to JSON members, and adds
 * hand-written codecs for two maps and a set that need their own form. A record's codec walks its
 * `fields` tuple, so the tuple settles member names and text order alike. A field that names a
 * codec explicitly goes through that codec, the others through the one for their type. Graph sits
 * at the top and reaches the other records through its members, but it is written only, while the
 * smaller records are read as well.
 */
#pragma once
// JSON forms of base parameters, nodes, wires, exposed parameters and graphs.
// Each record's form is the declaration of its fields below; readers and
// both writers (text in declaration order, value trees with sorted keys)
// come from core/json_record.hpp.
#include <set>
#include <string>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "core/json_record.hpp"
#include "core/graph_json.hpp"

namespace olv {

// The texts of an enum come straight from its shared name table, here and in the three
// specialisations below, so renaming an entry in such a table also changes the JSON.
template <>
struct JsonEnumNames<Inheritance> {
  static constexpr auto names = inheritance_names;
};

template <>
struct JsonEnumNames<SizeMode> {
  static constexpr auto names = size_mode_names;
};

template <>
struct JsonEnumNames<OutputFormat> {
  static constexpr auto names = output_format_names;
};

template <>
struct JsonEnumNames<ParameterEditor> {
  static constexpr auto names = parameter_editor_names;
};

// Base-parameter functions: an object keyed by "outputsize" .. "randomseed",
// written in key-number order.
struct BaseFunctionsCodec {
  using Map = std::map<BaseParameter, FunctionGraph>;
  // Fails on a value that is not an object, on an unknown key and on a body that FunctionGraph
  // cannot read. The previous content of `out` is gone in the last two cases.
  static JsonStatus read(JsonIn in, Map& out);
  // W is either kind of writer; both offer the same begin, key and value calls, and each key must
  // be followed by exactly one value.
  template <class W>
  static void write(W& w, const Map& m) {
    w.begin_object();
    for (const auto& [key, fn] : m) {
      // key_text must give a text that BaseParameter::from_key takes back, or the written map
      // could not be read again.
      w.key(key.key_text());
      JsonCodec<FunctionGraph>::write(w, fn);
    }
    w.end_object();
  }
};

// Value inputs of a node: input name -> type code written by its name
// ("Float2").
struct InputValueTypesCodec {
  using Map = std::map<std::string, TypeCode, std::less<>>;
  // An input name is taken as it stands, while its type must be one of the ten type code names.
  static JsonStatus read(JsonIn in, Map& out);
  template <class W>
  static void write(W& w, const Map& m) {
    w.begin_object();
    // The map iterates in ascending name order, so equal maps give equal text whatever the order
    // of insertion.
    for (const auto& [name, type] : m) {
      w.key(name);
      w.string(type.name());
    }
    w.end_object();
  }
};

// A set of texts as an array in ascending order.
// Written only: the graph record that holds one has no reader.
struct TextSetCodec {
  using Set = std::set<std::string, std::less<>>;
  template <class W>
  static void write(W& w, const Set& s) {
    w.begin_array();
    // The set is already sorted and free of duplicates: inserting "b", "a", "b" is written as "a",
    // "b". An empty set gives an empty array.
    for (const std::string& t : s) w.string(t);
    w.end_array();
  }
};

// The omission test for Node::disabled. It holds for false, so the member is written for disabled
// nodes only.
inline bool json_is_false(const bool& b) { return !b; }

template <>
struct JsonRecord<BaseParameters> {
  using B = BaseParameters;
  static constexpr std::string_view name = "BaseParameters";
  // The order is part of the text form and is not regular: sizeMode comes before size, but format
  // before formatMode. Moving an entry changes the written text. `functions` names its codec
  // because its keys are base parameters and not plain strings.
  static constexpr auto fields = std::tuple{
      json_field("sizeMode", &B::sizeMode).defaulted(),
      json_field("size", &B::size).defaulted(),
      json_field("format", &B::format).defaulted(),
      json_field("formatMode", &B::formatMode).defaulted(),
      json_field("seed", &B::seed).defaulted(),
      json_field("seedMode", &B::seedMode).defaulted(),
      json_field("pixelSize", &B::pixelSize).defaulted(),
      json_field("pixelSizeMode", &B::pixelSizeMode).defaulted(),
      json_field<BaseFunctionsCodec>("functions", &B::functions).defaulted().omit_empty(),
      json_field("tiling", &B::tiling).defaulted(),
      json_field("tilingMode", &B::tilingMode).defaulted(),
      json_field("pixelRatio", &B::pixelRatio).defaulted(),
      json_field("pixelRatioMode", &B::pixelRatioMode).defaulted(),
  };
};

template <>
struct JsonRecord<Node> {
  static constexpr std::string_view name = "Node";
  // Only id, def and pos carry no defaulted mark. The optional texts and maps are left out when
  // empty, so a plain node stays short, whereas `base` has no omission rule.
  static constexpr auto fields = std::tuple{
      json_field("id", &Node::id),
      json_field("def", &Node::def),
      json_field("instance", &Node::instance).defaulted().omit_empty(),
      json_field("label", &Node::label).defaulted().omit_empty(),
      json_field("pos", &Node::pos),
      json_field("params", &Node::params).defaulted().omit_empty(),
      json_field("bindings", &Node::bindings).defaulted().omit_empty(),
      json_field("functions", &Node::functions).defaulted().omit_empty(),
      json_field<InputValueTypesCodec>("inputValues", &Node::inputValues).defaulted().omit_empty(),
      json_field("base", &Node::base).defaulted(),
      json_field("disabled", &Node::disabled).defaulted().omit_if(json_is_false),
  };
};

template <>
struct JsonRecord<Connection> {
  static constexpr std::string_view name = "Connection";
  // No field is defaulted or omitted: a wire has a meaning only with both nodes and both ports
  // known.
  static constexpr auto fields = std::tuple{
      json_field("from", &Connection::from),
      json_field("fromPort", &Connection::fromPort),
      json_field("to", &Connection::to),
      json_field("toPort", &Connection::toPort),
  };
};

template <>
struct JsonRecord<ExposedParameter> {
  using P = ExposedParameter;
  static constexpr std::string_view name = "ExposedParameter";
  // The JSON member "default" is stored in default_value, since `default` is a reserved word in
  // C++. An unset editor is omitted, and ExposedParameter::effective_editor then picks one from
  // the kind of the default value.
  static constexpr auto fields = std::tuple{
      json_field("id", &P::id),
      json_field("label", &P::label),
      json_field("group", &P::group).defaulted().omit_empty(),
      json_field("default", &P::default_value),
      json_field("description", &P::description).defaulted().omit_empty(),
      json_field("editor", &P::editor).defaulted().omit_empty(),
      json_field("clamp", &P::clamp).defaulted(),
      json_field("step", &P::step).defaulted().omit_empty(),
      json_field("min", &P::min).defaulted(),
      json_field("max", &P::max).defaulted(),
      json_field("options", &P::options).defaulted().omit_empty(),
  };
};

template <>
struct JsonRecord<GraphAttributes> {
  using A = GraphAttributes;
  static constexpr std::string_view name = "GraphAttributes";
  // None of these has an omission rule, so an empty attribute is still part of the form, unlike
  // the empty folder of a Graph.
  static constexpr auto fields = std::tuple{
      json_field("label", &A::label).defaulted(),
      json_field("category", &A::category).defaulted(),
      json_field("description", &A::description).defaulted(),
      json_field("author", &A::author).defaulted(),
      json_field("authorUrl", &A::authorUrl).defaulted(),
      json_field("tags", &A::tags).defaulted(),
      json_field("group", &A::group).defaulted(),
      json_field("userData", &A::userData).defaulted(),
  };
};

template <>
struct JsonRecord<GraphPreset> {
  static constexpr std::string_view name = "GraphPreset";
  // Both members lack the defaulted mark, in contrast to the attributes above.
  static constexpr auto fields = std::tuple{
      json_field("name", &GraphPreset::name),
      json_field("values", &GraphPreset::values),
  };
};

// Graphs are only written (graph evaluation fingerprints their text); the
// declaration fixes the names and order of their members.
template <>
struct JsonRecord<Graph> {
  using G = Graph;
  static constexpr std::string_view name = "Graph";
  // Because the text is fingerprinted, adding, renaming or moving an entry gives unchanged graphs
  // a new fingerprint. nextId belongs to the text too, so two graphs with equal nodes but
  // different counters differ. inputImagesLinear uses TextSetCodec, which has no read function; a
  // reader for Graph would need one first.
  static constexpr auto fields = std::tuple{
      json_field("name", &G::name),
      json_field("folder", &G::folder).defaulted().omit_empty(),
      json_field("function", &G::function).defaulted(),
      json_field("functionType", &G::functionType).defaulted(),
      json_field("nodes", &G::nodes).defaulted(),
      json_field("connections", &G::connections).defaulted(),
      json_field("frames", &G::frames).defaulted(),
      json_field("comments", &G::comments).defaulted(),
      json_field("pins", &G::pins).defaulted(),
      json_field("size", &G::size).defaulted(),
      json_field("format", &G::format).defaulted(),
      json_field("seed", &G::seed).defaulted(),
      json_field("pixelRatio", &G::pixelRatio).defaulted(),
      json_field("pixelRatioMode", &G::pixelRatioMode).defaulted(),
      json_field("tiling", &G::tiling).defaulted(),
      json_field("tilingMode", &G::tilingMode).defaulted(),
      json_field("physicalSize", &G::physicalSize).defaulted(),
      json_field("exposed", &G::exposed).defaulted(),
      json_field("inputs", &G::inputs).defaulted(),
      json_field("presets", &G::presets).defaulted().omit_empty(),
      json_field("inputImages", &G::inputImages).defaulted().omit_empty(),
      json_field<TextSetCodec>("inputImagesLinear", &G::inputImagesLinear).defaulted().omit_empty(),
      json_field("attributes", &G::attributes).defaulted(),
      json_field("nextId", &G::nextId).defaulted(),
  };
};

// Compiled once, in core/document_json.cpp.
OLV_JSON_RECORD_CODEC(extern template, BaseParameters);
// Each extern line needs its counterpart in core/document_json.cpp; a record listed here alone
// would fail at link time.
OLV_JSON_RECORD_CODEC(extern template, Node);
OLV_JSON_RECORD_CODEC(extern template, Connection);
OLV_JSON_RECORD_CODEC(extern template, ExposedParameter);
OLV_JSON_RECORD_CODEC(extern template, GraphAttributes);
OLV_JSON_RECORD_CODEC(extern template, GraphPreset);
// Writers only, matching the instantiation in the source file.
OLV_JSON_RECORD_WRITERS(extern template, Graph);

}  // namespace olv
