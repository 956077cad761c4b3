/*
 * Describes function targets and clipboards as compile-time tables that the JSON codecs work from.
 * A JsonTagged table ties the `kind` text to a variant alternative, and that alternative's
 * JsonRecord table pairs each key with a member pointer, so one table serves reading and writing.
 * FunctionTargetArg in engine/command_args.hpp passes targets through them both ways. The tables
 * hold no state, but each specialization must come before the extern template line that uses it.
 */
#pragma once
// JSON forms of the canvas records (engine/canvas_target.hpp).
//
// A function target and the canvas clipboard are objects whose `kind` names
// the variant beside its fields: {"kind": "base", "node": 3, "parameter":
// "tiling"}, {"kind": "pattern", "source": "...", "nodes": [...]}; or arrays
// of the kind followed by the fields. The graph clipboard (Clip) is a plain
// record of its three lists, all required.
#include <array>
#include <string_view>

#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "core/json_record.hpp"
#include "engine/canvas_target.hpp"
#include "engine/json_args.hpp"

namespace olv {

// `names` follows the order of the alternatives in FunctionGraphTarget::kind: "base" is at index
// 3, as Base is. Nothing else here ties a name to its type, so a new or moved alternative needs
// the same change in both lists.
template <>
struct JsonTagged<FunctionGraphTarget> {
  static constexpr std::string_view name = "FunctionGraphTarget";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 5> names{"graph", "parameter", "dynamic", "base", "pattern"};
  static constexpr auto variant = &FunctionGraphTarget::kind;
};

// The empty tuple still has to be there: this alternative has no fields, so its object form is
// just {"kind": "graph"}.
template <>
struct JsonRecord<FunctionGraphTarget::Graph> {
  static constexpr std::string_view name = "FunctionGraphTarget::Graph";
  static constexpr std::string_view expecting = "struct variant FunctionGraphTarget::Graph";
  static constexpr auto fields = std::tuple{};
};

template <>
struct JsonRecord<FunctionGraphTarget::Parameter> {
  using R = FunctionGraphTarget::Parameter;
  static constexpr std::string_view name = "FunctionGraphTarget::Parameter";
  static constexpr std::string_view expecting = "struct variant FunctionGraphTarget::Parameter";
  static constexpr auto fields = std::tuple{
      json_field("node", &R::node),
      json_field("parameter", &R::parameter),
  };
};

// The same keys and member types as Parameter, so only the `kind` text tells the two apart in
// JSON.
template <>
struct JsonRecord<FunctionGraphTarget::Dynamic> {
  using R = FunctionGraphTarget::Dynamic;
  static constexpr std::string_view name = "FunctionGraphTarget::Dynamic";
  static constexpr std::string_view expecting = "struct variant FunctionGraphTarget::Dynamic";
  static constexpr auto fields = std::tuple{
      json_field("node", &R::node),
      json_field("parameter", &R::parameter),
  };
};

// Here `parameter` is a BaseParameter::Key, not free text as in Parameter and Dynamic.
template <>
struct JsonRecord<FunctionGraphTarget::Base> {
  using R = FunctionGraphTarget::Base;
  static constexpr std::string_view name = "FunctionGraphTarget::Base";
  static constexpr std::string_view expecting = "struct variant FunctionGraphTarget::Base";
  static constexpr auto fields = std::tuple{
      json_field("node", &R::node),
      json_field("parameter", &R::parameter),
  };
};

// Field order matters in the array form, where position stands for the key: ["pattern", 7, 2, "x"]
// is owner 7, pattern node 2, parameter "x". Swapping the first two entries would exchange the
// ids.
template <>
struct JsonRecord<FunctionGraphTarget::Pattern> {
  using R = FunctionGraphTarget::Pattern;
  static constexpr std::string_view name = "FunctionGraphTarget::Pattern";
  static constexpr std::string_view expecting = "struct variant FunctionGraphTarget::Pattern";
  static constexpr auto fields = std::tuple{
      json_field("owner", &R::owner),
      json_field("node", &R::node),
      json_field("parameter", &R::parameter),
  };
};

// As with the targets, `names` keeps the order of the payload's alternatives: Function, then
// Pattern.
template <>
struct JsonTagged<EmbeddedClipboard> {
  static constexpr std::string_view name = "EmbeddedClipboard";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> names{"function", "pattern"};
  static constexpr auto variant = &EmbeddedClipboard::payload;
};

template <>
struct JsonRecord<EmbeddedClipboard::Function> {
  using R = EmbeddedClipboard::Function;
  static constexpr std::string_view name = "EmbeddedClipboard::Function";
  static constexpr std::string_view expecting = "struct variant EmbeddedClipboard::Function";
  static constexpr auto fields = std::tuple{
      json_field("source", &R::source),
      json_field("nodes", &R::nodes),
  };
};

template <>
struct JsonRecord<EmbeddedClipboard::Pattern> {
  using R = EmbeddedClipboard::Pattern;
  static constexpr std::string_view name = "EmbeddedClipboard::Pattern";
  static constexpr std::string_view expecting = "struct variant EmbeddedClipboard::Pattern";
  static constexpr auto fields = std::tuple{
      json_field("source", &R::source),
      json_field("nodes", &R::nodes),
  };
};

// Clip::source_graph has no entry, yet Clip's defaulted == compares it, so a clip that has a
// source path is unequal to itself after a round trip through JSON.
template <>
struct JsonRecord<Clip> {
  static constexpr std::string_view name = "Clip";
  static constexpr auto fields = std::tuple{
      json_field("nodes", &Clip::nodes),
      json_field("connections", &Clip::connections),
      json_field("inputs", &Clip::inputs),
  };
};

// Compiled once, in engine/canvas.cpp.
OLV_JSON_RECORD_CODEC(extern template, FunctionGraphTarget::Graph);
// A record added above needs its own line here and the matching instantiation in
// engine/canvas.cpp.
OLV_JSON_RECORD_CODEC(extern template, FunctionGraphTarget::Parameter);
OLV_JSON_RECORD_CODEC(extern template, FunctionGraphTarget::Dynamic);
OLV_JSON_RECORD_CODEC(extern template, FunctionGraphTarget::Base);
OLV_JSON_RECORD_CODEC(extern template, FunctionGraphTarget::Pattern);
OLV_JSON_RECORD_CODEC(extern template, EmbeddedClipboard::Function);
OLV_JSON_RECORD_CODEC(extern template, EmbeddedClipboard::Pattern);
OLV_JSON_RECORD_CODEC(extern template, Clip);

}  // namespace olv
