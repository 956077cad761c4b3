// The one entry through which every command runs: lookup, routing of
// selection commands onto function and FX-map canvases, the availability
// check, the handler, and the tidying of the annotation selection.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/text.hpp"
#include "engine/canvas.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/canvas_selection_commands.hpp"
#include "engine/commands/node_graph_commands.hpp"
#include "engine/listing_filters.hpp"
#include "engine/session.hpp"

namespace olv {
namespace {

// The ids that dispatch_command may route to a function or FX-map canvas. A command missing here
// runs through its own handler even when its arguments name such a canvas.
constexpr std::array<std::string_view, 13> kSelectionCommands{
    "edit.cut",        "edit.copy",      "edit.paste",     "edit.pasteWithoutLinks", "edit.delete",
    "edit.deleteRelink", "edit.duplicate", "edit.duplicateWithoutLinks", "edit.selectAll", "edit.selectNone",
    "graph.select",    "graph.selectUpstream", "graph.selectDownstream"};

// An absent key and a value of another type, such as 1 or "true", both read as false.
bool is_true(const Json& args, std::string_view key) {
  const Json* v = args.get(key);
  return v != nullptr && v->is_bool() && v->bool_unchecked();
}

// Whether a selection command goes to a function or FX-map canvas, and
// which: none when it runs on the node canvas through its handler.
std::expected<std::optional<CanvasTarget>, EngineError> routed_canvas(const Session& session, std::string_view id,
                                                                      const Json& args) {
  // Naming a canvas outweighs the two shortcuts below, so a wrong function or pattern argument is
  // reported even while an annotation is selected or no graph is open.
  const bool named = args.get("function") != nullptr || args.get("pattern") != nullptr;
  // With an annotation selected, a delete that names no canvas is left to the command's handler
  // and is not sent to a function or FX-map canvas.
  if (!named && session.package.selected_annotation && (id == "edit.delete" || id == "edit.deleteRelink"))
    return std::nullopt;
  // Without an open graph there is no canvas to route to: the command's own
  // availability check and handler answer (edit.selectNone needs no graph).
  if (!named && (!session.package_open || session.package.active_graph >= session.package.document.graphs.size()))
    return std::nullopt;
  // A failure here goes back to the caller. Answering none instead would run the command on the
  // node canvas and change nodes the caller did not mean.
  auto target = canvas_target_from_args(session, args);
  if (!target) return std::unexpected(std::move(target.error()));
  if (std::holds_alternative<GraphCanvas>(*target)) return std::nullopt;
  return std::optional<CanvasTarget>(std::move(*target));
}

// The id is sought only in the list of the reference's own kind, so a pin with id 5 does not keep
// a reference to frame 5 alive.
bool annotation_exists(const CanvasAnnotations& a, const AnnotationRef& ref) {
  auto has = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.id == ref.id; });
  };
  switch (ref.kind) {
    case AnnotationRef::Kind::Frame: return has(a.frames);
    case AnnotationRef::Kind::Comment: return has(a.comments);
    case AnnotationRef::Kind::Pin: return has(a.pins);
  }
  return false;
}


}  // namespace

bool is_selection_command(std::string_view id) {
  return std::any_of(kSelectionCommands.begin(), kSelectionCommands.end(),
                     [&](std::string_view s) { return s.size() == id.size() && s == id; });
}

bool Session::selected_annotation_gone() const {
  if (!package.selected_annotation) return false;
  // A canvas whose annotations can't be read counts as gone too, so a reference into it is dropped
  // rather than kept dangling.
  auto annotations = canvas_annotations(package.annotation_canvas);
  return !annotations || !annotation_exists(*annotations, *package.selected_annotation);
}

std::expected<Json, EngineError> Session::execute_command(std::string_view id, const Json& args) {
  // A merging command leaves the edit gesture open on both sides of the call. Any other command
  // closes it before it starts and again when it ends, also after a failure.
  if (is_true(args, "merge")) return dispatch_command(id, args);
  finish_edit_gesture();
  auto result = dispatch_command(id, args);
  finish_edit_gesture();
  return result;
}

std::expected<Json, EngineError> Session::dispatch_command(std::string_view id, const Json& args) {
  const CommandSpec* spec = find_command(id);
  if (spec == nullptr) return std::unexpected(EngineError(UnknownCommand{std::string(id)}));
  // A routed command returns from inside this block, so it passes neither the availability check
  // nor the tidying of the annotation selection further down.
  if (is_selection_command(id)) {
    auto canvas = routed_canvas(*this, id, args);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    if (*canvas) return run_canvas_command(*this, id, **canvas, args);
  }
  if (auto reason = spec->availability(*this))
    return std::unexpected(EngineError(CommandUnavailable{std::string(id), std::string(*reason)}));
  auto result = spec->handler(*this, args);
  // A failed handler leaves the annotation selection as it stands.
  if (!result) return result;
  // Selected nodes win over a selected annotation. With no node selected, the reference is kept
  // only while its annotation still exists, since the handler may just have removed it.
  if (!package.selection.empty()) package.selected_annotation.reset();
  else if (selected_annotation_gone()) package.selected_annotation.reset();
  return result;
}

Json list_commands(const Session& session, std::optional<std::string_view> filter) {
  const auto table = command_catalogue();
  std::optional<std::string> lowered;
  if (filter) lowered = ascii_lower(*filter);
  JsonArray out;
  // The iterator is shared by the successive calls, each of which yields the next entry to list;
  // the first empty answer ends the loop.
  auto it = table.begin();
  while (std::optional<Json> entry = command_entry_filter(it, table.end(), lowered, session))
    out.push_back(std::move(*entry));
  return Json(std::move(out));
}

std::expected<NodeId, EngineError> node_id_or_selection(const Session& session, std::string_view command,
                                                        const Json& args) {
  std::optional<NodeId> id;
  if (const Json* v = args.get("id")) {
    // A whole number is taken directly, as passing it through a double would lose digits above
    // 2^53.
    if (v->type() == JsonType::UInt) {
      id = v->uint_unchecked();
    } else if (auto d = v->as_f64(); d && v->is_number() && std::isfinite(*d) && *d >= 0.0) {
      // Fractions round to the nearest id, halves upwards: 2.5 gives 3. A negative, infinite or
      // non-numeric `id` leaves the id unset, so the selection is used as if none had been given.
      const double r = std::round(*d);
      // The largest id may round up when turned into a double. Comparing with >= catches that
      // value as well, before a cast that would be undefined out of range.
      constexpr double kMax = static_cast<double>(std::numeric_limits<NodeId>::max());
      id = r >= kMax ? std::numeric_limits<NodeId>::max() : static_cast<NodeId>(r);
    }
  }
  if (!id) {
    if (session.package.selection.empty())
      return std::unexpected(EngineError(command_error(command, "no node selected and no `id` given")));
    // Of several selected nodes the last in the selection stands for all.
    id = session.package.selection.back();
  }
  const auto& graphs = session.package.document.graphs;
  if (session.package.active_graph >= graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(session.package.active_graph))));
  const Graph& graph = graphs[session.package.active_graph];
  // Applies to an id from the selection as well as to a given one, so callers get an id that
  // exists in the active graph.
  if (graph.find_node(*id) == nullptr)
    return std::unexpected(EngineError(command_error_owned(command, "no node " + std::to_string(*id))));
  return *id;
}

// graph.node.edit is offered exactly when the selected node's editable graph
// resolves; the reason is the resolution's message (kept per thread, as the
// check answers with a view).
std::optional<std::string_view> node_edit_available(const Session& s) {
  const auto& graphs = s.package.document.graphs;
  if (!s.package_open || s.package.active_graph >= graphs.size()) return "no graph is open";
  auto target = resolve_node_edit_target(s);
  if (target) return std::nullopt;
  // The returned view stays valid until the next failing check on the same thread;
  // dispatch_command copies it into its error at once.
  thread_local std::string reason;
  reason = std::move(target.error());
  return reason;
}

}  // namespace olv
