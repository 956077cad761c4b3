/*
 * Turns SBS constant elements into parsed constants, converts those into typed values, and writes
 * typed values back as elements. Reading has two stages: the element parser keeps what the XML
 * holds, then the conversion either picks a kind from the number of components or coerces to a
 * kind the caller asks for. Colours are linear in a Value but sRGB-encoded in the text, and only
 * the coercion to a colour undoes that curve. The colour writer tests its candidate texts with the
 * same decoding functions the coercion uses, so the two sides must change together.
 */
#include "formats/sbs/constant.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/json.hpp"
#include "core/numeric.hpp"
#include "core/text.hpp"
#include "formats/sbs/fragments.hpp"
#include "image/image.hpp"

namespace olv {

namespace {

// Folds only A to Z; other bytes, including those of multi-byte characters, must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// A missing `v` attribute is treated as empty text. For floats and ints the tag is matched by
// prefix and its numeric suffix is ignored, so the size of the constant comes from the numbers
// parsed out of `v`. An unknown tag gives nothing.
std::optional<SbsConstant> parse_constant_value_element(XmlNode node) {
  if (node.type() != pugi::node_element) return std::nullopt;
  const std::string_view v = xml_v_attr(node).value_or(std::string_view());
  const std::string_view tag = xml_local_name(node);
  if (tag == "constantValueString") return SbsConstant{std::string(v)};
  if (tag == "constantValueBool") {
    const IntList ints = parse_int_list(v);
    // A nonzero first number means true; otherwise the text itself decides, so "0" ends up false
    // and " True " ends up true.
    if (!ints.empty() && ints[0] != 0) return SbsConstant{true};
    return SbsConstant{ascii_iequals(trim_unicode(v), "true")};
  }
  if (tag.starts_with("constantValueFloat")) {
    const FloatListWithLongForm f = parse_float_list_with_long_form(v);
    return SbsConstant{f.values, f.long_form};
  }
  if (tag.starts_with("constantValueInt")) return SbsConstant{parse_int_list(v)};
  return std::nullopt;
}

// The first child element alone decides: if it isn't a known constant the result is nothing, even
// when a later sibling is one. Text and comment nodes before it are skipped.
std::optional<SbsConstant> read_first_constant_value(XmlNode parent) {
  for (XmlNode c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return parse_constant_value_element(c);
  return std::nullopt;
}

// The kind follows from the component count: none gives a scalar zero, and anything past the
// fourth is dropped. A colour comes out as a plain Float4 still in sRGB, because nothing in the
// constant marks it as a colour.
Value constant_to_value(const SbsConstant& constant) {
  struct Visit {
    Value operator()(const FloatList& f) const {
      switch (f.size()) {
        case 0: return Value::of_float(0.0f);
        case 1: return Value::of_float(f[0]);
        case 2: return Value::of_float2({f[0], f[1]});
        case 3: return Value::of_float3({f[0], f[1], f[2]});
        default: return Value::of_float4({f[0], f[1], f[2], f[3]});
      }
    }
    Value operator()(const IntList& i) const {
      switch (i.size()) {
        case 0: return Value::of_int(0);
        case 1: return Value::of_int(i[0]);
        case 2: return Value::of_int2({i[0], i[1]});
        case 3: return Value::of_int3({i[0], i[1], i[2]});
        default: return Value::of_int4({i[0], i[1], i[2], i[3]});
      }
    }
    Value operator()(bool b) const { return Value::of_bool(b); }
    Value operator()(const std::string& s) const { return Value::of_text(s); }
  };
  return std::visit(Visit{}, constant.value);
}

// Single precision matters here: the writer accepts a short text only when this exact arithmetic
// returns the original bits.
float sbs_srgb_to_linear(float s) noexcept {
  if (s <= 0.04045f) return s / 12.92f;
  return std::pow((s + 0.055f) / 1.055f, 2.4f);
}

namespace {

double srgb_to_linear_double(double s) noexcept {
  if (s <= 0.04045) return s / 12.92;
  return std::pow((s + 0.055) / 1.055, 2.4);
}

double linear_to_srgb_double(double c) noexcept {
  if (c <= 0.0031308) return 12.92 * c;
  return 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Compares bits rather than values, so 0 and -0 count as different and a negative zero isn't
// silently rewritten.
bool same_float(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

// NaN in `long_form` marks a component without a long form, which then takes the float path.
float sbs_srgb_component_to_linear(float s, double long_form) noexcept {
  if (std::isnan(long_form)) return sbs_srgb_to_linear(s);
  return static_cast<float>(srgb_to_linear_double(long_form));
}

void append_sbs_srgb_component(std::string& out, float linear) {
  if (!std::isfinite(linear)) return append_sbs_float(out, linear);
  // The float nearest the curve, or a neighbour of it, when one reads back:
  // of those the one with the shortest text (1 rather than 0.99999994).
  const float nearest = linear_to_srgb(linear);
  std::optional<std::string> best;
  float below = nearest, above = nearest;
  // Step 0 tries the nearest float and each later step moves one float further out on both sides,
  // up to four each way. The strict size comparison keeps the closer candidate when two texts are
  // equally long.
  for (int step = 0; step <= 4; ++step) {
    for (float candidate : {below, above}) {
      if (!std::isfinite(candidate) || !same_float(sbs_srgb_to_linear(candidate), linear)) continue;
      std::string text;
      append_sbs_float(text, candidate);
      if (!best || text.size() < best->size()) best = std::move(text);
    }
    below = std::nextafter(below, -std::numeric_limits<float>::infinity());
    above = std::nextafter(above, std::numeric_limits<float>::infinity());
  }
  if (best) {
    out += *best;
    return;
  }
  // Else the long form: the double on the curve, with the fewest decimal
  // places that read back (and more than nine significant digits, so it is
  // read as the long form).
  const double exact = linear_to_srgb_double(linear);
  // The buffer has room for the worst case: the most negative float times 12.92 has 40 integer
  // digits, so with sign, point and 80 places the text takes 122 characters.
  for (int places = 10; places <= 80; ++places) {
    char buf[160];
    const auto r = std::to_chars(buf, buf + sizeof buf, exact, std::chars_format::fixed, places);
    if (r.ec != std::errc()) break;
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const NumberList<double> back = parse_long_float_list(text);
    const std::optional<float> short_form = parse_f32_piece(text);
    // Decodes the text the way the reader does. A NaN in `back` means the text wouldn't be taken
    // as a long form, so it can't count as a match.
    if (back.size() == 1 && !std::isnan(back[0]) && short_form &&
        same_float(sbs_srgb_component_to_linear(*short_form, back[0]), linear)) {
      out += text;
      return;
    }
  }
  // Nothing read back exactly, so the closest float is written and the value may change slightly
  // on a round trip.
  append_sbs_float(out, nearest);
}

// Alpha is written as it is, without the curve, which matches how the coercion to a colour reads
// it.
void append_sbs_color_components(std::string& out, const Float4& c) {
  for (int k = 0; k < 3; ++k) {
    append_sbs_srgb_component(out, c[k]);
    out += ' ';
  }
  append_sbs_float(out, c[3]);
}

namespace {

// The numbers of a constant as floats (a bool as 0 or 1, a text as none).
struct Components {
  // Integers are kept in both arrays because a float can't hold them all: 16777217 would become
  // 16777216.
  std::array<float, 16> f{};
  std::array<std::int32_t, 16> i{};
  std::size_t n = 0;
  bool integers = false;

  explicit Components(const SbsConstant& k) {
    if (const auto* fl = std::get_if<FloatList>(&k.value)) {
      n = fl->size();
      for (std::size_t c = 0; c < n; ++c) f[c] = (*fl)[c];
    } else if (const auto* il = std::get_if<IntList>(&k.value)) {
      integers = true;
      n = il->size();
      for (std::size_t c = 0; c < n; ++c) i[c] = (*il)[c], f[c] = static_cast<float>((*il)[c]);
    } else if (const bool* b = std::get_if<bool>(&k.value)) {
      // Every component of a bool is 0 or 1.
      integers = true;
      // A full count makes the bool fill whichever component is asked for.
      n = 16;
      f.fill(*b ? 1.0f : 0.0f);
      i.fill(*b ? 1 : 0);
    }
  }
  // A component past the end repeats the first, so {0.2, 0.5} read as a Float4 gives 0.2, 0.5,
  // 0.2, 0.2.
  float fc(std::size_t k) const noexcept { return n == 0 ? 0.0f : f[k < n ? k : 0]; }
  std::int32_t ic(std::size_t k) const noexcept {
    if (n == 0) return 0;
    const std::size_t at = k < n ? k : 0;
    return integers ? i[at] : saturating_round<std::int32_t>(f[at]);
  }
};

}  // namespace

// Numeric kinds accept every constant, with a text counting as zero. Nothing is returned for a
// Text kind when the constant isn't a text, nor for curves, gradients, functions and pattern
// graphs.
std::optional<Value> coerce_constant_value(const SbsConstant& constant, ValueKind kind, std::uint32_t choices) {
  const std::string* text = std::get_if<std::string>(&constant.value);
  const Components c(constant);  // all 0 for a text
  switch (kind) {
    case ValueKind::Float: return Value::of_float(c.fc(0));
    case ValueKind::Float2: return Value::of_float2({c.fc(0), c.fc(1)});
    case ValueKind::Float3: return Value::of_float3({c.fc(0), c.fc(1), c.fc(2)});
    case ValueKind::Float4: return Value::of_float4({c.fc(0), c.fc(1), c.fc(2), c.fc(3)});
    case ValueKind::Int: return Value::of_int(c.ic(0));
    case ValueKind::Int2: return Value::of_int2({c.ic(0), c.ic(1)});
    case ValueKind::Int3: return Value::of_int3({c.ic(0), c.ic(1), c.ic(2)});
    case ValueKind::Int4: return Value::of_int4({c.ic(0), c.ic(1), c.ic(2), c.ic(3)});
    case ValueKind::Bool:
      if (text) return Value::of_bool(*text == "1" || ascii_iequals(*text, "true"));
      if (const bool* b = std::get_if<bool>(&constant.value)) return Value::of_bool(*b);
      return Value::of_bool(c.n > 0 && c.fc(0) != 0.0f);
    case ValueKind::Color: {
      if (text) return Value::of_color({0, 0, 0, 1});
      if (std::holds_alternative<bool>(constant.value)) {
        const float b = c.fc(0);
        return Value::of_color({b, b, b, 1});
      }
      if (c.n == 0) return Value::of_color({0, 0, 0, 1});
      const auto channel = [&](std::size_t k) {
        // `long_form` may be shorter than the component list, and a missing entry becomes NaN to
        // select the float path.
        const double long_form = k < constant.long_form.size() ? constant.long_form[k]
                                                               : std::numeric_limits<double>::quiet_NaN();
        return sbs_srgb_component_to_linear(c.f[k], long_form);
      };
      // One or two components make an opaque grey from the first: {0.5, 0.8} becomes about 0.214
      // in all three channels.
      if (c.n < 3) {
        const float l = channel(0);
        return Value::of_color({l, l, l, 1});
      }
      return Value::of_color({channel(0), channel(1), channel(2), c.n >= 4 ? c.f[3] : 1.0f});
    }
    case ValueKind::Enum: {
      const std::int32_t index = c.ic(0);
      // Without choices, `choices - 1` would wrap around to the largest unsigned value, so that
      // case ends here. Otherwise index 7 of 4 choices is clamped to 3.
      if (index <= 0 || choices == 0) return Value::of_enum(0);
      return Value::of_enum(std::min(static_cast<std::uint32_t>(index), choices - 1));
    }
    case ValueKind::Text:
      if (text) return Value::of_text(*text);
      return std::nullopt;
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph: break;
  }
  return std::nullopt;
}

namespace {

void append_ints(std::string& out, std::span<const std::int32_t> v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ' ';
    append_i64(out, v[i]);
  }
}

// Leaves the attribute's quote open; the caller appends the value and then the closing text.
void open_tag(std::string& out, std::string_view tag) {
  out += '<';
  out += tag;
  out += " v=\"";
}

}  // namespace

// Returns false for kinds that have no constant element, and in that case `out` is left untouched.
bool append_sbs_constant_value(std::string& out, const Value& value) {
  constexpr std::string_view close = "\"/>";
  switch (value.kind()) {
    case ValueKind::Float:
      open_tag(out, "constantValueFloat1");
      append_sbs_float(out, *value.as_float());
      break;
    case ValueKind::Float2:
      open_tag(out, "constantValueFloat2");
      append_float_components(out, *value.as_float2());
      break;
    case ValueKind::Float3:
      open_tag(out, "constantValueFloat3");
      append_float_components(out, *value.as_float3());
      break;
    case ValueKind::Float4:
      open_tag(out, "constantValueFloat4");
      append_float_components(out, *value.as_float4());
      break;
    case ValueKind::Color: {
      open_tag(out, "constantValueFloat4");
      // The tag is the same as for a Float4, so a reader has to ask for a colour to get the linear
      // components back.
      append_sbs_color_components(out, *value.as_color());
      break;
    }
    case ValueKind::Int:
      open_tag(out, "constantValueInt32");
      append_i64(out, *value.as_int());
      break;
    case ValueKind::Int2:
      open_tag(out, "constantValueInt2");
      append_ints(out, *value.as_int2());
      break;
    case ValueKind::Int3:
      open_tag(out, "constantValueInt3");
      append_ints(out, *value.as_int3());
      break;
    case ValueKind::Int4:
      open_tag(out, "constantValueInt4");
      append_ints(out, *value.as_int4());
      break;
    case ValueKind::Bool:
      open_tag(out, "constantValueBool");
      out += *value.as_bool() ? '1' : '0';
      break;
    case ValueKind::Enum:
      // An enum shares the tag of an Int and reads back as an integer until it is coerced to an
      // enum.
      open_tag(out, "constantValueInt32");
      append_u64(out, *value.as_enum());
      break;
    case ValueKind::Text:
      open_tag(out, "constantValueString");
      append_xml_escape_attr(out, *value.as_text());
      break;
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph:
      return false;
  }
  out += close;
  return true;
}

}  // namespace olv
