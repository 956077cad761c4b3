#pragma once
// graph.cook: cooks a graph of the active package inside the command.
#include <expected>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

struct GraphCookArgs {
  bool full = false;
  const Json* graph = nullptr;  // a graph index, checked by the command
};
template <>
struct JsonRecord<GraphCookArgs> {
  static constexpr std::string_view name = "GraphCookArgs";
  static constexpr std::string_view summary = "cooks now; returns per-node timings and errors";
  static constexpr auto fields = std::tuple{
      arg_field<TrueFlagArg>("full", &GraphCookArgs::full, "?: bool"),
      arg_field<ArgJson>("graph", &GraphCookArgs::graph,
                         "?: index (another graph of the package cooks at full size into the cache)"),
  };
};

// {graph?: index or null, full?: bool}. The active graph cooks at the preview
// size (becoming the session's latest result) or, with "full": true, at full
// size; another graph always cooks at full size. Replies {"ms": total,
// "nodes": [{"cached", "def", "error", "id", "ms", "size"}]} ascending by
// node id; non-finite times are null. Records no undo step.
std::expected<Json, EngineError> handle_graph_cook(Session& session, const Json& args);

}  // namespace olv
