#pragma once
// Graph instances: placing a graph of an open or library package as a node
// of the active graph (or of one of its function graphs), resolving an
// instance node back to the graph it stands for, and the check that keeps
// the graph dependencies of the open packages free of cycles.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/annotation_commands.hpp"
#include "engine/commands/edit_commands.hpp"
#include "engine/session.hpp"

namespace olv {

// Whether (target key, target path) is reachable from (source key, source
// path) along instance references. Keys name packages: `source_key` is
// `source`, any other key the package of that text in `links`. References
// with an empty package stay in the package they are met in; bare
// "graph_instance" nodes are followed through their "graph" text.
bool instance_would_cycle(const PackageDocument& source, std::string_view source_key, std::string_view source_path,
                          std::string_view target_key, std::string_view target_path, const PackageLinks& links);

// graph.instance.add {graph, document?, package? ("sbs://..."), function?,
//   at?, snapToGrid?} -> {"id": new node id}; undo "Add graph instance".
// graph.instance.add: the graph (path or name, text) of an open package
// (document) or of a library package (package, an sbs:// alias, tried
// first), the function canvas (read by the command; default the active
// graph's own body when it is a function graph, else the node canvas) and
// where the node goes. An FX-map canvas ("pattern") is refused.
struct GraphInstanceAddArgs {
  std::optional<std::string> graph;
  std::optional<std::uint64_t> document;
  const Json* package = nullptr;  // a text alias; given at all, never the same package
  const Json* function = nullptr;
  std::optional<Float2> at;
  bool snapToGrid = false;
  const Json* pattern = nullptr;
};
template <>
struct JsonRecord<GraphInstanceAddArgs> {
  static constexpr std::string_view name = "GraphInstanceAddArgs";
  static constexpr std::string_view summary = "adds an instance of a graph";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("graph", &GraphInstanceAddArgs::graph, ": path or name"),
      arg_field<UnsignedIdArg>("document", &GraphInstanceAddArgs::document, "? (open package id)"),
      arg_field<ArgJson>("package", &GraphInstanceAddArgs::package, "? (sbs:// library alias)").led_by(" | "),
      arg_field<ArgJson>("function", &GraphInstanceAddArgs::function, "?: FunctionGraphTarget"),
      arg_field<PositionArg>("at", &GraphInstanceAddArgs::at, "? [x, y]"),
      arg_field<TrueFlagArg>("snapToGrid", &GraphInstanceAddArgs::snapToGrid, "?"),
      arg_field<ArgJson>("pattern", &GraphInstanceAddArgs::pattern).unlisted(),
  };
};

// graph.instance.reference: the instance node (of the function canvas when
// given, read by the command).
struct GraphInstanceReferenceArgs {
  std::optional<std::uint64_t> id;
  const Json* function = nullptr;
};
template <>
struct JsonRecord<GraphInstanceReferenceArgs> {
  static constexpr std::string_view name = "GraphInstanceReferenceArgs";
  static constexpr std::string_view summary = "resolves the graph an instance node refers to";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("id", &GraphInstanceReferenceArgs::id),
      arg_field<ArgJson>("function", &GraphInstanceReferenceArgs::function, "?: FunctionGraphTarget"),
  };
};

std::expected<Json, EngineError> handle_graph_instance_add(Session& session, const Json& args);
// graph.instance.reference {id, function?} -> {"document": id or null,
//   "graph": index, "path": reference text}; changes nothing.
std::expected<Json, EngineError> handle_graph_instance_reference(Session& session, const Json& args);

}  // namespace olv
