/*
 * Sets a graph's random seed and reports a graph's properties, in either the active package or a
 * parked one. Both handlers resolve the arguments to a document id and graph index, then check the
 * index against the graph list before using it. A seed change in the active package goes through
 * EditTransaction, while for a parked package the undo step is captured, recorded or rolled back
 * by hand.
 */
#include "engine/commands/graph_property_commands.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/document_json.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace olv {
namespace {

constexpr std::int64_t kMaxSeed = std::numeric_limits<std::int32_t>::max();

// Saturates instead of wrapping: -5 becomes 0 and 3000000000 becomes 2147483647.
std::int32_t clamp_seed(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(v < 0 ? 0 : v > kMaxSeed ? kMaxSeed : v);
}

std::unexpected<EngineError> missing_graph(std::size_t index) {
  return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
}

}  // namespace

std::optional<std::int32_t> read_graph_seed(const Json& value) noexcept {
  switch (value.type()) {
    case JsonType::UInt: {
      // Compared as unsigned, since a value above the signed 64-bit range could turn negative in
      // clamp_seed and end up as 0 instead of the maximum.
      const std::uint64_t u = value.uint_unchecked();
      return u > static_cast<std::uint64_t>(kMaxSeed) ? static_cast<std::int32_t>(kMaxSeed)
                                                      : static_cast<std::int32_t>(u);
    }
    case JsonType::Int: return clamp_seed(value.int_unchecked());
    case JsonType::Float: {
      const double d = value.float_unchecked();
      if (!std::isfinite(d)) return std::nullopt;
      // Halves round away from zero, so 2.5 gives 3.
      const double r = std::round(d);
      // Saturate before converting: the 64-bit range is the widest integer
      // the seed passes through.
      if (r >= 9223372036854775808.0) return static_cast<std::int32_t>(kMaxSeed);
      // The lower limit itself fits in 64 bits, so this test is strict, while the upper constant
      // is one past the largest value and needs >=.
      if (r < -9223372036854775808.0) return 0;
      return clamp_seed(static_cast<std::int64_t>(r));
    }
    default: return std::nullopt;
  }
}

std::expected<Json, EngineError> handle_graph_seed(Session& session, const Json& json) {
  auto args = read_arguments<GraphSeedArgs>("graph.seed", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::int32_t> seed = args->seed;
  if (!seed) return std::unexpected(EngineError(command_error("graph.seed", "`seed` is required")));
  auto target = session.resolve_graph_arg(json);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [document_id, index] = *target;
  // Names both document and graph, as in "graph.seed:7:2", so seed edits of different graphs have
  // different keys.
  std::string merge_key = "graph.seed:" + std::to_string(document_id) + ":" + std::to_string(index);

  // Shared by both routes below, so the active and the parked package get the same index check and
  // assignment.
  auto set_seed = [&](PackageState& p) -> std::expected<Json, EngineError> {
    if (index >= p.document.graphs.size()) return missing_graph(index);
    p.document.graphs[index].seed = *seed;
    return Json();
  };
  if (document_id == session.package.document_id) {
    if (!session.package_open) return std::unexpected(EngineError(no_package_open_error()));
    return EditTransaction::run_unless_merged(session, "Random seed", std::move(merge_key), set_seed);
  }
  ParkedPackage* parked = session.find_parked(document_id);
  if (parked == nullptr) return std::unexpected(EngineError(package_not_open_error()));
  // Captured before the edit, as the step must hold the old seed for undo.
  UndoStep step = parked->capture_step("Random seed");
  auto result = set_seed(*parked);
  if (!result) {
    // A failed edit puts the captured state back and records nothing in the history.
    parked->restore_step(std::move(step));
    return result;
  }
  parked->history.record(std::move(step), std::move(merge_key), session.undo_limit());
  parked->mark_changed();
  session.refresh_package_links();
  return result;
}

std::expected<Json, EngineError> handle_graph_properties(Session& session, const Json& args) {
  auto target = session.resolve_graph_arg(args);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [document_id, index] = *target;
  const PackageState* p = nullptr;
  // The active package is tried first, then the parked ones; both are read through the same
  // PackageState pointer.
  if (session.package_open && document_id == session.package.document_id) p = &session.package;
  else if (const ParkedPackage* parked = session.find_parked(document_id)) p = parked;
  if (p == nullptr) return std::unexpected(EngineError(package_not_open_error()));
  const auto& graphs = std::as_const(p->document).graphs;
  if (index >= graphs.size()) return missing_graph(index);
  const Graph& graph = graphs[index];
  JsonObject o;
  o.insert_or_assign("attributes", to_json(graph.attributes));
  o.insert_or_assign("document", Json(document_id));
  o.insert_or_assign("graph", Json(static_cast<std::uint64_t>(index)));
  o.insert_or_assign("identifier", Json(graph.name));
  return Json(std::move(o));
}

}  // namespace olv
