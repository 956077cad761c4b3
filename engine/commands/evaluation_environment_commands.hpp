#pragma once
// The values behind the system variables that no node sets: the session's
// host values ($time, $uvtile, $normalformat) and the evaluation context
// stored in the active material graph ($physicalsize, $pixelratio,
// $tiling). Both commands take optional keys only; {} reads.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// session.environment: the host values to change. A closed record: a key it
// does not name is refused, and the keys are read in their order.
struct EnvironmentArgs {
  std::optional<float> timeSeconds;
  std::optional<Int2> uvTile;
  std::optional<std::int32_t> normalFormat;
};
template <>
struct JsonRecord<EnvironmentArgs> {
  static constexpr std::string_view name = "EnvironmentArgs";
  static constexpr std::string_view summary = "updates host values; {} reads them; does not modify the package";
  static constexpr auto fields = std::tuple{
      arg_field<GivenArg<float>>("timeSeconds", &EnvironmentArgs::timeSeconds, "?: nonnegative float"),
      arg_field<GivenArg<Int2>>("uvTile", &EnvironmentArgs::uvTile, "?: [int, int]"),
      arg_field<GivenArg<std::int32_t>>("normalFormat", &EnvironmentArgs::normalFormat, "?: int"),
  };
};

// graph.context: the evaluation context of the active material graph to
// change (a given pixel ratio or tiling becomes absolute). Closed, as
// EnvironmentArgs.
struct GraphContextArgs {
  std::optional<Float3> physicalSize;
  std::optional<std::int32_t> pixelRatio;
  std::optional<std::array<bool, 2>> tiling;
};
template <>
struct JsonRecord<GraphContextArgs> {
  static constexpr std::string_view name = "GraphContextArgs";
  static constexpr std::string_view summary =
      "updates material-graph metadata used by system variables; {} reads it";
  static constexpr auto fields = std::tuple{
      arg_field<GivenArg<Float3>>("physicalSize", &GraphContextArgs::physicalSize, "?: [x, y, z]"),
      arg_field<GivenArg<std::int32_t>>("pixelRatio", &GraphContextArgs::pixelRatio, "?: 0|1"),
      arg_field<GivenArg<std::array<bool, 2>>>("tiling", &GraphContextArgs::tiling, "?: [horizontal, vertical]"),
  };
};

// {timeSeconds?, uvTile?, normalFormat?} -> {"normalFormat", "timeSeconds",
// "uvTile"}. Session state: no undo step, no modified mark; a change makes
// the active package cook again.
std::expected<Json, EngineError> handle_session_environment(Session& session, const Json& args);
// {physicalSize?, pixelRatio?, tiling?} -> {"physicalSize", "pixelRatio",
// "tiling"}. A change is one undo step "Graph evaluation context".
std::expected<Json, EngineError> handle_graph_context(Session& session, const Json& args);

}  // namespace olv
