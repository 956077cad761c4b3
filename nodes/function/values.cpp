#include "nodes/function/values.hpp"

#include <cmath>

namespace olv {

std::string expected_float_error(const Value& v) {
  return "expected float, got " + std::string(v.kind_name());
}
std::string expected_integer_error(const Value& v) {
  return "expected integer, got " + std::string(v.kind_name());
}
std::string expected_boolean_error(const Value& v) {
  return "expected boolean, got " + std::string(v.kind_name());
}

std::expected<Value, std::string> float_vector_value(std::span<const float> c) {
  if (c.empty()) return std::unexpected("expected one to four components");
  for (float x : c)
    if (!std::isfinite(x)) return std::unexpected(non_finite_error);
  if (c.size() > 4) return std::unexpected("expected one to four components");
  FloatLanes lanes{};
  for (std::size_t i = 0; i < c.size(); ++i) lanes[i] = c[i];
  return float_lanes_value(lanes, static_cast<int>(c.size()));
}

std::expected<Value, std::string> int_vector_value(std::span<const std::int32_t> c) {
  if (c.empty() || c.size() > 4) return std::unexpected("expected one to four components");
  IntLanes lanes{};
  for (std::size_t i = 0; i < c.size(); ++i) lanes[i] = c[i];
  return int_lanes_value(lanes, static_cast<int>(c.size()));
}

std::expected<Value, std::string> float_lanes_value(const FloatLanes& l, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(l[i])) return std::unexpected(non_finite_error);
  switch (n) {
    case 1: return Value::of_float(l[0]);
    case 2: return Value::of_float2({l[0], l[1]});
    case 3: return Value::of_float3({l[0], l[1], l[2]});
    case 4: return Value::of_float4(l);
    default: return std::unexpected("expected one to four components");
  }
}

Value int_lanes_value(const IntLanes& l, int n) noexcept {
  switch (n) {
    case 2: return Value::of_int2({l[0], l[1]});
    case 3: return Value::of_int3({l[0], l[1], l[2]});
    case 4: return Value::of_int4(l);
    default: return Value::of_int(l[0]);
  }
}

std::expected<FloatLanes, std::string> value_float_lanes(const Value& v) {
  FloatLanes out;
  if (try_float_lanes(v, out)) return out;
  return std::unexpected(expected_float_error(v));
}

std::expected<bool, std::string> value_bool(const Value& v) {
  if (const bool* b = v.as_bool()) return *b;
  return std::unexpected(expected_boolean_error(v));
}

std::expected<IntLanes, std::string> value_int_lanes(const Value& v) {
  IntLanes out;
  if (try_int_lanes(v, out)) return out;
  return std::unexpected(expected_integer_error(v));
}

std::uint32_t value_type_code(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Float: return 256;
    case ValueKind::Float2: return 512;
    case ValueKind::Float3: return 1024;
    case ValueKind::Float4: return 2048;
    case ValueKind::Int: return 16;
    case ValueKind::Int2: return 32;
    case ValueKind::Int3: return 64;
    case ValueKind::Int4: return 128;
    case ValueKind::Bool: return 4;
    case ValueKind::Color: return 2048;
    case ValueKind::Enum: return 16;
    case ValueKind::Text: return 16384;
    default: return 0;
  }
}

int value_component_count(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Float2: case ValueKind::Int2: return 2;
    case ValueKind::Float3: case ValueKind::Int3: return 3;
    case ValueKind::Float4: case ValueKind::Int4: case ValueKind::Color: return 4;
    default: return 1;
  }
}

bool value_is_vector(const Value& v) noexcept { return value_component_count(v) > 1; }

}  // namespace olv
