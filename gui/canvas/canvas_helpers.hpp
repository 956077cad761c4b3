#pragma once
// Small pieces the graph panel's three canvases and the shell share: which
// editor the graph panel shows, and the frame lists the FX-map and function
// canvases hand over after drawing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/geometry.hpp"

namespace olv::gui {

struct AppShell;

enum class EditorKind : std::uint8_t { NodeGraph = 0, FunctionGraph = 1, FxMap = 2 };

// The function editor while its target still resolves to a function graph;
// else the FX-map editor while it edits an "fx_map" node of the active graph
// (same package, same graph index); else, for an active graph with a
// function body, the function graph; else the node graph (also when there
// is no graph at all).
EditorKind active_editor(const AppShell& app);

// What a sub-graph canvas (FX-map or function) drew in its last frame.
struct SubgraphCanvasCache {
  struct NodeRect {
    std::uint64_t node = 0;
    vrell::tk::Rect rect;
  };
  struct PortAnchor {
    std::string port;
    std::string label;
    std::uint64_t node = 0;
    vrell::tk::Vec2 pos;
    bool output = false;
  };
  struct WireCurve {
    std::string port;  // the destination's port
    std::array<vrell::tk::Vec2, 4> points;
  };

  vrell::tk::Rect canvas_rect;
  std::vector<NodeRect> nodes;
  std::vector<PortAnchor> ports;
  std::vector<WireCurve> wires;

  // The canvas rectangle set, each list replaced by the new one (taken over,
  // the old one and its texts released).
  static void store(std::vector<NodeRect> nodes, std::vector<PortAnchor> ports, std::vector<WireCurve> wires,
                    SubgraphCanvasCache& cache, vrell::tk::Rect canvas_rect);
};

}  // namespace olv::gui
