#pragma once
// The catalogue of function-graph operations: 85 fixed descriptors in
// editor order, plus the separate descriptor of function instances (a node
// that calls another Function Graph). Pure data; descriptors live for the
// whole process and are handed out by reference.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/value.hpp"

namespace olv {

struct FunctionOperation {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> inputs;
  std::string_view category;
};

inline constexpr std::size_t function_operation_count = 85;

// Position of each operation in the catalogue; `instance` follows the 85.
// The interpreter dispatches on it instead of comparing id texts.
enum class FunctionOp : std::uint8_t {
  const_float1, const_float2, const_float3, const_float4,
  const_int1, const_int2, const_int3, const_int4, const_bool, const_string,
  vector2, vector3, vector4, swizzle1, swizzle2, swizzle3, swizzle4,
  ivector2, ivector3, ivector4, iswizzle1, iswizzle2, iswizzle3, iswizzle4,
  set, get_float1, get_float2, get_float3, get_float4,
  get_integer1, get_integer2, get_integer3, get_integer4, get_bool, get_string, isdefined,
  samplelum, samplecol,
  tofloat, tofloat2, tofloat3, tofloat4, toint1, toint2, toint3, toint4,
  add, sub, mul, mulscalar, div, neg, mod, dot,
  and_, or_, not_, eq, noteq, gt, gteq, lr, lreq,
  abs, floor, ceil, cos, sin, tan, atan2, cartesian, sqrt, log, exp, log2, pow2, pow, lerp,
  min, max, rand, sequence, ifelse, while_, passthrough,
  instance,
};

// The 85 descriptors in catalogue order.
std::span<const FunctionOperation> function_operations();

// The operation code of a descriptor returned by this catalogue.
FunctionOp function_op_code(const FunctionOperation& op);

// The descriptor of function instances ("instance", "Function instance").
const FunctionOperation& instance_operation();

// True for "instance" and every catalogue id except "passthrough" (a Dot may
// never be the result of a function graph).
bool is_function_operation(std::string_view op);

// The catalogue descriptor with exactly this id; "instance" finds nothing.
const FunctionOperation* find_function_operation(std::string_view op);

namespace detail {
// Result type fixed by the id alone (Boolean for the logic operations, Float2
// for "cartesian", ...), or nothing.
std::optional<std::uint32_t> fixed_type_by_id(std::string_view op);
// Index of the input whose type "set", "ifelse", "sequence" and "while"
// forward, or -1.
int forwarded_input(std::string_view op);
}  // namespace detail

// Result type of a plain (non-instance) node of operation `op`.
// `value_type` is the type code of the node's parameter value when it has
// one; `input_type(k)` gives the type of input k, or nothing when input k is
// not connected or its source has no type yet. The node's own non-zero
// `type_code` overrides this; callers apply that.
template <class InputType>
std::uint32_t operation_result_type(std::string_view op, std::optional<std::uint32_t> value_type,
                                    InputType&& input_type) {
  if (auto t = detail::fixed_type_by_id(op)) return *t;
  int k = detail::forwarded_input(op);
  if (k >= 0) {
    std::optional<std::uint32_t> t = input_type(static_cast<std::size_t>(k));
    return t ? *t : TypeCode::Float;
  }
  if (value_type) return *value_type;
  if (std::optional<std::uint32_t> t = input_type(0)) return *t;
  return TypeCode::Float;
}

}  // namespace olv
