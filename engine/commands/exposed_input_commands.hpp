#pragma once
// Commands on the exposed inputs of the active graph and the presets of
// their values.
//   graph.exposed.prepare {bind?, id?, default?, editor?, label?, group?,
//                          description?, clamp?, step?, min?, max?}
//                         -> the input exposing would make, as JSON
//   graph.exposed.add     {the same} -> {"id": identifier}; with `bind` the
//                         bound parameter follows the new input
//   graph.exposed.set     {id, value} -> null (merge key "exposed:{id}")
//   graph.exposed.delete  {id} -> null; plain getters of the input go too
//   graph.preset.save     {name} -> {"presets": count}
//   graph.preset.apply    {name} -> null
//   graph.preset.delete   {name} -> null
#include <expected>
#include <optional>
#include <span>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/node_parameters.hpp"

namespace olv {

class Session;

struct BuiltExposedParameter {
  ExposedParameter input;
  std::optional<ParameterRef> bound;  // the named parameter that follows it
};

// Reads and checks every argument of graph.exposed.prepare and
// graph.exposed.add and builds the input, filling what the caller left out
// from the bound parameter, the input of the same id of an instanced graph,
// or the plain defaults. Every failure of its own is reported under
// "graph.exposed.add". Changes nothing (a bound parameter driven by a
// function may be evaluated).
std::expected<BuiltExposedParameter, EngineError> build_exposed_parameter(Session& session, const Json& args);

std::expected<Json, EngineError> handle_graph_exposed_prepare(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_exposed_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_exposed_set(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_exposed_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_preset_save(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_preset_apply(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_preset_delete(Session& session, const Json& args);

}  // namespace olv
