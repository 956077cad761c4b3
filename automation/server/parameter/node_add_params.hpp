/*
 * Describes a node to create, where only the definition id is required and the rest refines its
 * position, values and first wire.
 */
#pragma once
// A node to add to the open graph.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct NodeAddParams {
  std::string def;
  // Published as an array or null with "minItems" and "maxItems" both 2.
  std::optional<std::array<float, 2>> at;
  std::optional<Json> params;
  // Kept as raw JSON, so the `{node, port?}` shape is told to clients in the description but not
  // expressed by the schema.
  std::optional<Json> connectFrom;
};

template <>
struct JsonRecord<NodeAddParams> {
  static constexpr std::string_view name = "NodeAddParams";
  static constexpr auto fields = std::tuple{
      param_field("def", &NodeAddParams::def, "Node definition id from `library_list`, e.g. `uniform`, `blend`, `levels`, `normal`, `output`"),
      param_field("at", &NodeAddParams::at, "Graph position `[x, y]` (default: right of `connectFrom`, else the origin)"),
      param_field("params", &NodeAddParams::params, "Parameter values by id (see `library_list`): numbers, `[x, y]`, `\"#rrggbb\"`, enum indices"),
      param_field("connectFrom", &NodeAddParams::connectFrom, "Wire `{node, port?}`'s output into the new node's first input"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, NodeAddParams);

}  // namespace olv
