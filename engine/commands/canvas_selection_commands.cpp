/*
 * Runs one selection or clipboard command on a function or FX-map canvas. run_canvas_command turns
 * the arguments into a selection, a canvas key and perhaps a clip, and hands them to a CanvasRun,
 * whose on_function or on_pattern branch works out the edited graph apart from the session and
 * then commits it through a transact call. The run's `selection` is both input and result: the
 * reply is built from what the branch leaves there, and for the graph's own function body it is
 * copied back to the session.
 */
#include "engine/commands/canvas_selection_commands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/canvas_records.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_validation.hpp"

namespace olv {

namespace {

constexpr std::string_view kSelectionCommand = "graph selection";
// The refusal text in on_function spells this number out, so the two have to change together.
constexpr std::size_t kSelectionNodeLimit = 4096;

using SelectionIds = std::vector<std::uint32_t>;

// The session's node selection is a default and is written back for this kind of canvas alone;
// other canvases start from an empty selection unless "ids" is given.
bool is_own_body(const CanvasTarget& canvas) {
  const auto* f = std::get_if<FunctionCanvas>(&canvas);
  return f != nullptr && std::holds_alternative<FunctionGraphTarget::Graph>(f->target.kind);
}

using command_helpers::failure;

// The session's node selection as canvas ids.
std::expected<SelectionIds, EngineError> session_selection(const Session& session) {
  SelectionIds ids;
  ids.reserve(session.package.selection.size());
  for (NodeId id : session.package.selection) {
    // Node ids are wider than canvas ids, and a plain cast would drop the high bits: 4294967296
    // would become 0 and name another node. One such id refuses the whole selection.
    if (id > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(failure(kSelectionCommand, "invalid function node id"));
    ids.push_back(static_cast<std::uint32_t>(id));
  }
  return ids;
}

// The canvas selection the arguments give (step 2 of a routed command).
std::expected<SelectionIds, EngineError> canvas_selection(const Session& session, std::string_view id, const CanvasTarget& canvas,
                                                 const CanvasSelectionArgs& args) {
  const bool own = is_own_body(canvas);
  SelectionIds ids;
  if (const Json* given = args.ids; given != nullptr) {
    auto r = read_json_value<SelectionIds>(*given);
    if (!r) return std::unexpected(EngineError(command_error_owned(kSelectionCommand, std::move(r.error()))));
    ids = std::move(*r);
  } else if (own) {
    auto r = session_selection(session);
    if (!r) return r;
    ids = std::move(*r);
  }
  // Adding is a union that keeps the given ids first: "ids" [7, 3] with a session selection of 3
  // and 9 gives 7, 3, 9. Without "ids" the list already holds the session's selection, so nothing
  // is added.
  if (own && id == "graph.select" && args.add) {
    for (NodeId n : session.package.selection) {
      if (n > std::numeric_limits<std::uint32_t>::max()) continue;
      const auto small = static_cast<std::uint32_t>(n);
      if (std::find(ids.begin(), ids.end(), small) == ids.end()) ids.push_back(small);
    }
  }
  return ids;
}

// A clipboard seen from one canvas: its nodes when it is of the canvas's
// kind, and the key of the canvas it was copied from.
template <class Payload>
struct ClipView {
  // Points into the clipboard the view was taken from, so it is valid while that clipboard is
  // neither replaced nor destroyed. Null covers both no clip and a clip of another kind.
  const Payload* payload = nullptr;
  std::size_t size() const { return payload != nullptr ? payload->nodes.size() : 0; }
};

template <class Payload>
ClipView<Payload> clip_of_kind(const std::optional<EmbeddedClipboard>& clip) {
  if (!clip) return {};
  return {std::get_if<Payload>(&clip->payload)};
}

// The effective command: a paste from another canvas (or with nothing to
// paste) keeps no outside links.
template <class Payload>
std::string_view effective_command(std::string_view id, const ClipView<Payload>& clip, std::string_view key) {
  // The keys are compared as exact text. A clip copied at "a:Pattern(3)" and pasted at
  // "a:Pattern(4)" has outside links that name nodes of another canvas, and those ids could match
  // unrelated nodes here.
  if (id == "edit.paste" && (clip.payload == nullptr || clip.payload->source != key)) return "edit.pasteWithoutLinks";
  return id;
}

Json selection_reply(const SelectionIds& selection, const std::optional<EmbeddedClipboard>& clip, std::size_t copied) {
  JsonArray ids;
  ids.reserve(selection.size());
  for (std::uint32_t id : selection) ids.emplace_back(id);
  JsonObject o;
  o.insert_or_assign("ids", Json(std::move(ids)));
  o.insert_or_assign("selected", Json(static_cast<std::uint64_t>(selection.size())));
  if (clip) {
    o.insert_or_assign("clip", to_json(*clip));
    o.insert_or_assign("copied", Json(static_cast<std::uint64_t>(copied)));
  }
  return Json(std::move(o));
}

// Inserts copies of `list` into the function graph under fresh ids, each
// moved by `offset` and placed; slots naming a copied node name its copy,
// other slots keep their source when it was on the canvas before (and
// `without_links` is off). The new ids in list order.
SelectionIds insert_function_copies(FunctionGraph& graph, const std::vector<FunctionNode>& list, Float2 offset, bool snap,
                           bool without_links) {
  // Taken before any copy goes in, so that a slot whose old source id happens to equal a fresh id
  // is not mistaken for a link to a node that was already here.
  std::set<std::uint32_t> existing;
  for (const FunctionNode& n : graph.nodes) existing.insert(n.id);
  const std::size_t first = graph.nodes.size();
  std::map<std::uint32_t, std::uint32_t> renamed;
  SelectionIds ids;
  ids.reserve(list.size());
  std::uint32_t next = graph.next_node_id();
  for (const FunctionNode& n : list) {
    FunctionNode placed = n;
    placed.id = next;
    placed.pos = {place_canvas_coordinate(n.pos[0] + offset[0], snap),
                  place_canvas_coordinate(n.pos[1] + offset[1], snap)};
    // If the list holds one id twice, both copies are inserted but links go to the first, since
    // try_emplace keeps the earlier entry.
    renamed.try_emplace(n.id, next);
    ids.push_back(next);
    graph.nodes.push_back(std::move(placed));
    next = next < std::numeric_limits<std::uint32_t>::max() ? next + 1 : graph.next_node_id();
  }
  // Links need a second pass because a node may name one that comes later in the list. Say 2 reads
  // 1, 3 reads 2, and nodes 2 and 3 are copied as 4 and 5. Copy 5 then reads 4, while copy 4 still
  // reads 1, or nothing when `without_links` is set.
  for (std::size_t k = first; k < graph.nodes.size(); ++k) {
    for (auto& s : graph.nodes[k].inputs) {
      if (!s) continue;
      if (auto it = renamed.find(*s); it != renamed.end()) s = it->second;
      else if (without_links || !existing.contains(*s)) s.reset();
    }
  }
  return ids;
}

// State for a single command. `session` and `id` are borrowed from the caller, and the branches
// overwrite `selection` or move it away, so one object serves one run.
struct CanvasRun {
  Session& session;
  std::string_view id;
  std::string key;
  SelectionIds selection;
  Float2 at;
  bool snap;
  std::optional<EmbeddedClipboard> given_clip;

  // A clip from the arguments takes precedence over the stored one. The result is a reference
  // because clip_of_kind keeps a pointer into it.
  const std::optional<EmbeddedClipboard>& clipboard() const {
    return given_clip ? given_clip : session.package.canvas_clipboard;
  }

  std::expected<Json, EngineError> on_function(const FunctionGraphTarget& target) {
    auto graph = session.function_target_graph(target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    const FunctionGraph& canvas = **graph;
    const auto clip = clip_of_kind<EmbeddedClipboard::Function>(clipboard());
    const std::string_view command = effective_command(id, clip, key);

    // Selecting all or none does not depend on the current ids, so a selection that names deleted
    // nodes does not block these two. Other commands refuse if a single id is missing.
    if (command != "edit.selectAll" && command != "edit.selectNone") {
      std::set<std::uint32_t> present;
      for (const FunctionNode& n : canvas.nodes) present.insert(n.id);
      for (std::uint32_t n : selection)
        if (!present.contains(n)) return std::unexpected(failure(command, "selection contains a missing node"));
    }
    if (canvas_command_availability_function(!selection.empty(), clip.size() > 0, command) != CanvasCommand::Available)
      return std::unexpected(failure(command, "the selection or clipboard does not support this action"));

    std::optional<EmbeddedClipboard> new_clip;
    std::size_t copied = 0;
    std::vector<FunctionNode> copy_out;
    // True means the command was settled without changing the graph, so the run ends here with no
    // transaction.
    if (apply_function_selection_command(canvas.nodes, selection, copy_out, command)) {
      if (command == "edit.copy") {
        copied = copy_out.size();
        new_clip = EmbeddedClipboard{EmbeddedClipboard::Function{key, std::move(copy_out)}};
      }
      return finish(std::move(new_clip), copied);
    }

    // Edits go to a copy, so a refusal below leaves the session's graph as it was.
    FunctionGraph edited = canvas;
    if (command == "edit.cut" || command == "edit.delete" || command == "edit.deleteRelink") {
      if (command == "edit.cut") {
        auto nodes = copy_function_nodes(edited.nodes, selection);
        copied = nodes.size();
        new_clip = EmbeddedClipboard{EmbeddedClipboard::Function{key, std::move(nodes)}};
      }
      delete_function_nodes(edited, selection, command == "edit.deleteRelink");
    } else {
      const bool paste = command == "edit.paste" || command == "edit.pasteWithoutLinks";
      // A paste needs a non-null payload here and at least one node for list.front() below; the
      // availability call above was told whether the clip has any.
      const std::vector<FunctionNode> list = paste ? clip.payload->nodes : copy_function_nodes(edited.nodes, selection);
      if (edited.nodes.size() + list.size() > kSelectionNodeLimit)
        return std::unexpected(failure(command, "function exceeds the 4096-node limit"));
      Float2 offset{32.0f, 32.0f};
      // The clip's first node lands at `at` and the rest keep their distance from it. With nodes
      // at (10, 20) and (30, 20) and `at` (100, 100), the offset is (90, 80) and the second goes
      // to (120, 100), before place_canvas_coordinate adjusts it.
      if (paste) offset = {at[0] - list.front().pos[0], at[1] - list.front().pos[1]};
      selection = insert_function_copies(edited, list, offset, snap, command.ends_with("WithoutLinks"));
    }
    // A pasted clip may come from the caller: the result passes the check
    // every stored function passes.
    if (auto problem = validate_function_graph_tree(edited)) return std::unexpected(failure(command, std::move(*problem)));
    if (auto r = transact_function_labelled(session, "Edit Function Graph", target, std::move(edited)); !r)
      return std::unexpected(std::move(r.error()));
    return finish(std::move(new_clip), copied);
  }

  std::expected<Json, EngineError> on_pattern(NodeId owner) {
    auto graph = session.fx_map_pattern(owner);
    if (!graph) return std::unexpected(std::move(graph.error()));
    const auto clip = clip_of_kind<EmbeddedClipboard::Pattern>(clipboard());
    const std::string_view command = effective_command(id, clip, key);
    std::vector<PatternNode> clip_nodes;
    if (clip.payload != nullptr) clip_nodes = clip.payload->nodes;
    // One call covers what on_function does in several steps. `selection` is moved in and holds
    // nothing usable until the result is assigned back; on failure the caller does not read it.
    auto result = collect_pattern_selection(**graph, std::move(selection), std::move(clip_nodes), command, at, snap);
    if (!result) return std::unexpected(std::move(result.error()));
    selection = std::move(result->selection);
    std::optional<EmbeddedClipboard> new_clip;
    std::size_t copied = 0;
    if (command == "edit.cut" || command == "edit.copy") {
      copied = result->clipboard.size();
      new_clip = EmbeddedClipboard{EmbeddedClipboard::Pattern{key, std::move(result->clipboard)}};
    }
    if (result->graph) {
      if (auto problem = validate_pattern_graph_tree(*result->graph))
        return std::unexpected(failure(command, std::move(*problem)));
      if (auto r = transact_pattern_labelled(session, "Edit FX-Map graph", owner, std::move(*result->graph)); !r)
        return std::unexpected(std::move(r.error()));
    }
    return finish(std::move(new_clip), copied);
  }

  // Stores what the command leaves in the session and replies.
  Json finish(std::optional<EmbeddedClipboard> new_clip, std::size_t copied) {
    // The reply reads `new_clip`, so it is built before the move. Both branches get here after any
    // transaction has succeeded, so a failed cut leaves the earlier clipboard in place.
    Json out = selection_reply(selection, new_clip, copied);
    if (new_clip) session.package.canvas_clipboard = std::move(new_clip);
    return out;
  }
};

}  // namespace

// Clips store this text, so a change to the format or to the graph's path makes existing clips
// count as foreign, and their pastes drop outside links.
std::string canvas_key(const Graph& graph, const CanvasTarget& canvas) {
  std::string key = graph.path();
  key += ':';
  if (const auto* p = std::get_if<PatternCanvas>(&canvas)) {
    key += "Pattern(" + std::to_string(p->owner) + ")";
  } else if (const auto* f = std::get_if<FunctionCanvas>(&canvas)) {
    key += "Function(";
    append_json_text(key, to_json(f->target));
    key += ')';
  } else {
    key += "Graph";
  }
  return key;
}

std::expected<Json, EngineError> run_canvas_command(Session& session, std::string_view id, const CanvasTarget& canvas,
                                                    const Json& args) {
  // Past this point a canvas that is not a PatternCanvas is taken to be a FunctionCanvas, and
  // std::get would throw on a GraphCanvas.
  if (std::holds_alternative<GraphCanvas>(canvas))
    return std::unexpected(EngineError(EngineError::Plain{"the node canvas has its own selection commands"}));
  PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  std::string key = canvas_key(p.document.graphs[p.active_graph], canvas);

  auto read = read_arguments<CanvasSelectionArgs>(id, args);
  if (!read) return std::unexpected(std::move(read.error()));
  auto selection = canvas_selection(session, id, canvas, *read);
  if (!selection) return std::unexpected(std::move(selection.error()));
  std::optional<EmbeddedClipboard> given_clip;
  if (const Json* clip = read->clip; clip != nullptr) {
    auto r = read_json_value<EmbeddedClipboard>(*clip);
    if (!r) return std::unexpected(EngineError(command_error_owned(id, std::move(r.error()))));
    given_clip = std::move(*r);
  }

  // The values are matched to CanvasRun's members by position. Without "at" a paste aims for (0,
  // 0).
  CanvasRun run{session, id, std::move(key), std::move(*selection), read->at.value_or(Float2{0.0f, 0.0f}),
                read->snapToGrid, std::move(given_clip)};
  auto result = std::holds_alternative<PatternCanvas>(canvas)
                    ? run.on_pattern(std::get<PatternCanvas>(canvas).owner)
                    : run.on_function(std::get<FunctionCanvas>(canvas).target);
  // A failed run leaves the session's selection alone. A successful one writes it back even when
  // the graph did not change, as after "edit.copy", and drops the selected annotation with it.
  if (result && is_own_body(canvas)) {
    session.package.selection.assign(run.selection.begin(), run.selection.end());
    session.package.selected_annotation.reset();
  }
  return result;
}

bool canvas_command_enabled(const Session& session, std::string_view id, const CanvasTarget& canvas) {
  if (std::holds_alternative<GraphCanvas>(canvas)) return false;
  SelectionIds selection;
  // An id too wide for a canvas disables the command here, where the run would report an error.
  if (is_own_body(canvas)) {
    auto r = session_selection(session);
    if (!r) return false;
    selection = std::move(*r);
  }
  const bool selected = !selection.empty();
  const auto& clipboard = session.package.canvas_clipboard;
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size()) return false;
  const std::string key = canvas_key(p.document.graphs[p.active_graph], canvas);
  if (const auto* pattern = std::get_if<PatternCanvas>(&canvas)) {
    if (!session.fx_map_pattern(pattern->owner)) return false;
    // The name is rewritten as in the run, so a paste of a foreign clip is judged as
    // "edit.pasteWithoutLinks".
    const auto clip = clip_of_kind<EmbeddedClipboard::Pattern>(clipboard);
    return canvas_command_availability_pattern(selected, clip.size() > 0, effective_command(id, clip, key)) ==
           CanvasCommand::Available;
  }
  if (!session.function_target_graph(std::get<FunctionCanvas>(canvas).target)) return false;
  const auto clip = clip_of_kind<EmbeddedClipboard::Function>(clipboard);
  return canvas_command_availability_function(selected, clip.size() > 0, effective_command(id, clip, key)) ==
         CanvasCommand::Available;
}

}  // namespace olv
