#pragma once
// Number-level semantics of function operations: the random generator of
// `rand`, integer arithmetic with overflow detection, and the per-component
// float functions. Values and kinds are handled by the evaluator on top.
#include <cmath>
#include <cstdint>
#include <optional>

#include "nodes/function/operations.hpp"

namespace olv::fn {

// One draw of `rand`: advances the state and returns u in [0, 1).
inline float random_draw(std::uint32_t& state) noexcept {
  std::uint32_t t = state + 1u;
  t ^= t >> 16;
  t *= 0x7feb352du;
  t ^= t >> 15;
  t *= 0x846ca68bu;
  t ^= t >> 16;
  state = t;
  return static_cast<float>(t >> 8) * 0x1p-24f;
}

// Integer operation on one component; nothing on overflow or division by
// zero (also INT_MIN / -1 for the quotient and the remainder).
inline std::optional<std::int32_t> integer_op(FunctionOp op, std::int32_t a, std::int32_t b) noexcept {
  std::int32_t r = 0;
  switch (op) {
    case FunctionOp::add:
      if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
      return r;
    case FunctionOp::sub:
      if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
      return r;
    case FunctionOp::mul:
      if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
      return r;
    case FunctionOp::div:
      if (b == 0 || (a == INT32_MIN && b == -1)) return std::nullopt;
      return a / b;
    case FunctionOp::mod:
      if (b == 0 || (a == INT32_MIN && b == -1)) return std::nullopt;
      return a % b;
    case FunctionOp::neg:
      if (a == INT32_MIN) return std::nullopt;
      return -a;
    case FunctionOp::abs:
      if (a == INT32_MIN) return std::nullopt;
      return a < 0 ? -a : a;
    case FunctionOp::min:
      return a < b ? a : b;
    case FunctionOp::max:
      return a > b ? a : b;
    default:
      return std::nullopt;
  }
}

inline bool is_integer_operation(FunctionOp op) noexcept {
  switch (op) {
    case FunctionOp::add: case FunctionOp::sub: case FunctionOp::mul: case FunctionOp::div:
    case FunctionOp::mod: case FunctionOp::neg: case FunctionOp::abs: case FunctionOp::min:
    case FunctionOp::max:
      return true;
    default:
      return false;
  }
}

// Per-component float operations (not `rand`, `dot`, `atan2`, `cartesian`).
inline bool is_componentwise_float_operation(FunctionOp op) noexcept {
  switch (op) {
    case FunctionOp::add: case FunctionOp::sub: case FunctionOp::mul: case FunctionOp::mulscalar:
    case FunctionOp::div: case FunctionOp::mod: case FunctionOp::neg: case FunctionOp::abs:
    case FunctionOp::min: case FunctionOp::max: case FunctionOp::floor: case FunctionOp::ceil:
    case FunctionOp::sqrt: case FunctionOp::exp: case FunctionOp::log: case FunctionOp::log2:
    case FunctionOp::pow2: case FunctionOp::pow: case FunctionOp::sin: case FunctionOp::cos:
    case FunctionOp::tan: case FunctionOp::lerp:
      return true;
    default:
      return false;
  }
}

// Component k of a per-component float operation.
inline float float_op(FunctionOp op, float a, float b, float x) noexcept {
  switch (op) {
    case FunctionOp::add: return a + b;
    case FunctionOp::sub: return a - b;
    case FunctionOp::mul: case FunctionOp::mulscalar: return a * b;
    case FunctionOp::div: return a / b;
    case FunctionOp::mod: return std::fmod(a, b);
    case FunctionOp::neg: return -a;
    case FunctionOp::abs: return std::fabs(a);
    case FunctionOp::min: return (b != b) ? a : (a < b ? a : b);
    case FunctionOp::max: return (b != b) ? a : (a > b ? a : b);
    case FunctionOp::floor: return std::floor(a);
    case FunctionOp::ceil: return std::ceil(a);
    case FunctionOp::sqrt: return std::sqrt(a);
    case FunctionOp::exp: return std::exp(a);
    case FunctionOp::log: return std::log(a);
    case FunctionOp::log2: return std::log2(a);
    case FunctionOp::pow2: return std::exp2(a);
    case FunctionOp::pow: return std::pow(a, b);
    case FunctionOp::sin: return std::sin(a);
    case FunctionOp::cos: return std::cos(a);
    case FunctionOp::tan: return std::tan(a);
    case FunctionOp::lerp: return a + (b - a) * x;
    default: return a;
  }
}

}  // namespace olv::fn
