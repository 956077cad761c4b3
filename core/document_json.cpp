/*
 * Reads two map-shaped parts of the JSON form, base-parameter functions and node input types, and
 * instantiates the record codecs that the header declares extern. Both readers accept only an
 * object, clear the target, then fill it entry by entry and stop at the first error.
 */
#include "core/document_json.hpp"

#include <array>

namespace olv {

namespace {

// Quoted in the error for an unknown key. BaseParameter::from_key decides what is accepted, so the
// two must agree.
constexpr std::array<std::string_view, base_parameter_count> base_keys{
    "outputsize", "format", "pixelsize", "pixelratio", "tiling", "randomseed"};

constexpr std::array<std::string_view, 10> type_code_names{
    "Boolean", "Integer", "Integer2", "Integer3", "Integer4",
    "Float",   "Float2",  "Float3",   "Float4",   "String"};

}  // namespace

OLV_JSON_RECORD_CODEC(template, BaseParameters);
OLV_JSON_RECORD_CODEC(template, Node);
OLV_JSON_RECORD_CODEC(template, Connection);
OLV_JSON_RECORD_CODEC(template, ExposedParameter);
OLV_JSON_RECORD_CODEC(template, GraphAttributes);
OLV_JSON_RECORD_CODEC(template, GraphPreset);
OLV_JSON_RECORD_WRITERS(template, Graph);

JsonStatus BaseFunctionsCodec::read(JsonIn in, Map& out) {
  if (in.type() != JsonType::Object) return std::unexpected(json_invalid_type(in, "a map"));
  out.clear();
  for (const JsonIn::Entry& e : in.entries()) {
    const auto key = BaseParameter::from_key(e.key);
    if (!key) return std::unexpected(json_unknown_variant(e.key, base_keys, e.key_end));
    FunctionGraph fn;
    auto st = JsonCodec<FunctionGraph>::read(e.value, fn);
    if (!st) return st;
    // A repeated key replaces the earlier entry. After an error `out` keeps the entries read so
    // far.
    out.insert_or_assign(*key, std::move(fn));
  }
  return {};
}

JsonStatus InputValueTypesCodec::read(JsonIn in, Map& out) {
  if (in.type() != JsonType::Object) return std::unexpected(json_invalid_type(in, "a map"));
  out.clear();
  for (const JsonIn::Entry& e : in.entries()) {
    std::size_t k = 0;
    auto st = json_read_enum_index(e.value, type_code_names, k);
    if (!st) return st;
    // Dereferenced unchecked, so from_name must know each listed text: "Float2" gives k = 6.
    out.insert_or_assign(std::string(e.key), *TypeCode::from_name(type_code_names[k]));
  }
  return {};
}

}  // namespace olv
