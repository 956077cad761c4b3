#pragma once
// graph.node.info: a readable text describing one node of the active graph.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;
struct Node;

// The node record as indented JSON text: keys in declaration order (members
// the record leaves out when empty are left out), text-keyed maps in byte
// order, two spaces per level, 32-bit floats in their shortest form with
// ".0" on whole numbers, non-finite floats as null, no line break at the end.
std::string node_info_text(const Node& node);

// The node of the active graph, a whole number (3.0 is 3).
struct NodeInfoArgs {
  std::optional<std::uint64_t> id;
};
template <>
struct JsonRecord<NodeInfoArgs> {
  static constexpr std::string_view name = "NodeInfoArgs";
  static constexpr std::string_view summary =
      "returns text describing a node without changing the document or node clipboard";
  static constexpr auto fields = std::tuple{
      arg_field<WholeCountArg>("id", &NodeInfoArgs::id),
  };
};

// {id} -> {"text": node_info_text}. The id is a JSON number: a fraction
// rounds half away from zero; negative, non-finite or absent fails with
// "id is required" (there is no fallback to the selection).
std::expected<Json, EngineError> handle_graph_node_info(Session& session, const Json& args);

}  // namespace olv
