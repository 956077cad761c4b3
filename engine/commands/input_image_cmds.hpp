#pragma once
// Preview images of a graph's image inputs: graph.input.bind attaches a
// bitmap resource of the package (an existing one, or one made from a file)
// to an input_color or input_grayscale node's identifier, graph.input.unbind
// removes the attachment. Each is one undoable edit of the active graph.
#include <expected>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// {identifier, resource? | path?, linear?} -> {"identifier", "resource"}.
std::expected<Json, EngineError> handle_graph_input_bind(Session& session, const Json& args);
// {identifier} -> whether an attachment was removed.
std::expected<Json, EngineError> handle_graph_input_unbind(Session& session, const Json& args);

}  // namespace olv
