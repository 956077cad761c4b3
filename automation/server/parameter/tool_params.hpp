#pragma once
// Parameter records of the MCP tools: how a record declares its fields, how
// it is read from a "tools/call" request's arguments, and the JSON Schema it
// publishes.
//
// A record is a plain struct whose field table names each field with its
// description (empty: none). A field of std::optional type is optional (null
// or a missing member is absent); every other field is required:
//
//   template <> struct JsonRecord<ConnectParams> {
//     static constexpr std::string_view name = "ConnectParams";
//     static constexpr auto fields = std::tuple{
//         param_field("from", &ConnectParams::from, "Source node id"),
//         ...
//     };
//   };
//
// Reading goes through the record framework (core/json_record.hpp): members
// are visited in key order, unknown members are skipped, and the first
// required field not seen fails with "missing field `{}`". Null is named
// "null" in the messages.
//
// The schema of a field follows its C++ type: std::string "string",
// std::uint32_t / std::uint64_t "integer" with "format" and "minimum" 0,
// float "number" with "format" "float", bool "boolean", Json the always-true
// schema, std::array<T, N> an array of exactly N, std::vector<T> an array,
// std::map<std::string, T> an object with "additionalProperties", a nested
// record a "$ref" into "$defs"; std::optional adds "null" to the type.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/json_record.hpp"

namespace olv {

template <class C, class M>
struct ToolParamField : JsonField<C, M, JsonCodec<M>> {
  std::string_view description;
};

template <class T>
inline constexpr bool is_std_optional = false;
template <class T>
inline constexpr bool is_std_optional<std::optional<T>> = true;

// A field of a parameter record: optional when its type is std::optional,
// and then left out of the record's JSON while absent.
template <class C, class M>
constexpr auto param_field(std::string_view key, M C::*member, std::string_view description = {}) {
  ToolParamField<C, M> f{};
  f.key = key;
  f.member = member;
  f.description = description;
  if constexpr (is_std_optional<M>) {
    f.defaults = JsonDefault::Always;
    f.omit = [](const M& m) { return !m.has_value(); };  // written only when present
  }
  return f;
}

// Reads a record from the arguments of a tool call (absent: the empty
// object). The failure is the reading's message.
template <JsonRecordType T>
std::expected<T, std::string> read_tool_params(const Json* arguments) {
  static const Json empty{JsonObject{}};
  const Json& args = arguments != nullptr ? *arguments : empty;
  try {
    auto r = json_read<T>(JsonIn(args).naming_null());
    if (!r) return std::unexpected(std::move(r.error().message));
    return std::move(*r);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

// ---------------------------------------------------------------------------
// Schemas

// Record schemas referred to from another record's schema, by record name.
using SchemaDefs = std::map<std::string, Json, std::less<>>;

template <class T>
struct ParamSchema;

template <class T>
Json param_schema(SchemaDefs& defs) {
  return ParamSchema<T>::get(defs);
}

namespace tool_params_detail {
inline Json typed(std::string_view type) { return Json(JsonObject::from_entries({{"type", Json(type)}})); }
// The schema with "null" added to its "type" (the always-true schema stays).
Json nullable(Json schema);
}  // namespace tool_params_detail

template <>
struct ParamSchema<std::string> {
  static Json get(SchemaDefs&) { return tool_params_detail::typed("string"); }
};
template <>
struct ParamSchema<bool> {
  static Json get(SchemaDefs&) { return tool_params_detail::typed("boolean"); }
};
template <>
struct ParamSchema<float> {
  static Json get(SchemaDefs&) {
    return Json(JsonObject::from_entries({{"type", Json("number")}, {"format", Json("float")}}));
  }
};
template <class I>
  requires(std::is_same_v<I, std::uint32_t> || std::is_same_v<I, std::uint64_t>)
struct ParamSchema<I> {
  static Json get(SchemaDefs&) {
    return Json(JsonObject::from_entries({{"type", Json("integer")},
                                          {"format", Json(sizeof(I) == 4 ? "uint32" : "uint64")},
                                          {"minimum", Json(0)}}));
  }
};
template <>
struct ParamSchema<Json> {
  static Json get(SchemaDefs&) { return Json(true); }
};
template <class T>
struct ParamSchema<std::optional<T>> {
  static Json get(SchemaDefs& defs) { return tool_params_detail::nullable(param_schema<T>(defs)); }
};
template <class T, std::size_t N>
struct ParamSchema<std::array<T, N>> {
  static Json get(SchemaDefs& defs) {
    return Json(JsonObject::from_entries({{"type", Json("array")},
                                          {"items", param_schema<T>(defs)},
                                          {"minItems", Json(static_cast<unsigned long long>(N))},
                                          {"maxItems", Json(static_cast<unsigned long long>(N))}}));
  }
};
template <class T>
struct ParamSchema<std::vector<T>> {
  static Json get(SchemaDefs& defs) {
    return Json(JsonObject::from_entries({{"type", Json("array")}, {"items", param_schema<T>(defs)}}));
  }
};
template <class T>
struct ParamSchema<std::map<std::string, T>> {
  static Json get(SchemaDefs& defs) {
    return Json(JsonObject::from_entries({{"type", Json("object")}, {"additionalProperties", param_schema<T>(defs)}}));
  }
};

// The schema of a record written in place: "type" "object", "properties"
// with one member per field (its description added), "required" listing
// the required fields in declared order when there are any.
template <JsonRecordType T>
Json record_schema_in_place(SchemaDefs& defs) {
  JsonObject root;
  root.insert_or_assign("type", Json("object"));
  std::vector<JsonObject::Entry> properties;
  JsonArray required;
  std::apply(
      [&](const auto&... fd) {
        auto one = [&](const auto& f) {
          using M = typename std::remove_cvref_t<decltype(f)>::member_type;
          Json s = param_schema<M>(defs);
          if (!f.description.empty()) {
            if (!s.is_object()) s = Json(JsonObject{});
            s.if_object()->insert_or_assign("description", Json(f.description));
          }
          properties.emplace_back(std::string(f.key), std::move(s));
          if (f.defaults == JsonDefault::None) required.emplace_back(f.key);
        };
        (one(fd), ...);
      },
      JsonRecord<T>::fields);
  if (!properties.empty()) root.insert_or_assign("properties", Json(JsonObject::from_entries(std::move(properties))));
  if (!required.empty()) root.insert_or_assign("required", Json(std::move(required)));
  return Json(std::move(root));
}

// A record inside another record's schema: collected once under its name in
// the definitions, referred to by "$ref".
template <JsonRecordType T>
struct ParamSchema<T> {
  static Json get(SchemaDefs& defs) {
    const std::string name(JsonRecord<T>::name);
    if (!defs.contains(name)) {
      defs.emplace(name, Json());  // placed first, so a record that refers to itself ends
      defs[name] = record_schema_in_place<T>(defs);
    }
    return Json(JsonObject::from_entries({{"$ref", Json("#/$defs/" + name)}}));
  }
};

inline constexpr std::string_view kJsonSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

// The generated schema of a record: its own schema with "title" (the
// record's name), "$schema" and, when other records were referred to,
// "$defs".
template <JsonRecordType T>
Json generate_record_schema() {
  SchemaDefs defs;
  Json root = record_schema_in_place<T>(defs);
  JsonObject& o = *root.if_object();
  o.insert_or_assign("title", Json(JsonRecord<T>::name));
  o.insert_or_assign("$schema", Json(kJsonSchemaDialect));
  if (!defs.empty()) {
    std::vector<JsonObject::Entry> entries;
    for (auto& [name, schema] : defs) entries.emplace_back(name, std::move(schema));
    o.insert_or_assign("$defs", Json(JsonObject::from_entries(std::move(entries))));
  }
  return root;
}

}  // namespace olv
