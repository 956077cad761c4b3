/*
 * Builds values from plain component lists and converts values to lanes or a bool, with an error
 * text when the kind does not fit. The conversions to lanes wrap the non-allocating try_ forms of
 * the header and build a string only on failure.
 */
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
  // The count is tested after the components, so five finite floats fail here while five with a
  // NaN among them fail in the loop above. The copy below relies on this limit, since the lanes
  // hold four; unused ones stay zero.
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




}  // namespace olv
