#pragma once
// The clipboard and deletion commands of the node canvas of the active
// graph: copy, cut, paste, duplicate, delete and delete-with-relink, with
// the helpers they share (which nodes a command targets, the clip of those
// nodes, inserting a clip, the "at" and text arguments).
//
// On function-graph and FX-map canvases the same command ids are handled by
// the canvas commands; the handlers here only ever see the node canvas.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"

namespace olv {

class Session;
struct PackageState;

// Clips of more nodes are refused by paste.
inline constexpr std::size_t kMaxPasteNodes = 10000;

// The listed nodes of the active graph in graph order (each once), the wires
// among them and the wires into them from other nodes, in wire order; the
// source is the active graph's path. "no graph {}" without an active graph.
std::expected<Clip, EngineError> build_clip(const Session& session, std::span<const NodeId> ids);

// ---- arguments
// The "at" argument: its first two elements as numbers that stay finite as
// 32-bit floats; none otherwise.
struct PositionArg : PointArgWriter {
  static ArgStatus take(const Json* value, std::optional<Float2>& out);
};
struct PositionArgs {
  std::optional<Float2> at;
};
template <>
struct JsonRecord<PositionArgs> {
  static constexpr std::string_view name = "PositionArgs";
  static constexpr auto fields = std::tuple{
      arg_field<PositionArg>("at", &PositionArgs::at, "? [x, y]"),
  };
};

// The optional "at" of an argument object, PositionArg's rule.
std::optional<Float2> position_argument(const Json& args);
// The text of `key` when `args` is an object holding a JSON string there.
std::optional<std::string> text_argument(const Json& args, std::string_view key);
// A clip in edit.copy's form; refused with "bad clip: {reason}".
struct ClipArg {
  static ArgStatus take(const Json* value, std::optional<Clip>& out);
  template <class W>
  static void write(W& w, const std::optional<Clip>& v) {
    if (v) JsonCodec<Clip>::write(w, *v);
    else w.null();
  }
};

// The nodes of edit.copy, edit.cut, edit.delete and edit.deleteRelink
// (target_node_ids; with "ids" given, edit.delete never deletes the
// selected annotation).
struct EditNodesArgs {
  const Json* ids = nullptr;
  const Json* id = nullptr;
};
template <>
struct JsonRecord<EditNodesArgs> {
  static constexpr std::string_view name = "EditNodesArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &EditNodesArgs::ids, "?"),
      arg_field<NodeIdArg>("id", &EditNodesArgs::id, "?").led_by(" or "),
  };
};

// edit.paste: the clip (default the package's clipboard), where it goes
// (default 40, 40 from where it was).
struct EditPasteArgs {
  std::optional<Float2> at;
  std::optional<Clip> clip;
  bool withoutLinks = false;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<EditPasteArgs> {
  static constexpr std::string_view name = "EditPasteArgs";
  static constexpr std::string_view summary = "pastes nodes, selected";
  static constexpr auto fields = std::tuple{
      arg_field<PositionArg>("at", &EditPasteArgs::at, "? [x, y]"),
      arg_field<ClipArg>("clip", &EditPasteArgs::clip, "? (JSON from edit.copy)"),
      arg_field<SwitchArg>("withoutLinks", &EditPasteArgs::withoutLinks, "?"),
      arg_field<SwitchArg>("snapToGrid", &EditPasteArgs::snapToGrid, "?"),
  };
};

struct EditPasteWithoutLinksArgs {
  std::optional<Float2> at;
  std::optional<Clip> clip;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<EditPasteWithoutLinksArgs> {
  static constexpr std::string_view name = "EditPasteWithoutLinksArgs";
  static constexpr std::string_view summary = "pastes nodes without their outside links";
  static constexpr auto fields = std::tuple{
      arg_field<PositionArg>("at", &EditPasteWithoutLinksArgs::at, "? [x, y]"),
      arg_field<ClipArg>("clip", &EditPasteWithoutLinksArgs::clip, "?"),
      arg_field<SwitchArg>("snapToGrid", &EditPasteWithoutLinksArgs::snapToGrid, "?"),
  };
};

struct EditDuplicateArgs {
  const Json* ids = nullptr;
  const Json* id = nullptr;
  bool withoutLinks = false;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<EditDuplicateArgs> {
  static constexpr std::string_view name = "EditDuplicateArgs";
  static constexpr std::string_view summary = "duplicates nodes with their links at +40, +40, selected";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &EditDuplicateArgs::ids, "?"),
      arg_field<NodeIdArg>("id", &EditDuplicateArgs::id, "?").led_by(" or "),
      arg_field<SwitchArg>("withoutLinks", &EditDuplicateArgs::withoutLinks, "?"),
      arg_field<SwitchArg>("snapToGrid", &EditDuplicateArgs::snapToGrid, "?"),
  };
};

struct EditDuplicateWithoutLinksArgs {
  const Json* ids = nullptr;
  const Json* id = nullptr;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<EditDuplicateWithoutLinksArgs> {
  static constexpr std::string_view name = "EditDuplicateWithoutLinksArgs";
  static constexpr std::string_view summary = "duplicates nodes without their outside links";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &EditDuplicateWithoutLinksArgs::ids, "?"),
      arg_field<NodeIdArg>("id", &EditDuplicateWithoutLinksArgs::id, "?").led_by(" or "),
      arg_field<SwitchArg>("snapToGrid", &EditDuplicateWithoutLinksArgs::snapToGrid, "?"),
  };
};

// Inserts copies of the clip's nodes into the active graph of `package`
// under fresh ids: the clip's top-left corner moved to `at`, or everything
// moved by (40, 40) without it; positions made finite, clamped and, with
// `snap`, put on the grid. The clip's own wires are rebuilt among the
// copies, and each wire of `relink` whose source still exists in the graph
// feeds the copy of its destination. Wires the graph refuses (cycles) are
// skipped. Returns the new ids in ascending order of the old ones (one per
// distinct old id; a later node with the same old id wins).
std::expected<std::vector<NodeId>, EngineError> insert_clip(PackageState& package, const Clip& clip,
                                                            std::optional<Float2> at,
                                                            std::span<const Connection> relink, bool snap);

// Removes the selected frame, comment or pin from the canvas it was selected
// on and clears the selection, as the undo step "Delete annotation".
// {"deleted": 1}; {"deleted": 0} and no change when nothing is selected.
std::expected<Json, EngineError> delete_selected_annotation(Session& session);

// ---- handlers
// edit.copy {"ids" | "id"} -> {"clip", "copied"}: fills the package's
// node clipboard, nothing else.
std::expected<Json, EngineError> handle_edit_copy(Session& session, const Json& args);
// edit.cut: edit.copy, then edit.delete with the same arguments; the reply
// of the copy.
std::expected<Json, EngineError> handle_edit_cut(Session& session, const Json& args);
// edit.paste {"at", "clip", "withoutLinks", "snapToGrid"} -> {"ids"}.
std::expected<Json, EngineError> handle_edit_paste(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_paste_without_links(Session& session, const Json& args);
// edit.duplicate {"ids" | "id", "withoutLinks", "snapToGrid"} -> {"ids"}.
std::expected<Json, EngineError> handle_edit_duplicate(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_duplicate_without_links(Session& session, const Json& args);
// edit.delete / edit.deleteRelink {"ids" | "id"} -> {"deleted": n}, or the
// selected annotation when one is selected and "ids" is not given.
std::expected<Json, EngineError> handle_edit_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_delete_relink(Session& session, const Json& args);

}  // namespace olv
