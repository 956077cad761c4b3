/*
 * Builds and compares function graphs. Nodes are only ever appended: add_node picks a free id,
 * places the node and returns that id, and the two factories store it as the graph's output. Which
 * operation a node gets is decided by two lookups, one from a value's kind and one from a type
 * code.
 */
#include "core/function_graph.hpp"

#include <algorithm>
#include <limits>

namespace olv {

const FunctionGraph* ResolvedSource::graph() const noexcept {
  const auto* p = std::get_if<std::shared_ptr<const FunctionGraph>>(&state);
  return p ? p->get() : nullptr;
}

bool operator==(const ResolvedSource& a, const ResolvedSource& b) {
  if (a.state.index() != b.state.index()) return false;
  // The indexes are equal here, so b holds a failure whenever a does.
  if (const std::string* fa = a.failure()) return *fa == *b.failure();
  const FunctionGraph* ga = a.graph();
  const FunctionGraph* gb = b.graph();
  // Covers a shared copy without walking it, and also two unresolved sources, whose graphs are
  // both null.
  if (ga == gb) return true;
  return ga && gb && *ga == *gb;
}

std::uint32_t FunctionGraph::next_node_id() const {
  if (nodes.empty()) return 1;
  std::uint32_t largest = 0;
  for (const FunctionNode& n : nodes) largest = std::max(largest, n.id);
  // The normal case: ids 1, 2 and 7 give 8, so gaps are not filled while the range lasts.
  if (largest < std::numeric_limits<std::uint32_t>::max()) return largest + 1;
  // The counter is exhausted: take the smallest free id from 1 upwards.
  std::vector<std::uint32_t> ids;
  ids.reserve(nodes.size());
  for (const FunctionNode& n : nodes) ids.push_back(n.id);
  std::sort(ids.begin(), ids.end());
  std::uint32_t candidate = 1;
  for (std::uint32_t id : ids) {
    // Skips id 0 and duplicates. With sorted ids 1, 2, 2, 4, 4294967295 the candidate grows to 3,
    // the second 2 is passed over, and 4 > 3 returns 3.
    if (id < candidate) continue;
    if (id > candidate) return candidate;
    // Stops before the increment would wrap to 0.
    if (candidate == std::numeric_limits<std::uint32_t>::max()) return 0;
    ++candidate;
  }
  return candidate;
}

std::uint32_t FunctionGraph::add_node(std::string_view op, std::span<const std::uint32_t> input_ids,
                                      std::optional<Value> value) {
  FunctionNode node;
  node.id = next_node_id();
  node.op = std::string(op);
  node.inputs.assign(input_ids.begin(), input_ids.end());
  node.value = std::move(value);
  // Uses the count before the append: the first node sits at x = 0, the third at 280.
  node.pos = {static_cast<float>(nodes.size()) * 140.0f, 0.0f};
  nodes.push_back(std::move(node));
  return nodes.back().id;
}

std::pair<std::string_view, Value> constant_operation(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Float: return {"const_float1", value};
    case ValueKind::Float2: return {"const_float2", value};
    case ValueKind::Float3: return {"const_float3", value};
    case ValueKind::Float4: return {"const_float4", value};
    case ValueKind::Color: return {"const_float4", Value::of_float4(*value.as_color())};
    case ValueKind::Int: return {"const_int1", value};
    case ValueKind::Enum: {
      // Compared as unsigned before the cast, since a value such as 3000000000 does not fit a
      // signed int; it is stored as 2147483647.
      const std::uint32_t e = *value.as_enum();
      const std::uint32_t cap = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
      return {"const_int1", Value::of_int(static_cast<std::int32_t>(std::min(e, cap)))};
    }
    case ValueKind::Int2: return {"const_int2", value};
    case ValueKind::Int3: return {"const_int3", value};
    case ValueKind::Int4: return {"const_int4", value};
    case ValueKind::Bool: return {"const_bool", value};
    case ValueKind::Text: return {"const_string", value};
    default: return {"const_float1", value};
  }
}

std::string_view getter_operation(TypeCode type) noexcept {
  switch (type.member()) {
    case TypeCode::Boolean: return "get_bool";
    case TypeCode::Integer: return "get_integer1";
    case TypeCode::Integer2: return "get_integer2";
    case TypeCode::Integer3: return "get_integer3";
    case TypeCode::Integer4: return "get_integer4";
    case TypeCode::Float: return "get_float1";
    case TypeCode::Float2: return "get_float2";
    case TypeCode::Float3: return "get_float3";
    case TypeCode::Float4: return "get_float4";
    case TypeCode::String: return "get_string";
  }
  return "get_float1";
}

std::uint32_t FunctionGraph::add_constant_node(const Value& value) {
  // `op` views a string literal, so it stays valid while `stored` is moved away.
  auto [op, stored] = constant_operation(value);
  return add_node(op, {}, std::move(stored));
}

FunctionGraph FunctionGraph::from_constant(const Value& value) {
  FunctionGraph g;
  g.output = g.add_constant_node(value);
  return g;
}

FunctionGraph FunctionGraph::from_variable(std::string_view name, TypeCode type) {
  FunctionGraph g;
  // The variable's name travels as the node's text value. The type is recorded only in the
  // operation name; type_code stays 0.
  g.output = g.add_node(getter_operation(type), {}, Value::of_text(std::string(name)));
  return g;
}

}  // namespace olv
