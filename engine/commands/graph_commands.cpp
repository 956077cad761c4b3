/*
 * Carries out graph-level commands: opening, deleting, duplicating, sizing, formatting and
 * selecting. Handlers parse their arguments, resolve the graph and then either change the session
 * directly, as opening and selecting do, or run an edit transaction. Graphs are referred to by
 * their index in the document, so a deletion has to correct the stored indices, while a duplicate
 * is appended and leaves them valid. A change of active graph also has to bring the selection and
 * the material into line with it.
 */
#include "engine/commands/graph_commands.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "engine/canvas.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_edit_steps.hpp"
#include "engine/item_names.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {

using Result = std::expected<Json, EngineError>;

using command_helpers::no_graph;

using command_helpers::object;

Json graph_id_list(const std::vector<NodeId>& ids) {
  JsonArray out;
  out.reserve(ids.size());
  for (NodeId id : ids) out.emplace_back(id);
  return Json(std::move(out));
}

// ---- graph.size

constexpr std::uint32_t kDefaultLog2 = 10;
// Bounds on the exponent: 2^4 is 16 pixels and 2^13 is 8192.
constexpr std::uint32_t kMinLog2 = 4;
constexpr std::uint32_t kMaxLog2 = 13;

// Rounds down to a power of two: 1000 has a bit width of 10 and gives 9, meaning 512 pixels. Zero
// is handled apart because its bit width of 0 would give -1. The cap of 1048576 gives 20, which
// the caller then clamps.
std::uint32_t log2_of_pixels(std::uint64_t v) {
  v = std::min<std::uint64_t>(v, 1048576);
  return v == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(v) - 1);
}

// An array in log2 takes precedence over width and height; anything else there is ignored and
// width becomes required. Array entries that are absent or not unsigned integers keep the default,
// so [11] gives 11 and 10.
std::expected<std::array<std::uint32_t, 2>, EngineError> read_graph_size(const GraphSizeArgs& args) {
  std::array<std::uint32_t, 2> log2{kDefaultLog2, kDefaultLog2};
  if (const Json* list = args.log2; list != nullptr && list->is_array()) {
    const JsonArray& a = *list->if_array();
    for (std::size_t i = 0; i < 2; ++i) {
      // The cap comes before the narrowing cast. Without it 2^32 + 5 would wrap to 5 and pass as a
      // valid exponent.
      if (i < a.size() && a[i].type() == JsonType::UInt)
        log2[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(a[i].uint_unchecked(), 64));
    }
  } else {
    const auto width = args.width;
    if (!width) return std::unexpected(EngineError(command_error("graph.size", "`width` is required")));
    const std::uint64_t height = args.height.value_or(*width);
    log2 = {log2_of_pixels(*width), log2_of_pixels(height)};
  }
  // Applies to both forms of input: a width of 5 gives 2 and is raised to 4, and an exponent of 20
  // is lowered to 13.
  for (auto& l : log2) l = std::clamp(l, kMinLog2, kMaxLog2);
  return log2;
}

// The match is exact and case-sensitive. A bare 16 means u16 and a bare 32 means f32, so f16 has
// to be written out.
std::optional<OutputFormat> graph_format_named(std::string_view text) {
  if (text == "u8" || text == "8") return OutputFormat::U8;
  if (text == "u16" || text == "16") return OutputFormat::U16;
  if (text == "f16") return OutputFormat::F16;
  if (text == "f32" || text == "32") return OutputFormat::F32;
  return std::nullopt;
}

// ---- the view state a graph change leaves

void clear_graph_view(PackageState& p) {
  p.selection.clear();
  p.selected_annotation.reset();
  p.view_2d.node.reset();
}

// Material upkeep when the active graph changes to `index`: a node graph
// becomes the 3D view's material.
void material_follows_active(PackageState& p) {
  // A function graph leaves the previous assignment in place. The bounds test covers a document
  // without graphs, where the active index is 0.
  if (p.active_graph < p.document.graphs.size() && !p.document.graphs[p.active_graph].function)
    p.material_assignment = MaterialAssignment{p.active_graph, {}};
}

}  // namespace

Float2 sanitize_node_position(float x, float y, bool snap) {
  return {place_canvas_coordinate(x, snap), place_canvas_coordinate(y, snap)};
}

// The active index is returned without a bounds check, so in an empty document it names no graph
// and callers must test it. Text is always looked up as a name: "3" does not mean index 3.
std::expected<std::size_t, EngineError> resolve_graph_index_arg(const Session& session, const Json* graph) {
  const PackageState& p = session.package;
  if (graph == nullptr || graph->is_null()) return p.active_graph;
  if (const JsonString* name = graph->if_string()) {
    const auto found = p.document.find_graph(*name);
    if (!found) return std::unexpected(EngineError(command_error_owned("graph", "no graph `" + *name + "`")));
    return found->index;
  }
  if (graph->type() == JsonType::UInt) {
    const std::uint64_t n = graph->uint_unchecked();
    // Compared at 64 bits, before the cast to size_t.
    if (n >= p.document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(n))));
    return static_cast<std::size_t>(n);
  }
  return std::unexpected(EngineError(command_error("graph", "`graph` is an index or a name")));
}

Result handle_graph_open(Session& session, const Json& args) {
  auto read = read_arguments<GraphOpenArgs>("graph", args);
  if (!read) return std::unexpected(std::move(read.error()));
  auto index = resolve_graph_index_arg(session, read->graph);
  if (!index) return std::unexpected(std::move(index.error()));
  PackageState& p = session.package;
  // Has to be set before the material step, which reads the active graph from the package.
  p.active_graph = *index;
  material_follows_active(p);
  clear_graph_view(p);
  session.cook_pending = true;
  // The name is null when the document has no graph at that index, as when the active graph of an
  // empty document is opened.
  const Json name = *index < p.document.graphs.size() ? Json(p.document.graphs[*index].name) : Json();
  return object({{"graph", Json(static_cast<std::uint64_t>(*index))}, {"name", name}});
}

// The package is changed inside the transaction; indices and cooked results kept by the session
// are adjusted afterwards, once the edit has succeeded.
Result handle_graph_delete(Session& session, const Json& args) {
  auto read = read_arguments<GraphIndexArgs>("graph", args);
  if (!read) return std::unexpected(std::move(read.error()));
  auto index = resolve_graph_index_arg(session, read->graph);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::size_t removed = *index;
  auto r = EditTransaction::run(session, "Delete graph", std::nullopt, [&](PackageState& p) -> Result {
    if (removed >= p.document.graphs.size()) return std::unexpected(no_graph(removed));
    // The deleted graph's folder stays a folder even when nothing else is in it.
    const auto folders = p.document.folder_paths();
    // The folder list is taken before the erase, while the graph still counts towards it.
    p.document.folders.assign(folders.begin(), folders.end());
    p.document.graphs.erase(p.document.graphs.begin() + static_cast<std::ptrdiff_t>(removed));
    // Keeps the same graph active when an earlier one goes: with 3 active and 1 removed, the graph
    // that was 3 is now 2.
    if (removed < p.active_graph) --p.active_graph;
    p.material_assignment.forget_graph(removed);
    p.graph_clipboard.reset();
    p.canvas_clipboard.reset();
    const std::size_t count = p.document.graphs.size();
    // Covers removal of the last graph while it is active: of three graphs with 2 active, two
    // remain and the index drops to 1. An empty document gets 0.
    p.active_graph = count == 0 ? 0 : std::min(p.active_graph, count - 1);
    clear_graph_view(p);
    return object({{"graphs", Json(static_cast<std::uint64_t>(count))}});
  });
  // A failed edit returns here, before the session's indices are shifted for a graph that was not
  // removed.
  if (!r) return r;
  session.shift_graph_indices(removed);
  // The cooked graph and its result may belong to the deleted graph, so both are dropped.
  session.cooked_graph.reset();
  session.cook_result = GraphEvaluation{};
  return r;
}

Result handle_graph_duplicate(Session& session, const Json& args) {
  auto read = read_arguments<GraphIndexArgs>("graph", args);
  if (!read) return std::unexpected(std::move(read.error()));
  auto index = resolve_graph_index_arg(session, read->graph);
  if (!index) return std::unexpected(std::move(index.error()));
  return EditTransaction::run(session, "Duplicate graph", std::nullopt, [&](PackageState& p) -> Result {
    if (*index >= p.document.graphs.size()) return std::unexpected(no_graph(*index));
    // Read through a const view, so that taking the copy does not go through mutable access to the
    // graph list.
    Graph copy = std::as_const(p.document).graphs[*index];
    // The new name is made unique for the folder the copy shares with its source. This must come
    // before the append, or the copy would clash with itself.
    copy.name = make_unique_name(p.document, copy.folder, copy.name);
    p.document.graphs.push_back(std::move(copy));
    p.active_graph = p.document.graphs.size() - 1;
    material_follows_active(p);
    p.selection.clear();
    p.selected_annotation.reset();
    return object({{"graph", Json(static_cast<std::uint64_t>(p.active_graph))}});
  });
}

Result handle_graph_size(Session& session, const Json& json) {
  auto args = read_arguments<GraphSizeArgs>("graph.size", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto target = session.resolve_graph_arg(json);
  if (!target) return std::unexpected(std::move(target.error()));
  // The size is read before the transaction starts, so bad arguments make no edit.
  auto log2 = read_graph_size(*args);
  if (!log2) return std::unexpected(std::move(log2.error()));
  const auto [document, index] = *target;
  return EditTransaction::run_on_document(session, document, "Graph size", [&](PackageState& p) -> Result {
    return apply_graph_size(p.document.graphs, index, static_cast<std::int32_t>((*log2)[0]),
                            static_cast<std::int32_t>((*log2)[1]));
  });
}

Result handle_graph_format(Session& session, const Json& json) {
  auto args = read_arguments<GraphFormatArgs>("graph.format", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto target = session.resolve_graph_arg(json);
  if (!target) return std::unexpected(std::move(target.error()));
  // An absent format and an unknown one both end as an empty optional and share one error.
  const auto format = args->format ? graph_format_named(*args->format) : std::nullopt;
  if (!format) return std::unexpected(EngineError(command_error("graph.format", "`format` is u8, u16, f16 or f32")));
  const auto [document, index] = *target;
  return EditTransaction::run_on_document(session, document, "Output format", [&](PackageState& p) -> Result {
    if (index >= p.document.graphs.size()) return std::unexpected(no_graph(index));
    p.document.graphs[index].format = *format;
    return Json();
  });
}

Result handle_graph_select(Session& session, const Json& json) {
  auto args = read_arguments<GraphSelectArgs>("graph.select", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto ids = target_node_ids(session, "graph.select", json);
  if (!ids) return std::unexpected(std::move(ids.error()));
  std::vector<NodeId>& selection = session.package.selection;
  // Adding keeps the existing order and skips ids already present: [1, 2] plus [2, 5, 5] gives [1,
  // 2, 5]. Without the flag the given list replaces the selection as it stands.
  if (args->add) {
    for (NodeId id : *ids)
      if (std::find(selection.begin(), selection.end(), id) == selection.end()) selection.push_back(id);
  } else {
    selection = std::move(*ids);
  }
  return object({{"selection", graph_id_list(selection)}});
}

// The result starts with the target nodes in their given order, followed by the nodes newly
// reached by each walk.
Result select_linked_nodes(Session& session, const Json& args, bool upstream) {
  auto ids = target_node_ids(session, "graph.select", args);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
  const GraphIndex index = p.document.graphs[p.active_graph].nodes_by_id();

  // One walk per start node, in order, appending what it reaches for the
  // first time. A node an earlier walk reached leads only to nodes that walk
  // reached too, so a start among them needs no walk of its own.
  const std::size_t n = index.size();
  // The two flags differ: chosen marks nodes already in the selection, walked marks nodes whose
  // onward links are covered. A start node is chosen from the outset but may still need its walk.
  std::vector<std::uint8_t> chosen(n, 0), walked(n, 0);
  std::vector<NodeId> selection = *ids;
  // Positions index the flag arrays directly, so the target ids have to be nodes of this graph.
  for (NodeId id : selection) chosen[index.position(id)] = 1;
  for (NodeId start : *ids) {
    const std::size_t s = index.position(start);
    // For a chain 1 to 2 to 3 walked downstream, starts [1, 2] need one walk, as the first covers
    // 2. Starts [2, 1] need two, and the second adds nothing new, giving [2, 1, 3].
    if (walked[s]) continue;
    walked[s] = 1;
    for (NodeId m : Graph::reachable_nodes(index, start, upstream)) {
      const std::size_t k = index.position(m);
      walked[k] = 1;
      if (!chosen[k]) {
        chosen[k] = 1;
        selection.push_back(m);
      }
    }
  }
  // Stored after all walks are done, so an earlier error return leaves the old selection
  // untouched.
  session.package.selection = std::move(selection);
  return object({{"selected", Json(static_cast<std::uint64_t>(session.package.selection.size()))}});
}

}  // namespace olv
