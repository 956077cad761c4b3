#pragma once
// Commands that edit existing wires: graph.wire.insertDot splits a wire of
// the active graph with a reroute dot, graph.wire.delete removes the wires
// feeding a list of inputs, graph.wire.swap exchanges the sources of two
// inputs. Delete and swap also work on the links of a function graph or an
// FX-map pattern when the arguments name that canvas (`function` or
// `pattern`), or when the active graph is itself a function graph.
//
// A wire is named by the input it feeds: {to, toPort}. On the node canvas
// toPort is the input's identifier; on a function canvas the input's index in
// decimal ("+2" allowed); on a pattern canvas the name of a child slot
// ("output" of a Dot, "output0".."output3" of a Quadrant, "output0" and
// "output1" of a Switch or an Iterate).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"
#include "engine/session.hpp"

namespace olv {

// {to, toPort, at?, snapToGrid?}: {"id": the new dot}.
std::expected<Json, EngineError> handle_graph_wire_insert_dot(Session& session, const Json& args);
// {function?, pattern?, wires}: {"deleted": n}.
std::expected<Json, EngineError> handle_graph_wire_delete(Session& session, const Json& args);
// {function?, pattern?, wires: [two]}: {"swapped": 2}.
std::expected<Json, EngineError> handle_graph_wire_swap(Session& session, const Json& args);

// An input on a function or pattern canvas: input or child slot `slot` of
// node `node`.
using WireRef = CanvasLink;

// The delete (or, with `swap`, swap) of the links listed in `args` on the
// function or pattern canvas the arguments name, as one undoable edit under
// `command`'s id. None when they name the active graph's node canvas.
std::optional<std::expected<Json, EngineError>> apply_wire_edits(Session& session, std::string_view command,
                                                                 const Json& args, bool swap);

// The inputs `wires` lists on a function or pattern canvas, stopping at the
// first bad element; failures under `command`.
std::expected<std::vector<WireRef>, EngineError> read_wire_refs(const JsonArray& wires, const CanvasTarget& canvas,
                                                               const Session& session, std::string_view command);

// Whether graph.wire.swap would accept these arguments (nothing changes).
std::expected<void, EngineError> check_swap_wires(const Session& session, const Json& args);
inline bool can_swap_wires(const Session& session, const Json& args) {
  return check_swap_wires(session, args).has_value();
}

// The wires of the active graph that `args.wires` names, in the listed order;
// failures under `command`.
std::expected<std::vector<Connection>, EngineError> read_graph_wire_list(const Session& session,
                                                                        std::string_view command, const Json& args);

// (to, toPort) of a wire reference, failures under "graph.wire.swap".
std::expected<std::pair<NodeId, std::string>, EngineError> read_wire_ref(const Json& entry);

// The pin a referenced wire starts at on `canvas`: (from, fromPort) of a
// wire; the slot itself on a pattern canvas; (source node, "output") on a
// function canvas.
std::expected<std::pair<NodeId, std::string>, EngineError> wire_source_on_canvas(const Session& session,
                                                                               const CanvasTarget& canvas,
                                                                               const Json& entry);

// The index of child slot `name` of a pattern node of `kind`, none for a
// name the kind does not have.
std::optional<std::size_t> pattern_slot_index(PatternNodeKind kind, std::string_view name);

}  // namespace olv
