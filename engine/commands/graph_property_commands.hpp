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

namespace olv {

class Session;

// The seed a JSON number stands for: an integer as it is, a finite fraction
// rounded half away from zero (saturated at the 64-bit signed range); then
// clamped to 0..2147483647. None for anything else.
std::optional<std::int32_t> read_graph_seed(const Json& value) noexcept;

std::expected<Json, EngineError> handle_graph_seed(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_properties(Session& session, const Json& args);

}  // namespace olv
