#pragma once
// A graph's random seed and its identity, in the active package or a parked
// one named by "document" ("graph" by index, path or bare name, as
// Session::resolve_graph_arg reads them).
//
//   "graph.seed"       {seed, graph?, document?} -> null   "Random seed", merge key
//                      "graph.seed:{document}:{graph}" (repeated calls with merge share one step)
//   "graph.properties" {graph?, document?} -> {"attributes", "document", "graph", "identifier"}
#include <cstdint>
#include <expected>
#include <optional>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/command_args.hpp"

namespace olv {

class Session;

// The seed a JSON number stands for: an integer as it is, a finite fraction
// rounded half away from zero (saturated at the 64-bit signed range); then
// clamped to 0..2147483647. None for anything else.
std::optional<std::int32_t> read_graph_seed(const Json& value) noexcept;

// The seed argument, read_graph_seed's rules; absent reads as none.
struct GraphSeedArg {
  static ArgStatus take(const Json* value, std::optional<std::int32_t>& out) {
    static const Json absent;
    out = read_graph_seed(value != nullptr ? *value : absent);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::int32_t>& v) {
    if (v) w.i64(*v);
    else w.null();
  }
};

struct GraphSeedArgs {
  std::optional<std::int32_t> seed;
  const Json* graph = nullptr;
  const Json* document = nullptr;
};
template <>
struct JsonRecord<GraphSeedArgs> {
  static constexpr std::string_view name = "GraphSeedArgs";
  static constexpr std::string_view summary = "sets the graph's random seed (0..2147483647)";
  static constexpr auto fields = std::tuple{
      arg_field<GraphSeedArg>("seed", &GraphSeedArgs::seed),
      arg_field<GraphArg>("graph", &GraphSeedArgs::graph, "?"),
      arg_field<DocumentArg>("document", &GraphSeedArgs::document, "?"),
  };
};

struct GraphPropertiesArgs {
  const Json* graph = nullptr;
  const Json* document = nullptr;
};
template <>
struct JsonRecord<GraphPropertiesArgs> {
  static constexpr std::string_view name = "GraphPropertiesArgs";
  static constexpr std::string_view summary = "reports a graph's document, index, identifier and attributes";
  static constexpr auto fields = std::tuple{
      arg_field<GraphArg>("graph", &GraphPropertiesArgs::graph, "?"),
      arg_field<DocumentArg>("document", &GraphPropertiesArgs::document, "?"),
  };
};

std::expected<Json, EngineError> handle_graph_seed(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_properties(Session& session, const Json& args);

}  // namespace olv
