/*
 * Addresses a value by node id and parameter id; all three fields are required.
 */
#pragma once
// One parameter value of one node.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct ParamSetParams {
  std::uint64_t id = 0;
  std::string param;
  // Plain Json because the shape depends on the parameter. It is still listed under "required",
  // since that follows from not being std::optional, not from the schema's type.
  Json value;
};

template <>
struct JsonRecord<ParamSetParams> {
  static constexpr std::string_view name = "ParamSetParams";
  static constexpr auto fields = std::tuple{
      param_field("id", &ParamSetParams::id, "Node id"),
      param_field("param", &ParamSetParams::param, "Parameter id (see `library_list`)"),
      param_field("value", &ParamSetParams::value, "The value: a number, `[x, y]`, `\"#rrggbb\"`, an enum index, a curve `[[x, y], …]` or a gradient `[[pos, color], …]`"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, ParamSetParams);

}  // namespace olv
