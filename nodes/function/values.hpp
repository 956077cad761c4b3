#pragma once
// Conversions between function values and fixed lanes of four numbers, and
// the type code of a value. They fix how scalars widen (repeated in every
// lane) and short vectors widen (zero padded), and word the kind errors that
// running functions report.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/value.hpp"

namespace olv {

using FloatLanes = std::array<float, 4>;
using IntLanes = std::array<std::int32_t, 4>;

// 1..4 components give float .. float4; a NaN or infinite component fails
// with "operation produced a non-finite number" (tested before the count).
std::expected<Value, std::string> float_vector_value(std::span<const float> components);
// 1..4 components give int .. int4.
std::expected<Value, std::string> int_vector_value(std::span<const std::int32_t> components);

std::expected<FloatLanes, std::string> value_float_lanes(const Value& v);
std::expected<bool, std::string> value_bool(const Value& v);
std::expected<IntLanes, std::string> value_int_lanes(const Value& v);

// TypeCode number of a value kind: colour is Float4, enum Integer, text
// String; curves, gradients and graphs have none (0).
std::uint32_t value_type_code(const Value& v) noexcept;

// Number of components of a kind: vectors 2..4, colour 4, everything else 1.
int value_component_count(const Value& v) noexcept;
// float2..float4, int2..int4 and colour.
bool value_is_vector(const Value& v) noexcept;

// Non-allocating forms for the interpreter's hot path: false when the kind
// does not convert (the caller then words the error with the functions above).
inline bool try_float_lanes(const Value& v, FloatLanes& out) noexcept {
  switch (v.kind()) {
    case ValueKind::Float: { float x = *v.as_float(); out = {x, x, x, x}; return true; }
    case ValueKind::Float2: { auto p = *v.as_float2(); out = {p[0], p[1], 0.f, 0.f}; return true; }
    case ValueKind::Float3: { auto p = *v.as_float3(); out = {p[0], p[1], p[2], 0.f}; return true; }
    case ValueKind::Float4: out = *v.as_float4(); return true;
    case ValueKind::Color: out = *v.as_color(); return true;
    default: return false;
  }
}
inline bool try_int_lanes(const Value& v, IntLanes& out) noexcept {
  switch (v.kind()) {
    case ValueKind::Int: { auto x = *v.as_int(); out = {x, x, x, x}; return true; }
    case ValueKind::Int2: { auto p = *v.as_int2(); out = {p[0], p[1], 0, 0}; return true; }
    case ValueKind::Int3: { auto p = *v.as_int3(); out = {p[0], p[1], p[2], 0}; return true; }
    case ValueKind::Int4: out = *v.as_int4(); return true;
    default: return false;
  }
}

// Error texts of the conversions.
std::string expected_float_error(const Value& v);
std::string expected_integer_error(const Value& v);
std::string expected_boolean_error(const Value& v);
inline constexpr const char* non_finite_error = "operation produced a non-finite number";

// The float value of n components from lanes, without allocation on success.
std::expected<Value, std::string> float_lanes_value(const FloatLanes& lanes, int n);
Value int_lanes_value(const IntLanes& lanes, int n) noexcept;

}  // namespace olv
