// Values from loose JSON arguments: the plain JSON that fits a slot (0.5,
// [1, 0, 0], "#ff0000", [[0, 0], [1, 1]]) or the tagged form of a value.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/json.hpp"
#include "core/value.hpp"
#include "core/value_json.hpp"

namespace olv {

namespace {

// An integer number (not a floating one) in the signed 32-bit range.
std::optional<std::int32_t> exact_i32(const Json& j) noexcept {
  // The limits are held in 64 bits so that the range is checked before the value is narrowed.
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  if (j.type() == JsonType::Int) {
    const std::int64_t v = j.int_unchecked();
    if (v >= lo && v <= hi) return static_cast<std::int32_t>(v);
  } else if (j.type() == JsonType::UInt) {
    const std::uint64_t v = j.uint_unchecked();
    // An unsigned number needs only the upper check. 4294967295 is refused here rather than
    // wrapping to -1.
    if (v <= static_cast<std::uint64_t>(hi)) return static_cast<std::int32_t>(v);
  }
  return std::nullopt;
}

// An integer number, or a floating one rounded half away from zero, in the
// signed 32-bit range.
std::optional<std::int32_t> rounded_i32(const Json& j) noexcept {
  if (j.type() != JsonType::Float) return exact_i32(j);
  // 2.5 becomes 3 and -2.5 becomes -3.
  const double r = std::round(j.float_unchecked());
  // The check runs on the rounded double, which represents both limits exactly: 2147483647.4 still
  // fits, 2147483647.5 does not. It must come before the cast, which is undefined for values out
  // of range.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;  // NaN fails too
  return static_cast<std::int32_t>(r);
}

// Floats in IEEE total order (-0 before +0); the values compared here come
// from JSON numbers, so NaN never occurs.
bool total_order_less(float a, float b) noexcept {
  // Read as integers, negative floats grow with their magnitude, the wrong way round. Flipping
  // their lower 31 bits reverses that: -0 gets key -1, just below the key 0 of +0.
  auto key = [](float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
  };
  return key(a) < key(b);
}

// Takes an array of at least N numbers and ignores the rest, or one number for all lanes. For two
// lanes [1, 2, 3] gives (1, 2), and for three lanes 0.5 gives (0.5, 0.5, 0.5). One refused element
// refuses the whole array.
template <std::size_t N>
std::optional<std::array<float, N>> float_vector(const Json& arg) {
  std::array<float, N> out{};
  if (const JsonArray* a = arg.if_array()) {
    if (a->size() < N) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
      auto f = json_finite_f32((*a)[i]);
      if (!f) return std::nullopt;
      out[i] = *f;
    }
    return out;
  }
  auto f = json_finite_f32(arg);
  if (!f) return std::nullopt;
  out.fill(*f);
  return out;
}

// Stricter than float_vector: the array must have exactly N elements, a single number is not
// spread over the lanes, and elements of the floating type are refused rather than rounded.
template <std::size_t N>
std::optional<std::array<std::int32_t, N>> int_vector(const Json& arg) {
  const JsonArray* a = arg.if_array();
  if (!a || a->size() != N) return std::nullopt;
  std::array<std::int32_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto v = exact_i32((*a)[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

// An element that is not a pair of numbers refuses the whole curve, while a pair with a non-finite
// coordinate is only left out. An empty array gives a curve without points.
std::optional<Curve> curve_from_pairs(const Json& arg) {
  const JsonArray* a = arg.if_array();
  if (!a) return std::nullopt;
  Curve curve;
  curve.points.reserve(a->size());
  for (const Json& item : *a) {
    const JsonArray* pair = item.if_array();
    if (!pair || pair->size() != 2) return std::nullopt;
    auto x = json_number_f32((*pair)[0]);
    auto y = json_number_f32((*pair)[1]);
    if (!x || !y) return std::nullopt;
    if (!std::isfinite(*x) || !std::isfinite(*y)) continue;
    curve.points.push_back(CurvePoint{*x, *y, std::nullopt, std::nullopt});
  }
  // The stable sort keeps points of equal x in argument order: [[1, 0], [0, 5], [0, 7]] becomes
  // (0, 5), (0, 7), (1, 0).
  std::stable_sort(curve.points.begin(), curve.points.end(),
                   [](const CurvePoint& p, const CurvePoint& q) { return total_order_less(p.x, q.x); });
  return curve;
}

std::optional<Gradient> gradient_from_pairs(const Json& arg) {
  const JsonArray* a = arg.if_array();
  if (!a) return std::nullopt;
  // Check the shape of every element before any colour is read.
  for (const Json& item : *a) {
    const JsonArray* pair = item.if_array();
    if (!pair || pair->size() != 2 || !(*pair)[0].is_number()) return std::nullopt;
  }
  Gradient gradient;
  gradient.keys.reserve(a->size());
  for (const Json& item : *a) {
    // This dereference and the one on the position below carry no check of their own. They rely on
    // the first loop having found a pair that starts with a number.
    const JsonArray& pair = *item.if_array();
    auto color = parse_color_value(pair[1]);
    // An unreadable colour drops only its own key, so the result can have fewer keys than the
    // argument has pairs, or none.
    if (!color) continue;
    gradient.keys.push_back(GradientKey{*json_number_f32(pair[0]), *color, 0.5f});
  }
  std::stable_sort(gradient.keys.begin(), gradient.keys.end(),
                   [](const GradientKey& p, const GradientKey& q) { return total_order_less(p.pos, q.pos); });
  return gradient;
}

// The loose forms, by the expected kind.
std::optional<Value> convert_loose(ValueKind kind, const Json& arg) {
  switch (kind) {
    case ValueKind::Float:
      if (auto f = json_finite_f32(arg)) return Value::of_float(*f);
      return std::nullopt;
    case ValueKind::Float2:
      if (auto v = float_vector<2>(arg)) return Value::of_float2(*v);
      return std::nullopt;
    case ValueKind::Float3:
      if (auto v = float_vector<3>(arg)) return Value::of_float3(*v);
      return std::nullopt;
    case ValueKind::Float4:
      if (auto v = float_vector<4>(arg)) return Value::of_float4(*v);
      return std::nullopt;
    case ValueKind::Int:
      // Only the single integer accepts floating numbers; the integer vectors go through
      // exact_i32.
      if (auto v = rounded_i32(arg)) return Value::of_int(*v);
      return std::nullopt;
    case ValueKind::Int2:
      if (auto v = int_vector<2>(arg)) return Value::of_int2(*v);
      return std::nullopt;
    case ValueKind::Int3:
      if (auto v = int_vector<3>(arg)) return Value::of_int3(*v);
      return std::nullopt;
    case ValueKind::Int4:
      if (auto v = int_vector<4>(arg)) return Value::of_int4(*v);
      return std::nullopt;
    case ValueKind::Bool:
      if (auto b = arg.as_bool()) return Value::of_bool(*b);
      // Tried only when the argument is not a boolean. Both 0 and -0 give false, any other
      // accepted number gives true.
      if (auto f = json_finite_f32(arg)) return Value::of_bool(*f != 0.0f);
      return std::nullopt;
    case ValueKind::Color:
      if (auto c = parse_color_value(arg)) return Value::of_color(*c);
      return std::nullopt;
    case ValueKind::Enum:
      // Only the unsigned number type fits. The limit is checked before the cast, so 4294967296 is
      // refused rather than stored as 0.
      if (arg.type() == JsonType::UInt && arg.uint_unchecked() <= 0xFFFFFFFFull)
        return Value::of_enum(static_cast<std::uint32_t>(arg.uint_unchecked()));
      return std::nullopt;
    case ValueKind::Text:
      if (const JsonString* s = arg.if_string()) return Value::of_text(*s);
      return std::nullopt;
    case ValueKind::Curve:
      if (auto c = curve_from_pairs(arg)) return Value::of_curve(std::move(*c));
      return std::nullopt;
    case ValueKind::Gradient:
      if (auto g = gradient_from_pairs(arg)) return Value::of_gradient(std::move(*g));
      return std::nullopt;
    case ValueKind::Function:
    case ValueKind::PatternGraph:
      // Graphs have no loose form, so they can be given only as tagged values, which from_json_arg
      // handles before it calls this.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Only the kind of `expected` matters; its payload is never read. Each round tries the tagged form
// first and leaves what is not a tagged value to convert_loose. For a colour slot, {"t": "text",
// "v": "#ff0000"} reads as a text, so the loop steps to its "v", and the plain string is then
// converted as a colour.
std::optional<Value> Value::from_json_arg(const Value& expected, const Json& argument) {
  const ValueKind kind = expected.kind();
  // A tagged value of another kind given as an object passes its payload on;
  // loop rather than recurse, payloads may nest as deep as the text allows.
  const Json* arg = &argument;
  for (;;) {
    auto tagged = Value::from_json_value(*arg);
    if (!tagged) return convert_loose(kind, *arg);
    if (tagged->kind() == kind) return std::move(*tagged);
    if (!arg->is_object()) return std::nullopt;
    // Each step moves to a payload nested one level deeper, so the loop ends at the innermost one
    // at the latest.
    arg = arg->get("v");
    if (!arg) return std::nullopt;
  }
}

}  // namespace olv
