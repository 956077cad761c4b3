#pragma once
// Commands that edit the graphs living inside nodes of the active graph:
// graph.function.edit (one edit of a function graph named by a
// FunctionGraphTarget), graph.pattern.edit (one edit of an FX-map's pattern
// graph) and graph.pattern.set (the pattern graph replaced whole).
//
// Each edit works on a copy that is checked before it takes the original's
// place in one undoable edit, so a refused edit changes nothing. A stream of
// value edits sent with "merge": true (a drag) becomes one undo step.
//
// Also the check that a function's output node returns the type the place
// where the function is used expects.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// {target?: FunctionGraphTarget, edit: FunctionEdit, merge?}: {"id": new id}
// for an add, else null.
std::expected<Json, EngineError> handle_graph_function_edit(Session& session, const Json& args);
// {id: FX-map node, edit: PatternEdit, merge?}: {"id": new id} for an add,
// else null.
std::expected<Json, EngineError> handle_graph_pattern_edit(Session& session, const Json& args);
// {id: FX-map node, pattern: pattern graph}: {}.
std::expected<Json, EngineError> handle_graph_pattern_set(Session& session, const Json& args);

// The one type the function at `target` in `graph` must return; none when
// any type will do.
std::optional<TypeCode> expected_function_output_type(const Graph& graph, const FunctionGraphTarget& target);

// Whether node `id` of `function` (the function at `target` in `graph`) may
// be its output: it exists, is no Dot, and returns the expected type. The
// refusal's text otherwise.
std::expected<void, std::string> validate_function_output_node(const Graph& graph, const FunctionGraphTarget& target,
                                                               const FunctionGraph& function, std::uint32_t id);

}  // namespace olv
