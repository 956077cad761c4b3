#pragma once
// Function graphs: small typed expression graphs whose nodes are operations
// (constants, variable getters, operations of the function library, instances
// of other function graphs) wired by input slots, with one output node.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/annotations.hpp"
#include "core/graph_instance.hpp"
#include "core/value.hpp"

namespace olv {

struct FunctionGraph;

// Outcome of the last refresh of a function instance node: not resolved, the
// shared read-only copy of the called graph's body, or a failure message.
struct ResolvedSource {
  std::variant<std::monostate, std::shared_ptr<const FunctionGraph>, std::string> state;

  bool is_unresolved() const noexcept { return state.index() == 0; }
  const FunctionGraph* graph() const noexcept;
  const std::string* failure() const noexcept { return std::get_if<std::string>(&state); }

  // Deep comparison: resolved copies compare by content.
  friend bool operator==(const ResolvedSource& a, const ResolvedSource& b);
};

struct FunctionNode {
  std::uint32_t id = 0;
  std::uint32_t type_code = 0;  // TypeCode number of the result; 0 when not set
  std::string op;
  // Set only on a placeholder for an operation this system does not implement.
  std::optional<std::vector<std::string>> missing;
  std::string missing_data;  // preserved data of such a placeholder
  std::optional<GraphInstance> instance;
  std::vector<std::optional<std::uint32_t>> inputs;  // one slot per operand
  std::optional<Value> value;  // constant, or a getter's variable name as text
  Float2 pos{};

  // Runtime members of function instances, never serialized; filled by the
  // instance refresh and read by compilation.
  ValueMap source_inputs;
  ResolvedSource resolved_source;

  // JSON form (core/graph_json.hpp).
  static std::expected<FunctionNode, std::string> from_json_value(const Json& json);
  Json to_json_value() const;

  bool operator==(const FunctionNode&) const = default;
};

struct FunctionGraph {
  CanvasAnnotations annotations;
  std::vector<FunctionNode> nodes;
  std::optional<std::uint32_t> output;

  // The id the next added node receives: largest id + 1; once the largest id
  // is 4294967295, the smallest free id from 1 (0 when every id is taken).
  std::uint32_t next_node_id() const;
  // Appends a node with the given operation, filled input slots and value at
  // (n × 140, 0); `output` is left alone. Returns the new id.
  std::uint32_t add_node(std::string_view op, std::span<const std::uint32_t> inputs,
                         std::optional<Value> value);
  // Adds the constant node that holds `value` (see constant_operation).
  std::uint32_t add_constant_node(const Value& value);

  // A graph whose output is one constant node.
  static FunctionGraph from_constant(const Value& value);
  // A graph whose output is one getter node of the type reading `name`.
  static FunctionGraph from_variable(std::string_view name, TypeCode type);

  // JSON form (core/graph_json.hpp).
  static std::expected<FunctionGraph, std::string> from_json_value(const Json& json);
  Json to_json_value() const;

  bool operator==(const FunctionGraph&) const = default;
};

// The constant operation for a value and the value it stores: colours become
// float4, enums int (saturated at 2147483647), the rest unchanged.
std::pair<std::string_view, Value> constant_operation(const Value& value);
// The getter operation of a type: "get_bool", "get_integer1".."4",
// "get_float1".."4", "get_string".
std::string_view getter_operation(TypeCode type) noexcept;

}  // namespace olv
