#pragma once
// Constant elements: the small `constantValue*` elements whose `v` holds one
// literal value (a parameter, a default, a function constant).
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/value.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// One parsed constant element. The digit suffix of its tag is not kept: the
// number of components present decides the shape.
struct SbsConstant {
  std::variant<FloatList, IntList, bool, std::string> value;
  // For a float list: the components written in the long form, as doubles
  // (parse_long_float_list); colours read them precisely.
  NumberList<double> long_form{};
};

// Nothing for a node that is not an element or whose tag is no constant tag.
std::optional<SbsConstant> parse_constant_value_element(XmlNode node);
// parse_constant_value_element of the first element child of `parent`; only
// that child is tried.
std::optional<SbsConstant> read_first_constant_value(XmlNode parent);
// The value of the constant's own shape (a float list of n entries gives
// float..float4, integers int..int4).
Value constant_to_value(const SbsConstant& constant);

// The constant converted to the kind a reader expects (`choices` bounds an
// enum index). Component k of a list is entry k, or entry 0 when the list is
// shorter; floats become integers rounded half away from zero, saturating;
// colours are read as sRGB. Nothing for a text wanted from a non-text, and
// for curve, gradient, function and patternGraph.
std::optional<Value> coerce_constant_value(const SbsConstant& constant, ValueKind kind,
                                           std::uint32_t choices);

// sRGB-encoded component to linear (negative values scaled like small ones).
float sbs_srgb_to_linear(float s) noexcept;
// The same for a component as read: `long_form` (not NaN) is the double of a
// text with more than nine significant digits, converted in double precision
// and then rounded; otherwise the float `s` as above.
float sbs_srgb_component_to_linear(float s, double long_form) noexcept;
// Appends the sRGB text of a linear component that reads back
// (sbs_srgb_component_to_linear) to the very same float: the shortest text of
// a float when one reads back exactly, else the long form with as few digits
// as do. A value that is not finite is written as 0.
void append_sbs_srgb_component(std::string& out, float linear);
// The components of a colour: three sRGB components, then alpha as it is.
void append_sbs_color_components(std::string& out, const Float4& linear);

// Appends the constant element of `value`; false (nothing appended) for the
// kinds without a constant form: curve, gradient, function, patternGraph.
// Colours are written in sRGB, alpha as it is.
bool append_sbs_constant_value(std::string& out, const Value& value);

}  // namespace olv
