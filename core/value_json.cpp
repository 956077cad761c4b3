/*
 * Turns JSON into Value objects and reads loosely written numbers and colours out of parsed trees.
 * Both accepted shapes, the tagged object and the two-element array, settle the kind first and
 * then hand the payload to json_read_value_payload, which picks the codec for that kind. Errors
 * come back as the unexpected side of JsonStatus. A failed read may already have assigned the
 * output, so its content counts only after success.
 */
#include "core/value_json.hpp"

#include <array>
#include <cmath>

#include "core/graph_json.hpp"
#include "core/numeric.hpp"

namespace olv {
namespace {

constexpr std::string_view kValueExpecting = "adjacently tagged enum Value";

// Filled once, on first use, by casting the indices 0 to kValueKindCount - 1, so the ValueKind
// enumerators must run from 0 without gaps. The unknown-name error lists these names.
const std::array<std::string_view, kValueKindCount>& kind_names() {
  static const auto names = [] {
    std::array<std::string_view, kValueKindCount> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = kind_name(static_cast<ValueKind>(i));
    return a;
  }();
  return names;
}

// Writes kind on success only. The offset goes into the error alone, and callers pass the position
// where the name ends.
JsonStatus kind_from_name(std::string_view name, std::size_t offset, ValueKind& kind) {
  if (auto k = value_kind_from_name(name)) {
    kind = *k;
    return {};
  }
  return std::unexpected(json_unknown_variant(name, kind_names(), offset));
}

// The "t" member: a kind name, or an object whose single key is the name and
// whose value is null (in buffered content an empty object stands for null).
JsonStatus read_tag_member(JsonIn t, ValueKind& kind) {
  switch (t.type()) {
    case JsonType::String: return kind_from_name(t.string_value(), t.end_offset(), kind);
    case JsonType::Object: {
      if (t.size() != 1) return std::unexpected(json_invalid_value(t, "map with a single key"));
      // The size check above guarantees that this first entry exists.
      const JsonIn::Entry e = *t.entries().begin();
      if (auto st = kind_from_name(e.key, e.key_end, kind); !st) return st;
      const bool unit = e.value.is_null() ||
                        (t.buffered() && e.value.type() == JsonType::Object && e.value.size() == 0);
      if (!unit) return std::unexpected(json_invalid_type(e.value, "unit"));
      return {};
    }
    default: return std::unexpected(json_invalid_type(t, "string or map"));
  }
}

// The first element of the array form: a kind name; in buffered content also
// the kind's index.
JsonStatus read_tag_element(JsonIn t, ValueKind& kind) {
  if (t.type() == JsonType::String) return kind_from_name(t.string_value(), t.end_offset(), kind);
  if (t.buffered() && t.type() == JsonType::UInt) {
    // The range is checked before the cast, because a larger index would give a ValueKind with no
    // enumerator. The message spells the bound as 16, so it must change together with
    // kValueKindCount.
    if (t.uint_value() >= kValueKindCount)
      return std::unexpected(json_invalid_value(t, "variant index 0 <= i < 16"));
    kind = static_cast<ValueKind>(t.uint_value());
    return {};
  }
  return std::unexpected(json_invalid_type(t, "variant identifier"));
}

// Reads into a local first, so out keeps its old value when the codec fails. The make function
// sets the kind: Float4 and Color share the payload type Float4 and differ only in which one is
// passed.
template <class T, class Make>
JsonStatus read_as(JsonIn in, Value& out, Make make) {
  T v{};
  if (auto st = JsonCodec<T>::read(in, v); !st) return st;
  out = make(std::move(v));
  return {};
}

// One pass over the members in document order. With "t" first, the payload is decoded as soon as
// "v" appears; with "v" first, it waits in held until "t" names the kind. Members with other keys
// are passed over.
JsonStatus read_object_form(JsonIn in, Value& out, ValueTagForm tag_form) {
  std::optional<ValueKind> kind;
  std::optional<JsonIn> held;  // "v" met before "t"
  // Kept apart from held, which stays empty when "t" came first; without this flag a second "v"
  // would go unnoticed in that order.
  bool have_payload = false;
  for (const JsonIn::Entry& e : in.entries()) {
    if (e.key == "t") {
      if (kind) return std::unexpected(json_duplicate_field("t", e.key_end));
      ValueKind k{};
      auto st = tag_form == ValueTagForm::NameOrUnitMap ? read_tag_member(e.value, k) : read_tag_element(e.value, k);
      if (!st) return st;
      kind = k;
      if (held) {
        // A held payload is read under the rules for buffered content, unlike one that follows its
        // tag and is read as it stands. This runs at most once, since a second "t" is rejected
        // above.
        if (auto st = json_read_value_payload(k, held->as_buffered(), out); !st) return st;
      }
    } else if (e.key == "v") {
      if (have_payload) return std::unexpected(json_duplicate_field("v", e.key_end));
      have_payload = true;
      if (kind) {
        if (auto st = json_read_value_payload(*kind, e.value, out); !st) return st;
      } else {
        held = e.value;
      }
    }
  }
  // When both members are absent, as in {}, the error names "t".
  if (!kind) return std::unexpected(json_missing_field("t", in));
  if (!have_payload) return std::unexpected(json_missing_field("v", in));
  return {};
}

// The checks follow the order of the elements, which decides the error reported: a bad tag wins
// over a missing payload, and a bad payload wins over surplus elements. An array of three with a
// good tag and payload fails only after out is assigned.
JsonStatus read_array_form(JsonIn in, Value& out) {
  const std::size_t len = in.size();
  if (len == 0) return std::unexpected(json_invalid_length(0, kValueExpecting, in));
  auto it = in.elements().begin();
  ValueKind kind{};
  if (auto st = read_tag_element(*it, kind); !st) return st;
  if (len == 1) return std::unexpected(json_invalid_length(1, kValueExpecting, in));
  ++it;
  if (auto st = json_read_value_payload(kind, *it, out); !st) return st;
  if (len > 2) return std::unexpected(json_too_long(len, 2, in));
  return {};
}

}  // namespace

JsonStatus json_read_value_object(JsonIn in, Value& out, ValueTagForm tag_form) {
  return read_object_form(in, out, tag_form);
}

// The graph kinds can hold values of their own, so this can be entered again from within a
// payload.
JsonStatus json_read_value_payload(ValueKind kind, JsonIn in, Value& out) {
  switch (kind) {
    case ValueKind::Float: return read_as<float>(in, out, Value::of_float);
    case ValueKind::Float2: return read_as<Float2>(in, out, Value::of_float2);
    case ValueKind::Float3: return read_as<Float3>(in, out, Value::of_float3);
    case ValueKind::Float4: return read_as<Float4>(in, out, Value::of_float4);
    case ValueKind::Int: return read_as<std::int32_t>(in, out, Value::of_int);
    case ValueKind::Int2: return read_as<Int2>(in, out, Value::of_int2);
    case ValueKind::Int3: return read_as<Int3>(in, out, Value::of_int3);
    case ValueKind::Int4: return read_as<Int4>(in, out, Value::of_int4);
    case ValueKind::Bool: return read_as<bool>(in, out, Value::of_bool);
    case ValueKind::Color: return read_as<Float4>(in, out, Value::of_color);
    case ValueKind::Enum: return read_as<std::uint32_t>(in, out, Value::of_enum);
    case ValueKind::Text: return read_as<std::string>(in, out, Value::of_text);
    case ValueKind::Curve: return read_as<Curve>(in, out, Value::of_curve);
    case ValueKind::Gradient: return read_as<Gradient>(in, out, Value::of_gradient);
    case ValueKind::Function: return read_as<FunctionGraph>(in, out, Value::of_function);
    case ValueKind::PatternGraph: return read_as<PatternGraph>(in, out, Value::of_pattern_graph);
  }
  // Reached only when kind holds a number that matches no enumerator.
  return std::unexpected(json_invalid_type(in, kValueExpecting));
}

JsonStatus JsonCodec<Value>::read(JsonIn in, Value& out) {
  switch (in.type()) {
    case JsonType::Object: return read_object_form(in, out, ValueTagForm::NameOrUnitMap);
    case JsonType::Array: return read_array_form(in, out);
    default: return std::unexpected(json_invalid_type(in, kValueExpecting));
  }
}

template void JsonCodec<Value>::write(JsonTextWriter&, const Value&);
template void JsonCodec<Value>::write(JsonTreeWriter&, const Value&);
OLV_JSON_RECORD_CODEC(template, CurvePoint);
OLV_JSON_RECORD_CODEC(template, Curve);
OLV_JSON_RECORD_CODEC(template, GradientKey);
OLV_JSON_RECORD_CODEC(template, Gradient);

std::expected<Value, std::string> Value::from_json_value(const Json& json) { return from_json<Value>(json); }
Json Value::to_json_value() const { return to_json(*this); }

// Integers beyond 24 bits are rounded: 16777217 becomes 16777216.
std::optional<float> json_number_f32(const Json& j) noexcept {
  switch (j.type()) {
    case JsonType::Int: return static_cast<float>(j.int_unchecked());
    case JsonType::UInt: return static_cast<float>(j.uint_unchecked());
    case JsonType::Float: return narrow_to_f32(j.float_unchecked());
    default: return std::nullopt;
  }
}

// The test comes after narrowing, so it judges the float that callers receive and not the wider
// source number.
std::optional<float> json_finite_f32(const Json& j) noexcept {
  const std::optional<float> f = json_number_f32(j);
  if (f && std::isfinite(*f)) return f;
  return std::nullopt;
}

std::optional<Float4> parse_color_value(const Json& item) {
  switch (item.type()) {
    case JsonType::UInt:
    case JsonType::Int:
    case JsonType::Float: {
      const auto v = json_finite_f32(item);
      if (!v) return std::nullopt;
      return Float4{*v, *v, *v, 1.0f};
    }
    case JsonType::String: return parse_hex_color(*item.if_string());
    case JsonType::Array: {
      const JsonArray& a = *item.if_array();
      if (a.size() < 3) return std::nullopt;
      // Finite numbers are packed to the front and others skipped: [0.1, "x", 0.2, 0.3, 0.4] looks
      // at four elements, keeps 0.1, 0.2 and 0.3, and gets alpha 1 because the fifth is not looked
      // at.
      float c[4] = {0, 0, 0, 1};
      std::size_t n = 0;
      for (std::size_t i = 0; i < 4 && i < a.size(); ++i)
        if (const auto v = json_finite_f32(a[i])) c[n++] = *v;
      if (n < 3) return std::nullopt;
      if (n == 3) c[3] = 1.0f;
      return Float4{c[0], c[1], c[2], c[3]};
    }
    default: return std::nullopt;
  }
}

}  // namespace olv
