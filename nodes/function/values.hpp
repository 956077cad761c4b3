#pragma once
// Conversions between function values and fixed lanes of four numbers, and
// the type code of a value. They fix how scalars widen (repeated in every
// lane) and short vectors widen (zero padded), and word the kind errors that
// running functions report.
#include <array>
#include <cmath>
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
inline std::uint32_t value_type_code(const Value& v) noexcept;


// Number of components of a kind: vectors 2..4, colour 4, everything else 1.
inline int value_component_count(const Value& v) noexcept;
// float2..float4, int2..int4 and colour.
inline bool value_is_vector(const Value& v) noexcept;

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
inline std::expected<Value, std::string> float_lanes_value(const FloatLanes& lanes, int n);
// The same written to `out`: null on success, else the error text (`out`
// is then left as it was).
inline const char* put_float_lanes(const FloatLanes& lanes, int n, Value& out) noexcept;
inline Value int_lanes_value(const IntLanes& lanes, int n) noexcept;

// Inline definitions: these run once or more per interpreter step.
[[gnu::always_inline]] inline const char* put_float_lanes(const FloatLanes& l, int n,
                                                          Value& out) noexcept {
  switch (n) {
    case 1:
      if (!std::isfinite(l[0])) return non_finite_error;
      out = Value::of_float(l[0]);
      return nullptr;
    case 2:
      if (!std::isfinite(l[0]) || !std::isfinite(l[1])) return non_finite_error;
      out = Value::of_float2({l[0], l[1]});
      return nullptr;
    case 3:
      if (!std::isfinite(l[0]) || !std::isfinite(l[1]) || !std::isfinite(l[2])) return non_finite_error;
      out = Value::of_float3({l[0], l[1], l[2]});
      return nullptr;
    case 4:
      for (float x : l)
        if (!std::isfinite(x)) return non_finite_error;
      out = Value::of_float4(l);
      return nullptr;
    default:
      // A count above four still reports a non-finite lane first.
      for (int i = 0; i < n && i < 4; ++i)
        if (!std::isfinite(l[i])) return non_finite_error;
      return "expected one to four components";
  }
}

inline std::expected<Value, std::string> float_lanes_value(const FloatLanes& l, int n) {
  Value v;
  if (const char* error = put_float_lanes(l, n, v)) return std::unexpected(error);
  return v;
}

inline Value int_lanes_value(const IntLanes& l, int n) noexcept {
  switch (n) {
    case 2: return Value::of_int2({l[0], l[1]});
    case 3: return Value::of_int3({l[0], l[1], l[2]});
    case 4: return Value::of_int4(l);
    default: return Value::of_int(l[0]);
  }
}

inline std::uint32_t value_type_code(const Value& v) noexcept {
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

inline int value_component_count(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::Float2: case ValueKind::Int2: return 2;
    case ValueKind::Float3: case ValueKind::Int3: return 3;
    case ValueKind::Float4: case ValueKind::Int4: case ValueKind::Color: return 4;
    default: return 1;
  }
}

inline bool value_is_vector(const Value& v) noexcept { return value_component_count(v) > 1; }

}  // namespace olv
