/*
 * Lines up or spreads node positions on a node graph, a function graph or an FX-map pattern. The
 * handler finds the canvas and collects pairs of id and position pointer, and align_node_positions
 * writes the new coordinates through those pointers. A node graph is changed in place inside the
 * edit transaction; an embedded graph is copied, aligned, validated and then stored whole. The
 * pointers hold only while the node list they were taken from stays unchanged.
 */
#include "engine/commands/alignment_commands.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_validation.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

constexpr std::string_view kCommand = "graph.align";
constexpr std::string_view kLabel = "Align nodes";

enum class Target : std::uint8_t { Low, High, Middle, Spread };

// `axis` indexes a position: 0 is x and 1 is y. Only that coordinate is written.
struct AlignMode {
  std::string_view name;
  std::size_t axis;
  Target target;
};

constexpr std::array<AlignMode, 8> kModes{{
    {"left", 0, Target::Low},
    {"right", 0, Target::High},
    {"hcenter", 0, Target::Middle},
    {"hdistribute", 0, Target::Spread},
    {"top", 1, Target::Low},
    {"bottom", 1, Target::High},
    {"vcenter", 1, Target::Middle},
    {"vdistribute", 1, Target::Spread},
}};

// A key whose unsigned order is the IEEE total order of 32-bit floats: -NaN,
// -inf, ..., -0, +0, ..., +inf, +NaN.
std::uint32_t total_order_key(float v) noexcept {
  // Setting the top bit lifts positive values above negative ones, and inverting negative values
  // reverses their order: -1.0 (0xbf800000) becomes 0x407fffff, +0 becomes 0x80000000 and 1.0
  // (0x3f800000) becomes 0xbf800000.
  const auto bits = std::bit_cast<std::uint32_t>(v);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Places `points` (at least two) evenly from lo to hi on `axis`, in the
// order of their current coordinate; equal coordinates keep their order.
void distribute(std::vector<Float2*>& points, std::size_t axis, float lo, float hi) {
  // Key above, canvas place below: one integer sort that is stable by
  // construction (a canvas holds far fewer than 2^32 nodes).
  std::vector<std::uint64_t> order(points.size());
  // The upper half holds the key and the lower half the index, so equal coordinates are decided by
  // the index and the sort never compares floats, for which NaN would break the ordering.
  for (std::size_t i = 0; i < points.size(); ++i)
    order[i] = std::uint64_t{total_order_key((*points[i])[axis])} << 32 | i;
  std::sort(order.begin(), order.end());
  // One gap fewer than there are points, which is why at least two are needed. Coordinates 0, 10
  // and 100 give a step of 50 and end at 0, 50 and 100.
  const float step = (hi - lo) / static_cast<float>(points.size() - 1);
  for (std::size_t k = 0; k < order.size(); ++k)
    (*points[order[k] & 0xffffffffu])[axis] = step * static_cast<float>(k) + lo;
}

// `position` must return a reference into the node itself, because its address is kept.
template <class Nodes, class Position>
std::vector<AlignCandidate> candidates(Nodes& nodes, Position position) {
  std::vector<AlignCandidate> out;
  out.reserve(nodes.size());
  for (auto& n : nodes) out.emplace_back(static_cast<std::uint64_t>(n.id), &position(n));
  return out;
}

// The check every stored embedded graph passes.
std::optional<std::string> aligned_graph_problem(const FunctionGraph& graph) {
  return validate_function_graph_tree(graph);
}
std::optional<std::string> aligned_graph_problem(const PatternGraph& graph) {
  return validate_pattern_graph_tree(graph);
}

EngineError align_error(std::string message) { return EngineError(command_error_owned(kCommand, std::move(message))); }

// Aligns a copy of an embedded graph and stores it under one undo step.
template <class Graph, class Position, class Store>
std::expected<Json, EngineError> align_embedded(const Graph& graph, const AlignArgs& args, Position position,
                                                Store store) {
  // The candidates must point into the copy and not into the stored graph, so that a failure in
  // any later step leaves the stored graph as it was.
  Graph copy = graph;
  const std::vector<AlignCandidate> nodes = candidates(copy.nodes, position);
  // `ids` is dereferenced unchecked; handle_graph_align refuses a request without it before coming
  // here.
  if (auto r = align_node_positions(nodes, *args.ids, args.mode); !r) return std::unexpected(EngineError(r.error()));
  if (auto problem = aligned_graph_problem(copy)) return std::unexpected(align_error(std::move(*problem)));
  if (auto r = store(std::move(copy)); !r) return std::unexpected(std::move(r.error()));
  return Json();
}

}  // namespace

std::expected<void, CommandError> align_node_positions(std::span<const AlignCandidate> canvas,
                                                       std::span<const std::uint64_t> requested,
                                                       std::string_view mode) {
  std::vector<std::uint64_t> canvas_ids(canvas.size());
  std::transform(canvas.begin(), canvas.end(), canvas_ids.begin(), [](const AlignCandidate& c) { return c.first; });
  std::sort(canvas_ids.begin(), canvas_ids.end());
  // The check goes through the ids in the order given, since the first one missing is the one
  // reported. All checks come before the first write.
  for (std::uint64_t id : requested)
    if (!std::binary_search(canvas_ids.begin(), canvas_ids.end(), id))
      return std::unexpected(command_error_owned(kCommand, "no node " + std::to_string(id)));
  const auto m = std::find_if(kModes.begin(), kModes.end(), [&](const AlignMode& a) { return a.name == mode; });
  if (m == kModes.end()) return std::unexpected(command_error_owned(kCommand, "unknown mode `" + std::string(mode) + "`"));

  std::vector<std::uint64_t> wanted(requested.begin(), requested.end());
  std::sort(wanted.begin(), wanted.end());
  std::vector<Float2*> points;
  // Walking the canvas and not the request takes a repeated id once: a request for 3, 3 and 7
  // yields two points.
  for (const auto& [id, pos] : canvas)
    if (std::binary_search(wanted.begin(), wanted.end(), id)) points.push_back(pos);
  // This makes an empty selection a success without effect, and keeps distribute from dividing by
  // zero.
  if (points.size() < 2) return {};

  const std::size_t axis = m->axis;
  float lo = std::numeric_limits<float>::max();
  float hi = -std::numeric_limits<float>::max();
  for (const Float2* p : points) {
    const float v = (*p)[axis];
    // A NaN coordinate has no say in the extremes, but its node still gets a new coordinate like
    // the others.
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (m->target == Target::Spread) {
    distribute(points, axis, lo, hi);
    return {};
  }
  // The middle lies halfway between the extremes and is not the average: 0, 10 and 100 give 50.
  const float target = m->target == Target::Low ? lo : m->target == Target::High ? hi : (lo + hi) * 0.5f;
  for (Float2* p : points) (*p)[axis] = target;
  return {};
}

std::expected<Json, EngineError> handle_graph_align(Session& session, const Json& args) {
  auto read = read_arguments<AlignArgs>("graph.align", args);
  if (!read) return std::unexpected(std::move(read.error()));
  const AlignArgs& request = *read;
  auto canvas = canvas_target_from_args(session, args);
  if (!canvas) return std::unexpected(std::move(canvas.error()));

  if (std::holds_alternative<GraphCanvas>(*canvas)) {
    return EditTransaction::run(session, kLabel, std::nullopt, [&](PackageState& p) -> EditResult {
      if (p.active_graph >= p.document.graphs.size())
        return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
      Graph& graph = p.document.graphs[p.active_graph];
      const std::vector<AlignCandidate> nodes = candidates(graph.nodes, [](Node& n) -> Float2& { return n.pos; });
      // Copied because the aligning step takes plain 64-bit ids. `ids` may refer to this copy, so
      // it has to outlive the call.
      const std::vector<std::uint64_t> selection(p.selection.begin(), p.selection.end());
      const std::vector<std::uint64_t>& ids = request.ids ? *request.ids : selection;
      if (auto r = align_node_positions(nodes, ids, request.mode); !r) return std::unexpected(EngineError(r.error()));
      return Json();
    });
  }

  // The session's node selection belongs to the active graph, so it can't stand in for ids on an
  // embedded canvas.
  if (!request.ids) return std::unexpected(align_error("ids are required for a Function Graph or FX-Map"));
  if (const auto* pattern = std::get_if<PatternCanvas>(&*canvas)) {
    auto graph = session.fx_map_pattern(pattern->owner);
    if (!graph) return std::unexpected(std::move(graph.error()));
    // The stored graph is passed as const; the lambda receives the aligned copy and replaces the
    // whole pattern of the owner node.
    return align_embedded(
        **graph, request, [](PatternNode& n) -> Float2& { return n.position; },
        [&](PatternGraph aligned) { return transact_pattern_labelled(session, kLabel, pattern->owner, std::move(aligned)); });
  }
  const FunctionGraphTarget& target = std::get<FunctionCanvas>(*canvas).target;
  auto graph = session.function_target_graph(target);
  if (!graph) return std::unexpected(std::move(graph.error()));
  return align_embedded(
      **graph, request, [](FunctionNode& n) -> Float2& { return n.pos; },
      [&](FunctionGraph aligned) { return transact_function_labelled(session, kLabel, target, std::move(aligned)); });
}

}  // namespace olv
