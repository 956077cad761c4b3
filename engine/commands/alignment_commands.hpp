#pragma once
// Lining up and spreading evenly the positions of nodes on one canvas: the
// active node graph, a function graph or the pattern of an FX-map node.
// Alignment works on stored positions only; drawn node sizes play no part.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// A node of the canvas: its id and where its position is stored.
using AlignCandidate = std::pair<std::uint64_t, Float2*>;

// Moves the canvas nodes whose ids are requested (taken in canvas order, each
// once) by `mode`: "left", "right", "hcenter", "top", "bottom", "vcenter"
// set one coordinate to the smallest, largest or middle one; "hdistribute"
// and "vdistribute" space them evenly between the smallest and the largest
// in the order of their current coordinate (ties keep canvas order). Fewer
// than two nodes move nothing. Fails under "graph.align" with "no node {}"
// for the first requested id the canvas lacks, then with "unknown mode `{}`",
// changing nothing.
std::expected<void, CommandError> align_node_positions(std::span<const AlignCandidate> canvas,
                                                       std::span<const std::uint64_t> requested,
                                                       std::string_view mode);

// What graph.align's arguments ask: the mode (default "left") and the ids
// of an "ids" list. The canvas (function, pattern, graph) is read by
// canvas_target_from_args from the argument object.
struct AlignArgs {
  std::string mode = "left";
  std::optional<std::vector<std::uint64_t>> ids;
  const Json* pattern = nullptr;
  const Json* function = nullptr;
  const Json* graph = nullptr;
};
template <>
struct JsonRecord<AlignArgs> {
  static constexpr std::string_view name = "AlignArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextOverDefaultArg>("mode", &AlignArgs::mode,
                                    ": left|right|top|bottom|hcenter|vcenter|hdistribute|vdistribute"),
      arg_field<IdListArg>("ids", &AlignArgs::ids, "?: required for Function/FX-Map"),
      arg_field<ArgJson>("pattern", &AlignArgs::pattern, "?: owner node id"),
      arg_field<ArgJson>("function", &AlignArgs::function, "?: FunctionGraphTarget"),
      arg_field<ArgJson>("graph", &AlignArgs::graph, "?: owning graph index"),
  };
};

// graph.align {mode?, ids?, function?, pattern?, graph?} -> null, one undo
// step "Align nodes". Without "ids" the main canvas aligns the selected
// nodes; function and FX-map canvases need "ids".
std::expected<Json, EngineError> handle_graph_align(Session& session, const Json& args);

}  // namespace olv
