#pragma once
// The session.inspect command.
#include <cstddef>
#include <expected>
#include <optional>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// The graph index of session.inspect (inspect_graph_index's rule: a
// fraction truncated); anything else reads as absent.
struct InspectGraphArg {
  static ArgStatus take(const Json* value, std::optional<std::size_t>& out);
  template <class W>
  static void write(W& w, const std::optional<std::size_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

// session.inspect: the graph to report (default the active one).
struct InspectArgs {
  std::optional<std::size_t> graph;
};
template <>
struct JsonRecord<InspectArgs> {
  static constexpr std::string_view name = "InspectArgs";
  static constexpr std::string_view summary =
      "the package, the open graph (nodes, wires, parameters, errors, timings), views and history";
  static constexpr auto fields = std::tuple{
      arg_field<InspectGraphArg>("graph", &InspectArgs::graph, "?"),
  };
};

// {graph?}: the inspect report (engine/inspect.hpp) of the graph the
// argument names, else of the active graph. Reads only; never fails.
std::expected<Json, EngineError> handle_session_inspect(Session& session, const Json& args);

}  // namespace olv
