#pragma once
// Reading command arguments and the records they carry.
//
// Every command takes its arguments as one JSON object (a value tree: keys
// unique and sorted, numbers kept as unsigned, negative or floating point).
// A handler reads an argument with read_argument (engine/command_error.hpp),
// or looks it up with Json::get (exact key, byte for byte)
// and reads it with the codec of the type it wants (core/json_record.hpp),
// on one of two paths with the same rules:
//
//  - direct: the argument's value as it came, `read_json_value<T>(value)`;
//  - buffered: content that an enclosing tagged record held back while it
//    looked for its tag, `read_content<T>(view)`. The view may be a value
//    tree or parsed text, whose objects keep their key order and repeated
//    keys (a repeated field fails with "duplicate field `{}`" only here).
//
// The paths differ in three texts and leniencies only: too long arrays fail
// with "invalid length {n}, expected fewer elements in array" on the direct
// path and "... expected {k} elements in sequence" ("1 element") on the
// buffered one; a tagged value's array form may give its kind by index only
// when buffered; and under the one key of an enumeration object, {} stands
// for null only when buffered.
//
// Both paths describe a null found where something else was expected as
// "null", and their errors are the message alone, without position. (The
// document model's own from_json_value readers say "unit value" there:
// commands read with read_json_value.)
//
// The readers, by what they read (T of read_json_value / read_content):
//   u32, u64, i32 integers           std::uint32_t, std::uint64_t, std::int32_t
//   an index ("usize")               json_field<IndexCodec>, or IndexCodec::read
//   pairs, triples, quadruples       Float2 / Float3 / Float4, Int2, std::array<bool, 2>
//   texts, lists of ids              std::string, std::vector<std::uint32_t>
//   optional id lists                std::vector<std::optional<std::uint32_t>>
//   enumerations                     Inheritance, OutputFormat, ParameterEditor,
//                                    PatternNodeKind, ValueKind, TypeCode::Member,
//                                    BaseParameter::Key (by name; also {"name": null})
//   tagged values                    Value, std::optional<Value> (null is none)
//   name-to-value maps               ValueMap
//   function and pattern graphs      FunctionGraph, PatternGraph, and their node
//                                    lists std::vector<FunctionNode / PatternNode>
//   nodes, wires, ports              std::vector<Node>, std::vector<Connection>,
//                                    std::vector<GraphPort>
//   graph-instance references        std::optional<GraphInstance> (null is none)
//   annotations                      CanvasAnnotations, std::vector<Frame / Comment / Pin>
//   curves and gradients             Curve, Gradient, std::vector<CurvePoint / GradientKey>
//   base parameters                  BaseParameters
// (the record forms are in core/graph_json.hpp, core/value_json.hpp,
// core/annotations_json.hpp and core/document_json.hpp). There are no
// reader functions per type, such as a buffered_value_to_u32 or a
// GraphInstance::from_content: read_content<std::uint32_t>,
// read_content<std::optional<GraphInstance>> and so on, or the codecs in
// the field tables of the records that hold them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base_parameters.hpp"
#include "core/json_record.hpp"
#include "core/value.hpp"

namespace olv {

// A command argument's value as read on the direct path.
inline JsonIn argument_view(const Json& value) noexcept { return JsonIn(value).naming_null(); }
// Held-back content as read on the buffered path.
inline JsonIn content_view(JsonIn content) noexcept { return content.naming_null().as_buffered(); }

// Reads a T from a view made by argument_view or content_view.
template <class T>
std::expected<T, std::string> read_view(JsonIn in) {
  try {
    auto r = json_read<T>(in);
    if (!r) return std::unexpected(std::move(r.error().message));
    return std::move(*r);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

template <class T>
std::expected<T, std::string> read_json_value(const Json& value) {
  return read_view<T>(argument_view(value));
}

template <class T>
std::expected<T, std::string> read_content(JsonIn content) {
  return read_view<T>(content_view(content));
}

// An unsigned id or count argument `key` of an argument object: a JSON
// integer from 0 as it is; a finite number with a fraction or exponent from
// -0 up, rounded half away from zero and saturated at 2^64 - 1. Anything else
// (no such key, no object, a negative or non-finite number, not a number)
// reads as missing.
std::optional<std::uint64_t> read_u64_arg(const Json& args, std::string_view key) noexcept;

// "invalid type: {found}, expected {expected}", null found named "null".
std::string json_value_invalid_type(const Json& found, std::string_view expected);

// An index: any integer from 0, "usize" in messages.
struct IndexCodec {
  static JsonStatus read(JsonIn in, std::size_t& out);
  template <class W>
  static void write(W& w, std::size_t v) {
    w.u64(v);
  }
};

// The tag of an internally tagged record: read_variant_name (core/json_record.hpp).

template <>
struct JsonEnumNames<ValueKind> {
  // "float", "float2", ..., "patternGraph", in kind order.
  static const std::array<std::string_view, kValueKindCount> names;
};

template <>
struct JsonEnumNames<TypeCode::Member> {
  static constexpr std::array<TypeCode::Member, 10> values{
      TypeCode::Boolean, TypeCode::Integer, TypeCode::Integer2, TypeCode::Integer3, TypeCode::Integer4,
      TypeCode::Float,   TypeCode::Float2,  TypeCode::Float3,   TypeCode::Float4,   TypeCode::String};
  // "Boolean", "Integer", ..., "String".
  static const std::array<std::string_view, 10> names;
};

template <>
struct JsonEnumNames<BaseParameter::Key> {
  // "outputsize", "format", "pixelsize", "pixelratio", "tiling", "randomseed".
  static const std::array<std::string_view, base_parameter_count> names;
};

}  // namespace olv

namespace olv {

// A JSON number read as a whole count: a non-negative integer unchanged; a
// negative integer or a fraction that is finite and not negative (negative
// zero counts as zero) rounded half away from zero and saturated to the
// unsigned 64-bit range. Anything else is not a count.
std::optional<std::uint64_t> read_whole_count(const Json& value) noexcept;

}  // namespace olv
