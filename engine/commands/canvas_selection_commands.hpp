#pragma once
// The selection and clipboard commands ("edit.cut", "edit.copy",
// "edit.paste", "edit.pasteWithoutLinks", "edit.delete", "edit.deleteRelink",
// "edit.duplicate", "edit.duplicateWithoutLinks", "edit.selectAll",
// "edit.selectNone", "graph.select", "graph.selectUpstream",
// "graph.selectDownstream") on a function-graph or FX-map canvas of the
// active graph.
//
// The dispatcher routes one of these commands here, with the canvas it
// resolved from the arguments, instead of running the command's handler.
// The canvas selection comes from "ids"; on the active graph's own function
// body it defaults to the session's node selection and is written back
// there. Clips remember the canvas they came from (its key), so a paste
// keeps outside links only on the canvas it was copied from.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/session.hpp"

namespace olv {

// The arguments the selection commands take on an embedded canvas: the
// node ids (a list of function node ids; default the canvas's selection),
// add (graph.select: only the JSON true keeps the selection), a clip of the
// canvas's kind, where a paste goes and whether it snaps. The ids and the
// clip are read by the run, each refused under its own id.
struct CanvasSelectionArgs {
  const Json* ids = nullptr;
  bool add = false;
  const Json* clip = nullptr;
  std::optional<Float2> at;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<CanvasSelectionArgs> {
  static constexpr std::string_view name = "CanvasSelectionArgs";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("ids", &CanvasSelectionArgs::ids, "?"),
      arg_field<SwitchArg>("add", &CanvasSelectionArgs::add, "?"),
      arg_field<ArgJson>("clip", &CanvasSelectionArgs::clip, "?"),
      arg_field<PointArg>("at", &CanvasSelectionArgs::at, "?"),
      arg_field<SwitchArg>("snapToGrid", &CanvasSelectionArgs::snapToGrid, "?"),
  };
};

// Runs command `id` on the function or FX-map canvas `canvas` (a GraphCanvas
// is refused with a plain error: its commands have their own handlers).
// Reply {"ids": [...], "selected": n}, plus "clip" and "copied" for
// "edit.cut" and "edit.copy". Failures, in order: "no graph {}"; under
// "graph selection" a bad "ids" or "invalid function node id"; a bad "clip"
// under `id`; the errors of resolving the canvas; then under the effective
// command "selection contains a missing node", "the selection or clipboard
// does not support this action", "function exceeds the 4096-node limit" or
// "pattern graph exceeds the 4096-node limit"; "no package is open" under
// "edit". Nothing changes on failure.
std::expected<Json, EngineError> run_canvas_command(Session& session, std::string_view id, const CanvasTarget& canvas,
                                                    const Json& args);

// Whether command `id` could run on `canvas` as it stands, asked with empty
// arguments: the canvas resolves and the command is supported there with the
// canvas's default selection and the stored clipboard (when it is of the
// canvas's kind). For command listings.
bool canvas_command_enabled(const Session& session, std::string_view id, const CanvasTarget& canvas);

// The text that names a canvas of the active graph inside clips:
// "{graph path}:Pattern({owner})" or "{graph path}:Function({target})".
std::string canvas_key(const Graph& graph, const CanvasTarget& canvas);

}  // namespace olv
