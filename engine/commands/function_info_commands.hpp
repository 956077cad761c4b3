#pragma once
// Read-only questions the function graph editor asks about one node of the
// function graph a FunctionGraphTarget names (default {"kind": "graph"}):
// its description as text and the variables a Get or Is Defined node can
// read. Nothing changes, whatever the outcome.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// {id, target?} -> {"text": the indented JSON of {label, node, output, target}}.
std::expected<Json, EngineError> handle_graph_function_node_info(Session& session, const Json& args);
// {id, target?} -> {"variables": [{"name", "system", "valueType"}, ...]}.
std::expected<Json, EngineError> handle_graph_function_variables(Session& session, const Json& args);

}  // namespace olv
