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

// Reads `value` into `out`, or fails under `command` with the reader's words.
template <class T>
std::expected<void, EngineError> read_into(std::string_view command, const Json& value, T& out) {
  auto r = read_json_value<T>(value);
  if (!r) return fail(command, std::move(r.error()));
  out = std::move(*r);
  return {};
}

bool finite_nonnegative(float v) { return std::isfinite(v) && v >= 0.0f; }

Json context_reply(const EvaluationContextEdit& c) {
  JsonObject o;
  o["physicalSize"] = Json(JsonArray{Json(c.physicalSize[0]), Json(c.physicalSize[1]), Json(c.physicalSize[2])});
  o["pixelRatio"] = Json(c.pixelRatio);
  o["tiling"] = Json(JsonArray{Json(c.tiling[0]), Json(c.tiling[1])});
  return Json(std::move(o));
}

bool same_context(const EvaluationContextEdit& a, const Graph& g) {
  return a.pixelRatio == g.pixelRatio && a.physicalSize == g.physicalSize && a.tiling == g.tiling &&
         a.pixelRatioMode == g.pixelRatioMode && a.tilingMode == g.tilingMode;
}

}  // namespace

std::expected<Json, EngineError> handle_session_environment(Session& session, const Json& args) {
  const JsonObject* o = args.if_object();
  if (o == nullptr) return fail(kEnvironment, "expected an object");
  EvaluationEnvironment next = session.environment;
  // Keys come in ascending order; the first failure ends the visit.
  for (const auto& [key, value] : *o) {
    std::expected<void, EngineError> read;
    if (key == "normalFormat") read = read_into(kEnvironment, value, next.normalFormat);
    else if (key == "timeSeconds") read = read_into(kEnvironment, value, next.timeSeconds);
    else if (key == "uvTile") read = read_into(kEnvironment, value, next.uvTile);
    else return fail(kEnvironment, "unknown environment field `" + key + "`");
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (!finite_nonnegative(next.timeSeconds)) return fail(kEnvironment, "timeSeconds must be finite and nonnegative");
  if (!(next == session.environment)) {
    session.environment = next;
    session.cook_pending = true;
    ++session.generation;
  }
  return to_json(session.environment);
}

std::expected<Json, EngineError> handle_graph_context(Session& session, const Json& args) {
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  const Graph& graph = p.document.graphs[p.active_graph];
  if (graph.function)
    return fail(kContext, "function graphs use their caller's evaluation context; edit the material graph");
  const JsonObject* o = args.if_object();
  if (o == nullptr) return fail(kContext, "expected an object");

  EvaluationContextEdit next{graph.pixelRatio, graph.physicalSize, graph.tiling, graph.pixelRatioMode,
                             graph.tilingMode};
  for (const auto& [key, value] : *o) {
    std::expected<void, EngineError> read;
    if (key == "physicalSize") {
      read = read_into(kContext, value, next.physicalSize);
    } else if (key == "pixelRatio") {
      read = read_into(kContext, value, next.pixelRatio);
      next.pixelRatioMode = Inheritance::Absolute;
    } else if (key == "tiling") {
      read = read_into(kContext, value, next.tiling);
      next.tilingMode = Inheritance::Absolute;
    } else {
      return fail(kContext, "unknown graph context field `" + key + "`");
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  const bool sizes_ok = finite_nonnegative(next.physicalSize[0]) && finite_nonnegative(next.physicalSize[1]) &&
                        finite_nonnegative(next.physicalSize[2]);
  if (!sizes_ok || (next.pixelRatio != 0 && next.pixelRatio != 1))
    return fail(kContext, "physicalSize must be finite and nonnegative; pixelRatio must be 0 or 1");
  if (!same_context(next, graph))
    if (auto r = transact_evaluation_context(session, next); !r) return std::unexpected(std::move(r.error()));
  return context_reply(next);
}

}  // namespace olv
