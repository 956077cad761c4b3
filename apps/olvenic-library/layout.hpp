#pragma once
// Where the nodes of a library graph sit on the canvas. Graphs are built in
// data-flow order; laid out in that order they would stand in one long row
// with every wire running behind the nodes between its ends. A user who opens
// a library graph to learn from it or to change it reads it left to right:
// each node one column right of the furthest of its inputs, a node without
// inputs (a constant, the seed, a generator) just left of the first node that
// reads it, and the nodes of a column in the order of what they read, so that
// wires mostly run straight.
#include <cstddef>
#include <span>
#include <vector>

#include "core/function_graph.hpp"
#include "core/graph.hpp"

namespace olv::library {

// One node to place: the nodes it reads (places in the list), its height,
// and whether it stands in the last column (a graph's outputs, read side by
// side).
struct LayoutNode {
  std::vector<std::size_t> inputs;
  float height = 0.0f;
  bool last = false;
};

// The top-left corner of every node: columns `pitch` apart, nodes of a
// column at least `gap` apart, the top-left node at (0, 0). Inputs that
// point at no node, at the node itself or into a cycle are not followed.
std::vector<Float2> layered_positions(std::span<const LayoutNode> nodes, float pitch, float gap);

// The nodes of a compositing graph, or of a function graph, placed so.
void lay_out(Graph& graph);
void lay_out(FunctionGraph& function);

}  // namespace olv::library
