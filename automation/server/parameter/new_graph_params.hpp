/*
 * Describes a new graph with every field optional, so a call without arguments reads as an empty
 * record.
 */
#pragma once
// A graph to create from a template.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct NewGraphParams {
  // The member cannot be called template, a C++ keyword; the JSON key is still "template".
  std::optional<std::string> template_id;
  // Has no description, so its schema is just the type pair "string" and "null".
  std::optional<std::string> name;
  std::optional<std::uint32_t> size;
};

template <>
struct JsonRecord<NewGraphParams> {
  static constexpr std::string_view name = "NewGraphParams";
  static constexpr auto fields = std::tuple{
      param_field("template", &NewGraphParams::template_id, "Template id: empty, pbr (six material outputs), atomics"),
      param_field("name", &NewGraphParams::name),
      param_field("size", &NewGraphParams::size, "Graph size in pixels, a power of two from 16 to 8192 (default 1024)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, NewGraphParams);

}  // namespace olv
