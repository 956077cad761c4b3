#pragma once
// Which canvas a command works on, and the clipboards of the canvases.
//
// Besides the node canvas of the active graph there are canvases inside its
// nodes: a function graph (named by a FunctionGraphTarget) and the FX-map
// pattern of an "fx_map" node. The session remembers the canvas of the
// selected annotation and keeps one clipboard for the node canvas (Clip) and
// one for the function and FX-map canvases (EmbeddedClipboard).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base_parameters.hpp"
#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/pattern_graph.hpp"

namespace olv {

// A function graph of the active graph.
struct FunctionGraphTarget {
  // The active graph's own function body.
  struct Graph {
    bool operator==(const Graph&) const = default;
  };
  // The function value of a node parameter.
  struct Parameter {
    NodeId node = 0;
    std::string parameter;
    bool operator==(const Parameter&) const = default;
  };
  // The node's dynamic function of a parameter.
  struct Dynamic {
    NodeId node = 0;
    std::string parameter;
    bool operator==(const Dynamic&) const = default;
  };
  // The node's function of a base parameter.
  struct Base {
    NodeId node = 0;
    BaseParameter::Key parameter = BaseParameter::Key{};
    bool operator==(const Base&) const = default;
  };
  // The function value of a parameter of pattern node `node` inside the
  // pattern of FX-map node `owner`.
  struct Pattern {
    NodeId owner = 0;
    std::uint32_t node = 0;
    std::string parameter;
    bool operator==(const Pattern&) const = default;
  };

  std::variant<Graph, Parameter, Dynamic, Base, Pattern> kind;

  bool operator==(const FunctionGraphTarget&) const = default;
};

// The node canvas of the active graph.
struct GraphCanvas {
  bool operator==(const GraphCanvas&) const = default;
};
struct FunctionCanvas {
  FunctionGraphTarget target;
  bool operator==(const FunctionCanvas&) const = default;
};
// The pattern of the FX-map node `owner` of the active graph.
struct PatternCanvas {
  NodeId owner = 0;
  bool operator==(const PatternCanvas&) const = default;
};
using CanvasTarget = std::variant<GraphCanvas, FunctionCanvas, PatternCanvas>;

// Nodes copied from a node canvas, with the wires among them
// (`connections`) and the wires that fed them from other nodes (`inputs`).
struct Clip {
  std::vector<Node> nodes;
  std::vector<Connection> connections;
  std::vector<Connection> inputs;
  // The path of the graph the nodes were copied from; none for a clip read
  // from JSON. Not part of the JSON form.
  std::optional<std::string> source_graph;
  bool operator==(const Clip&) const = default;
};

// Nodes copied from a function-graph or FX-map canvas, with the text the
// copying command recorded.
struct EmbeddedClipboard {
  struct Function {
    std::string source;
    std::vector<FunctionNode> nodes;
    bool operator==(const Function&) const = default;
  };
  struct Pattern {
    std::string source;
    std::vector<PatternNode> nodes;
    bool operator==(const Pattern&) const = default;
  };
  std::variant<Function, Pattern> payload;
  bool operator==(const EmbeddedClipboard&) const = default;
};

// What lies inside a frame of a canvas, each list in canvas order.
struct FrameContents {
  // Nodes whose position is inside: the graph's nodes on the node canvas,
  // else the canvas's function or pattern nodes.
  std::vector<NodeId> node_ids;
  // Function-body nodes inside on the node canvas of a function graph; on
  // the other canvases the ids of node_ids that fit in 32 bits.
  std::vector<std::uint32_t> function_node_ids;
  std::vector<std::uint64_t> comment_ids;
  // The frame itself and every frame wholly inside it.
  std::vector<std::uint64_t> frame_ids;
  std::vector<std::uint64_t> pin_ids;
  bool operator==(const FrameContents&) const = default;
};

}  // namespace olv
