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
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/annotation_commands.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/session.hpp"

namespace olv {

// ---- arguments
// graph.wire.insertDot: the wire by the input it feeds (to: an id, toPort: a
// text; both required), where the dot goes (default halfway along the wire)
// and whether it snaps (only the JSON true). The canvas arguments send the
// command to a function or pattern canvas (the dispatcher's routing).
struct WireInsertDotArgs {
  std::optional<std::uint64_t> to;
  std::optional<std::string> toPort;
  std::optional<Float2> at;
  const Json* function = nullptr;
  const Json* pattern = nullptr;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<WireInsertDotArgs> {
  static constexpr std::string_view name = "WireInsertDotArgs";
  static constexpr std::string_view summary = "puts a reroute dot on a wire";
  static constexpr auto fields = std::tuple{
      arg_field<UnsignedIdArg>("to", &WireInsertDotArgs::to),
      arg_field<TextArg>("toPort", &WireInsertDotArgs::toPort),
      arg_field<PointArg>("at", &WireInsertDotArgs::at, "?: [x, y]"),
      arg_field<CanvasArg>("function", &WireInsertDotArgs::function, "?: FunctionGraphTarget"),
      arg_field<CanvasArg>("pattern", &WireInsertDotArgs::pattern, "?: owner"),
      arg_field<SwitchArg>("snapToGrid", &WireInsertDotArgs::snapToGrid).unlisted(),
  };
};

// A JSON integer from 0 (no fraction, no exponent); anything else reads as
// absent.
struct JsonIndexArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out = value != nullptr && value->type() == JsonType::UInt ? std::optional<std::uint64_t>(value->uint_unchecked())
                                                              : std::nullopt;
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

// One element of `wires`: the input it feeds. What is missing is refused by
// the command, in words that differ between the canvases.
struct WireRefArgs {
  std::optional<std::uint64_t> to;
  std::optional<std::string> toPort;
};
template <>
struct JsonRecord<WireRefArgs> {
  static constexpr std::string_view name = "WireRefArgs";
  static constexpr auto fields = std::tuple{
      arg_field<JsonIndexArg>("to", &WireRefArgs::to),
      arg_field<TextArg>("toPort", &WireRefArgs::toPort),
  };
};

// graph.wire.delete and graph.wire.swap: the canvas (read together by
// canvas_target_from_args) and the wires by the inputs they feed. The list
// is held as given: its elements are checked one by one against the canvas,
// with messages that differ between the node canvas and the others.
struct WireDeleteArgs {
  const Json* function = nullptr;
  const Json* pattern = nullptr;
  const Json* wires = nullptr;
  const Json* graph = nullptr;
};
template <>
struct JsonRecord<WireDeleteArgs> {
  static constexpr std::string_view name = "WireDeleteArgs";
  static constexpr std::string_view summary = "deletes the wires feeding those inputs, in one undo step";
  static constexpr auto fields = std::tuple{
      arg_field<CanvasArg>("function", &WireDeleteArgs::function, "?: FunctionGraphTarget"),
      arg_field<CanvasArg>("pattern", &WireDeleteArgs::pattern, "?: owner"),
      arg_field<ArgJson>("wires", &WireDeleteArgs::wires, ": [{to, toPort}, ...]"),
      arg_field<CanvasArg>("graph", &WireDeleteArgs::graph).unlisted(),
  };
};
struct WireSwapArgs : WireDeleteArgs {};
template <>
struct JsonRecord<WireSwapArgs> {
  static constexpr std::string_view name = "WireSwapArgs";
  static constexpr std::string_view summary =
      "exchanges the sources of exactly two connected inputs in one undo step";
  static constexpr auto fields = std::tuple{
      arg_field<CanvasArg>("function", &WireSwapArgs::function, "?: FunctionGraphTarget"),
      arg_field<CanvasArg>("pattern", &WireSwapArgs::pattern, "?: owner"),
      arg_field<ArgJson>("wires", &WireSwapArgs::wires, ": [{to, toPort}, {to, toPort}]"),
      arg_field<CanvasArg>("graph", &WireSwapArgs::graph).unlisted(),
  };
};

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
