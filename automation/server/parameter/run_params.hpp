/*
 * Pairs a command id with its free-form parameters; it is used alone and as the step type of
 * BatchParams.
 */
#pragma once
// One engine command.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct RunParams {
  std::string id;
  // Null reads the same as a missing member, so an explicit null does not reach the command as a
  // value.
  std::optional<Json> params;
};

template <>
struct JsonRecord<RunParams> {
  static constexpr std::string_view name = "RunParams";
  static constexpr auto fields = std::tuple{
      param_field("id", &RunParams::id, "Command id from `command_list`, e.g. `graph.node.add`, `graph.connect`, `edit.undo`"),
      param_field("params", &RunParams::params, "Command parameters (see the command's `params` doc). Omitted = defaults; never a dialog"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, RunParams);

}  // namespace olv
