/*
 * Reads and changes the host values of the session and the evaluation context of the active graph.
 * Both handlers start from a copy of the current values, lay the given keys over it, check the
 * merged result and write it back if it differs, so {} acts as a read. Host values are assigned
 * straight to the session, while the graph's context goes through transact_evaluation_context.
 */
#include "engine/commands/evaluation_environment_commands.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "engine/edit_transaction.hpp"
#include "engine/json_args.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

constexpr std::string_view kEnvironment = "session.environment";
constexpr std::string_view kContext = "graph.context";

using command_helpers::fail;

bool finite_nonnegative(float v) { return std::isfinite(v) && v >= 0.0f; }

Json context_reply(const EvaluationContextEdit& c) {
  JsonObject o;
  o["physicalSize"] = Json(JsonArray{Json(c.physicalSize[0]), Json(c.physicalSize[1]), Json(c.physicalSize[2])});
  o["pixelRatio"] = Json(c.pixelRatio);
  o["tiling"] = Json(JsonArray{Json(c.tiling[0]), Json(c.tiling[1])});
  return Json(std::move(o));
}

// The modes count as well as the values: giving pixelRatio 1 to a graph that already holds 1 under
// another mode than Absolute is still a change, because the handler switches the mode.
bool same_context(const EvaluationContextEdit& a, const Graph& g) {
  return a.pixelRatio == g.pixelRatio && a.physicalSize == g.physicalSize && a.tiling == g.tiling &&
         a.pixelRatioMode == g.pixelRatioMode && a.tilingMode == g.tilingMode;
}

}  // namespace

std::expected<Json, EngineError> handle_session_environment(Session& session, const Json& args) {
  const JsonObject* o = args.if_object();
  if (o == nullptr) return fail(kEnvironment, "expected an object");
  // Keys come in ascending order; the first failure ends the visit.
  auto given = read_closed_arguments<EnvironmentArgs>(args, [](std::string_view key) {
    return "unknown environment field `" + std::string(key) + "`";
  });
  if (!given) return fail(kEnvironment, given.error());
  // Edits go to a copy, so a refused timeSeconds leaves the session untouched, including any other
  // field given with it.
  EvaluationEnvironment next = session.environment;
  if (given->normalFormat) next.normalFormat = *given->normalFormat;
  if (given->timeSeconds) next.timeSeconds = *given->timeSeconds;
  if (given->uvTile) next.uvTile = *given->uvTile;
  if (!finite_nonnegative(next.timeSeconds)) return fail(kEnvironment, "timeSeconds must be finite and nonnegative");
  // Equal values skip the block, so a plain read neither requests a cook nor advances the
  // generation.
  if (!(next == session.environment)) {
    session.environment = next;
    session.cook_pending = true;
    ++session.generation;
  }
  return to_json(session.environment);
}

std::expected<Json, EngineError> handle_graph_context(Session& session, const Json& args) {
  const PackageState& p = session.package;
  // The active index can lie outside the graph list, for instance when the package has no graphs,
  // so it is checked before the graph is referenced.
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  const Graph& graph = p.document.graphs[p.active_graph];
  if (graph.function)
    return fail(kContext, "function graphs use their caller's evaluation context; edit the material graph");
  const JsonObject* o = args.if_object();
  if (o == nullptr) return fail(kContext, "expected an object");

  // Filled by position, so the order here must match the fields of EvaluationContextEdit. Keys
  // that are not given keep the graph's current value and mode.
  EvaluationContextEdit next{graph.pixelRatio, graph.physicalSize, graph.tiling, graph.pixelRatioMode,
                             graph.tilingMode};
  auto given = read_closed_arguments<GraphContextArgs>(args, [](std::string_view key) {
    return "unknown graph context field `" + std::string(key) + "`";
  });
  if (!given) return fail(kContext, given.error());
  if (given->physicalSize) next.physicalSize = *given->physicalSize;
  if (given->pixelRatio) {
    next.pixelRatio = *given->pixelRatio;
    next.pixelRatioMode = Inheritance::Absolute;
  }
  if (given->tiling) {
    next.tiling = *given->tiling;
    next.tilingMode = Inheritance::Absolute;
  }
  // The merged values are checked, before anything is written. NaN and infinity fail in
  // finite_nonnegative; zero passes.
  const bool sizes_ok = finite_nonnegative(next.physicalSize[0]) && finite_nonnegative(next.physicalSize[1]) &&
                        finite_nonnegative(next.physicalSize[2]);
  if (!sizes_ok || (next.pixelRatio != 0 && next.pixelRatio != 1))
    return fail(kContext, "physicalSize must be finite and nonnegative; pixelRatio must be 0 or 1");
  if (!same_context(next, graph))
    if (auto r = transact_evaluation_context(session, next); !r) return std::unexpected(std::move(r.error()));
  // Built from `next`, which equals the graph's context when no edit was needed.
  return context_reply(next);
}

}  // namespace olv
