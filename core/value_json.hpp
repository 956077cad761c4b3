#pragma once
// JSON forms of values, curves and gradients.
//
// A value is the tagged object {"t": kind name, "v": payload}, "t" written
// first. Reading also takes "v" before "t" (the payload is then held as
// buffered content until the kind is known), skips other members, and takes
// the two-element array [kind name, payload]. Payloads by kind: a number for
// float, arrays of exactly 2, 3 or 4 numbers for the vectors and colour,
// i32 / u32 integers for int and enum, a boolean, a string, and the records
// of curves, gradients, function graphs and pattern graphs.
#include <optional>

#include "core/curve.hpp"
#include "core/json_record.hpp"
#include "core/value.hpp"

namespace olv {

template <>
struct JsonCodec<Value> {
  static JsonStatus read(JsonIn in, Value& out);
  // Defined in core/graph_json.hpp, next to the forms of the graphs a value
  // may hold; made here for the two core writers.
  template <class W>
  static void write(W& w, const Value& v);
};
extern template void JsonCodec<Value>::write(JsonTextWriter&, const Value&);
extern template void JsonCodec<Value>::write(JsonTreeWriter&, const Value&);

// How the "t" member of a value's object form is read: a kind name or an
// object whose single key is the name and whose value is null (the
// document's form), or a kind name or, in buffered content, the kind's index
// (the GUI's form, as the first element of the array form).
enum class ValueTagForm { NameOrUnitMap, NameOrIndex };
// Reads the object form of a value, "v" before or after "t" (other members
// skipped).
JsonStatus json_read_value_object(JsonIn in, Value& out, ValueTagForm tag_form);

// Reads the payload of a known kind.
JsonStatus json_read_value_payload(ValueKind kind, JsonIn in, Value& out);

template <>
struct JsonRecord<CurvePoint> {
  static constexpr std::string_view name = "CurvePoint";
  static constexpr auto fields = std::tuple{
      json_field("x", &CurvePoint::x),
      json_field("y", &CurvePoint::y),
      json_field("left", &CurvePoint::left).defaulted().omit_empty(),
      json_field("right", &CurvePoint::right).defaulted().omit_empty(),
  };
};

template <>
struct JsonRecord<Curve> {
  static constexpr std::string_view name = "Curve";
  static constexpr auto fields = std::tuple{json_field("points", &Curve::points)};
};

template <>
struct JsonRecord<GradientKey> {
  static constexpr std::string_view name = "GradientKey";
  static constexpr auto fields = std::tuple{
      json_field("pos", &GradientKey::pos),
      json_field("color", &GradientKey::color),
      json_field("midpoint", &GradientKey::midpoint).defaulted(),  // 0.5
  };
};

template <>
struct JsonRecord<Gradient> {
  static constexpr std::string_view name = "Gradient";
  static constexpr auto fields = std::tuple{json_field("keys", &Gradient::keys)};
};

// A number of a value tree as the nearest 32-bit float (integers converted
// straight, without a detour through double); none for other values.
std::optional<float> json_number_f32(const Json& j) noexcept;
// json_number_f32 when the float is finite.
std::optional<float> json_finite_f32(const Json& j) noexcept;

// A colour written loosely: a finite number v gives (v, v, v, 1); a string
// "#RRGGBB" / "#RRGGBBAA" is decoded from sRGB (alpha linear); an array of at
// least 3 elements takes the finite numbers among its first four (3 give
// alpha 1, 4 give all four). Anything else, or too few values, gives none.
std::optional<Float4> parse_color_value(const Json& item);

// Compiled once, in core/value_json.cpp.
OLV_JSON_RECORD_CODEC(extern template, CurvePoint);
OLV_JSON_RECORD_CODEC(extern template, Curve);
OLV_JSON_RECORD_CODEC(extern template, GradientKey);
OLV_JSON_RECORD_CODEC(extern template, Gradient);

}  // namespace olv
