#pragma once
// One editing step on a graph embedded in a node: a PatternEdit on the
// pattern graph of an FX-map node, a FunctionEdit on a function graph.
//
// Both arrive as the `edit` argument of their commands, as an object whose
// `action` names the step beside the step's own fields:
//   {"action": "move", "ids": [2, 5], "by": [32, 0], "snap": true}
// or as an array of the action followed by the fields in declared order:
//   ["connect", 1, 0, 2]
// `snap` may be left out in both forms; the optional `slot` and `value` may
// be left out of the object form only (null when not wanted in an array).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/graph_json.hpp"
#include "core/json_record.hpp"
#include "core/pattern_graph.hpp"
#include "core/value.hpp"
#include "engine/json_args.hpp"

namespace olv {

// A node of `kind` at `at`.
struct PatternEditAdd {
  PatternNodeKind kind = PatternNodeKind::Paramset;
  Float2 at{};
  bool snap = false;
  bool operator==(const PatternEditAdd&) const = default;
};

// The nodes `ids` moved by `by`.
struct PatternEditMove {
  std::vector<std::uint32_t> ids;
  Float2 by{};
  bool snap = false;
  bool operator==(const PatternEditMove&) const = default;
};

// `child` put into child slot `slot` of `parent`.
struct PatternEditConnect {
  std::uint32_t parent = 0;
  std::size_t slot = 0;
  std::uint32_t child = 0;
  bool operator==(const PatternEditConnect&) const = default;
};

// Slot `slot` of `node` emptied; without a slot, `node` taken out of every
// slot that holds it.
struct PatternEditDisconnect {
  std::uint32_t node = 0;
  std::optional<std::size_t> slot;
  bool operator==(const PatternEditDisconnect&) const = default;
};

// `id` becomes the root.
struct PatternEditRoot {
  std::uint32_t id = 0;
  bool operator==(const PatternEditRoot&) const = default;
};

// Parameter `parameter` of node `id` set to `value`, or reset to the
// kind's default without a value.
struct PatternEditSetValue {
  std::uint32_t id = 0;
  std::string parameter;
  std::optional<Value> value;
  bool operator==(const PatternEditSetValue&) const = default;
};

struct PatternEdit {
  using Add = PatternEditAdd;
  using Move = PatternEditMove;
  using Connect = PatternEditConnect;
  using Disconnect = PatternEditDisconnect;
  using Root = PatternEditRoot;
  using SetValue = PatternEditSetValue;

  std::variant<Add, Move, Connect, Disconnect, Root, SetValue> action;
  bool operator==(const PatternEdit&) const = default;
};

// A node of operation `operation` at `at`.
struct FunctionEditAdd {
  std::string operation;
  Float2 at{};
  bool snap = false;
  bool operator==(const FunctionEditAdd&) const = default;
};

struct FunctionEditMove {
  std::vector<std::uint32_t> ids;
  Float2 by{};
  bool snap = false;
  bool operator==(const FunctionEditMove&) const = default;
};

// The result of `from` feeds input `input` of `to`.
struct FunctionEditConnect {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::size_t input = 0;
  bool operator==(const FunctionEditConnect&) const = default;
};

// The constant value of node `id`.
struct FunctionEditSetValue {
  std::uint32_t id = 0;
  Value value;
  bool operator==(const FunctionEditSetValue&) const = default;
};

// `id` becomes the graph's output.
struct FunctionEditOutput {
  std::uint32_t id = 0;
  bool operator==(const FunctionEditOutput&) const = default;
};

struct FunctionEdit {
  using Add = FunctionEditAdd;
  using Move = FunctionEditMove;
  using Connect = FunctionEditConnect;
  using SetValue = FunctionEditSetValue;
  using Output = FunctionEditOutput;

  std::variant<Add, Move, Connect, SetValue, Output> action;
  bool operator==(const FunctionEdit&) const = default;
};

// An index or null ("usize").
struct OptionalIndexCodec {
  static JsonStatus read(JsonIn in, std::optional<std::size_t>& out) {
    if (in.is_null()) {
      out.reset();
      return {};
    }
    out.emplace();
    return IndexCodec::read(in, *out);
  }
  template <class W>
  static void write(W& w, const std::optional<std::size_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

template <>
struct JsonTagged<PatternEdit> {
  static constexpr std::string_view name = "PatternEdit";
  static constexpr std::string_view tag = "action";
  static constexpr std::array<std::string_view, 6> names{"add", "move", "connect", "disconnect", "root", "value"};
  static constexpr auto variant = &PatternEdit::action;
};

template <>
struct JsonRecord<PatternEdit::Add> {
  using R = PatternEdit::Add;
  static constexpr std::string_view name = "PatternEdit::Add";
  static constexpr std::string_view expecting = "struct variant PatternEdit::Add";
  static constexpr auto fields = std::tuple{
      json_field("kind", &R::kind),
      json_field("at", &R::at),
      json_field("snap", &R::snap).defaulted(),
  };
};

template <>
struct JsonRecord<PatternEdit::Move> {
  using R = PatternEdit::Move;
  static constexpr std::string_view name = "PatternEdit::Move";
  static constexpr std::string_view expecting = "struct variant PatternEdit::Move";
  static constexpr auto fields = std::tuple{
      json_field("ids", &R::ids),
      json_field("by", &R::by),
      json_field("snap", &R::snap).defaulted(),
  };
};

template <>
struct JsonRecord<PatternEdit::Connect> {
  using R = PatternEdit::Connect;
  static constexpr std::string_view name = "PatternEdit::Connect";
  static constexpr std::string_view expecting = "struct variant PatternEdit::Connect";
  static constexpr auto fields = std::tuple{
      json_field("parent", &R::parent),
      json_field<IndexCodec>("slot", &R::slot),
      json_field("child", &R::child),
  };
};

template <>
struct JsonRecord<PatternEdit::Disconnect> {
  using R = PatternEdit::Disconnect;
  static constexpr std::string_view name = "PatternEdit::Disconnect";
  static constexpr std::string_view expecting = "struct variant PatternEdit::Disconnect";
  static constexpr auto fields = std::tuple{
      json_field("node", &R::node),
      json_field<OptionalIndexCodec>("slot", &R::slot).object_default(),
  };
};

template <>
struct JsonRecord<PatternEdit::Root> {
  using R = PatternEdit::Root;
  static constexpr std::string_view name = "PatternEdit::Root";
  static constexpr std::string_view expecting = "struct variant PatternEdit::Root";
  static constexpr auto fields = std::tuple{json_field("id", &R::id)};
};

template <>
struct JsonRecord<PatternEdit::SetValue> {
  using R = PatternEdit::SetValue;
  static constexpr std::string_view name = "PatternEdit::Value";
  static constexpr std::string_view expecting = "struct variant PatternEdit::Value";
  static constexpr auto fields = std::tuple{
      json_field("id", &R::id),
      json_field("parameter", &R::parameter),
      json_field("value", &R::value).object_default(),
  };
};

template <>
struct JsonTagged<FunctionEdit> {
  static constexpr std::string_view name = "FunctionEdit";
  static constexpr std::string_view tag = "action";
  static constexpr std::array<std::string_view, 5> names{"add", "move", "connect", "value", "output"};
  static constexpr auto variant = &FunctionEdit::action;
};

template <>
struct JsonRecord<FunctionEdit::Add> {
  using R = FunctionEdit::Add;
  static constexpr std::string_view name = "FunctionEdit::Add";
  static constexpr std::string_view expecting = "struct variant FunctionEdit::Add";
  static constexpr auto fields = std::tuple{
      json_field("operation", &R::operation),
      json_field("at", &R::at),
      json_field("snap", &R::snap).defaulted(),
  };
};

template <>
struct JsonRecord<FunctionEdit::Move> {
  using R = FunctionEdit::Move;
  static constexpr std::string_view name = "FunctionEdit::Move";
  static constexpr std::string_view expecting = "struct variant FunctionEdit::Move";
  static constexpr auto fields = std::tuple{
      json_field("ids", &R::ids),
      json_field("by", &R::by),
      json_field("snap", &R::snap).defaulted(),
  };
};

template <>
struct JsonRecord<FunctionEdit::Connect> {
  using R = FunctionEdit::Connect;
  static constexpr std::string_view name = "FunctionEdit::Connect";
  static constexpr std::string_view expecting = "struct variant FunctionEdit::Connect";
  static constexpr auto fields = std::tuple{
      json_field("from", &R::from),
      json_field("to", &R::to),
      json_field<IndexCodec>("input", &R::input),
  };
};

template <>
struct JsonRecord<FunctionEdit::SetValue> {
  using R = FunctionEdit::SetValue;
  static constexpr std::string_view name = "FunctionEdit::Value";
  static constexpr std::string_view expecting = "struct variant FunctionEdit::Value";
  static constexpr auto fields = std::tuple{
      json_field("id", &R::id),
      json_field("value", &R::value),
  };
};

template <>
struct JsonRecord<FunctionEdit::Output> {
  using R = FunctionEdit::Output;
  static constexpr std::string_view name = "FunctionEdit::Output";
  static constexpr std::string_view expecting = "struct variant FunctionEdit::Output";
  static constexpr auto fields = std::tuple{json_field("id", &R::id)};
};

// Compiled once, in engine/commands/function_edit_commands.cpp.
OLV_JSON_RECORD_CODEC(extern template, PatternEdit::Add);
OLV_JSON_RECORD_CODEC(extern template, PatternEdit::Move);
OLV_JSON_RECORD_CODEC(extern template, PatternEdit::Connect);
OLV_JSON_RECORD_CODEC(extern template, PatternEdit::Disconnect);
OLV_JSON_RECORD_CODEC(extern template, PatternEdit::Root);
OLV_JSON_RECORD_CODEC(extern template, PatternEdit::SetValue);
OLV_JSON_RECORD_CODEC(extern template, FunctionEdit::Add);
OLV_JSON_RECORD_CODEC(extern template, FunctionEdit::Move);
OLV_JSON_RECORD_CODEC(extern template, FunctionEdit::Connect);
OLV_JSON_RECORD_CODEC(extern template, FunctionEdit::SetValue);
OLV_JSON_RECORD_CODEC(extern template, FunctionEdit::Output);

}  // namespace olv
