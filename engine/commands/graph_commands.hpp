#pragma once
// Graph-level commands of the active package:
//
//   "graph.open"       {graph?}                          -> {"graph": index, "name": text or null}  (no step)
//   "graph.delete"     {graph?}                          -> {"graphs": count}     "Delete graph"
//   "graph.duplicate"  {graph?}                          -> {"graph": index}      "Duplicate graph"
//   "graph.size"       {graph?, document?, width, height? | log2: [w, h]}
//                                                        -> {"width", "height"}   "Graph size"
//   "graph.format"     {format: u8|u16|f16|f32, graph?, document?} -> null       "Output format"
//   "graph.select"     {ids? | id?, add?}                -> {"selection": [...]}  (no step)
//   "graph.createFromSelection" {ids? | id?, name?}      -> {"graph": name, "instance": id}
//                                                                                "Create graph from selection"
//
// "graph" names a graph of the active package by index or by path (or a
// bare name only one graph has); size and format may also edit a parked
// package named by "document".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/session.hpp"

namespace olv {

// graph.open, graph.delete and graph.duplicate: a graph of the active
// package by index or name (resolve_graph_index_arg).
struct GraphIndexArgs {
  const Json* graph = nullptr;
};
template <>
struct JsonRecord<GraphIndexArgs> {
  static constexpr std::string_view name = "GraphIndexArgs";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("graph", &GraphIndexArgs::graph, "?: index or name"),
  };
};
// graph.open names its graph.
struct GraphOpenArgs {
  const Json* graph = nullptr;
};
template <>
struct JsonRecord<GraphOpenArgs> {
  static constexpr std::string_view name = "GraphOpenArgs";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("graph", &GraphOpenArgs::graph, ": index or name"),
  };
};

// graph.size: pixel counts (whole numbers; height defaults to width), or
// the log2 pair (its JSON integers) instead.
struct GraphSizeArgs {
  const Json* graph = nullptr;
  const Json* document = nullptr;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  const Json* log2 = nullptr;
};
template <>
struct JsonRecord<GraphSizeArgs> {
  static constexpr std::string_view name = "GraphSizeArgs";
  static constexpr auto fields = std::tuple{
      arg_field<GraphArg>("graph", &GraphSizeArgs::graph, "?"),
      arg_field<DocumentArg>("document", &GraphSizeArgs::document, "?"),
      arg_field<WholeCountArg>("width", &GraphSizeArgs::width),
      arg_field<WholeCountArg>("height", &GraphSizeArgs::height),
      arg_field<ArgJson>("log2", &GraphSizeArgs::log2, ": [w, h]")
          .led_by("} in pixels (powers of two, 16..8192) or {"),
  };
};

// graph.format: the format by name (text; others are refused by the command).
struct GraphFormatArgs {
  std::optional<std::string> format;
  const Json* graph = nullptr;
  const Json* document = nullptr;
};
template <>
struct JsonRecord<GraphFormatArgs> {
  static constexpr std::string_view name = "GraphFormatArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("format", &GraphFormatArgs::format, ": u8|u16|f16|f32"),
      arg_field<GraphArg>("graph", &GraphFormatArgs::graph, "?"),
      arg_field<DocumentArg>("document", &GraphFormatArgs::document, "?"),
  };
};

struct GraphSelectArgs {
  const Json* ids = nullptr;
  bool add = false;
};
template <>
struct JsonRecord<GraphSelectArgs> {
  static constexpr std::string_view name = "GraphSelectArgs";
  static constexpr std::string_view summary = "selects nodes";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &GraphSelectArgs::ids),
      arg_field<SwitchArg>("add", &GraphSelectArgs::add, "?: bool"),
  };
};

// graph.createFromSelection: the new graph's name (text; default
// "Sub_graph" made unique) and the nodes.
struct GraphFromSelectionArgs {
  std::optional<std::string> name;
  const Json* ids = nullptr;
};
template <>
struct JsonRecord<GraphFromSelectionArgs> {
  static constexpr std::string_view name = "GraphFromSelectionArgs";
  static constexpr std::string_view summary = "moves the nodes into a new graph and replaces them with an instance";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("name", &GraphFromSelectionArgs::name, "?"),
      arg_field<NodeIdsArg>("ids", &GraphFromSelectionArgs::ids, "?"),
  };
};

std::expected<Json, EngineError> handle_graph_open(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_duplicate(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_size(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_format(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_select(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_create_from_selection(Session& session, const Json& args);

// The body of "graph.selectUpstream" (upstream) and "graph.selectDownstream":
// the target nodes (errors under "graph.select") and every node reachable
// from them along the wires become the selection. {"selected": count}.
std::expected<Json, EngineError> select_linked_nodes(Session& session, const Json& args, bool upstream);

// The graph of the active package that "graph" names: an index below the
// graph count, a path or unique bare name, or (absent, null, arguments that
// are no object) the active graph. Fails with "no graph {index}", or under
// "graph" with "no graph `{name}`" and "`graph` is an index or a name".
std::expected<std::size_t, EngineError> resolve_graph_index_arg(const Session& session, const Json* graph);

// The position of a new or moved node: each coordinate 0 when not finite,
// else clamped to ±10000000 and, with `snap`, put on the 32-unit grid.
Float2 sanitize_node_position(float x, float y, bool snap);

}  // namespace olv
