#include "apps/olvenic-library/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace olv::library {

namespace {

// The canvases draw a node 100 points wide: a header, a row per port (at
// least one) and a footer; a compositing node's body holds its thumbnail.
constexpr float kHeader = 18.0f, kFooter = 14.0f, kRow = 18.0f;

float node_height(std::size_t rows, float body) {
  return kHeader + std::max(kRow * static_cast<float>(std::max<std::size_t>(rows, 1)) + 8.0f, body) + kFooter;
}

// Tops for the nodes of one column, each wanting its centre at `want` (NaN:
// anywhere, below the others), in that order and `gap` apart at least. Nodes
// that would overlap move as one block, whose place is the mean of what its
// nodes want (the closest to all of them), so that a crowded column spreads
// both ways from where it is wanted instead of only down.
void pack(std::vector<std::size_t>& column, const std::vector<float>& want, std::span<const LayoutNode> nodes,
          float gap, std::vector<float>& top) {
  std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) {
    const bool na = std::isnan(want[a]), nb = std::isnan(want[b]);
    if (na != nb) return nb;
    return !na && want[a] < want[b];
  });
  struct Block {
    std::size_t first, count;
    float sum;     // of what each node wants as the block's top
    float height;  // from the first node's top to the last one's bottom
    float top() const { return sum / static_cast<float>(count); }
  };
  std::vector<Block> blocks;
  for (std::size_t k = 0; k < column.size(); ++k) {
    const std::size_t i = column[k];
    const float h = nodes[i].height;
    float wanted = std::isnan(want[i]) ? 0.0f : want[i] - h / 2.0f;
    if (std::isnan(want[i]) && !blocks.empty()) wanted = blocks.back().top() + blocks.back().height + gap;
    Block b{k, 1, wanted, h};
    while (!blocks.empty() && blocks.back().top() + blocks.back().height + gap > b.top()) {
      const Block& a = blocks.back();
      const float shift = a.height + gap;
      b = {a.first, a.count + b.count, a.sum + b.sum - shift * static_cast<float>(b.count), shift + b.height};
      blocks.pop_back();
    }
    blocks.push_back(b);
  }
  for (const Block& b : blocks) {
    float y = b.top();
    for (std::size_t k = b.first; k < b.first + b.count; ++k) {
      top[column[k]] = y;
      y += nodes[column[k]].height + gap;
    }
  }
}

}  // namespace

std::vector<Float2> layered_positions(std::span<const LayoutNode> nodes, float pitch, float gap) {
  const std::size_t n = nodes.size();
  // Inputs that are followed: to another node, not closing a cycle (a depth
  // first walk drops the wire back into a node it is still inside). The
  // walk finishes every node after the inputs it follows: in that order
  // each input is placed before the nodes that read it.
  std::vector<std::vector<std::size_t>> inputs(n);
  std::vector<std::size_t> order;
  {
    std::vector<unsigned char> state(n, 0);  // 0 not met, 1 being walked, 2 done
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t root = 0; root < n; ++root) {
      if (state[root] != 0) continue;
      stack.push_back({root, 0});
      state[root] = 1;
      while (!stack.empty()) {
        auto& [i, next] = stack.back();
        if (next == nodes[i].inputs.size()) {
          state[i] = 2;
          order.push_back(i);
          stack.pop_back();
          continue;
        }
        const std::size_t from = nodes[i].inputs[next++];
        if (from >= n || from == i || state[from] == 1) continue;
        if (std::find(inputs[i].begin(), inputs[i].end(), from) == inputs[i].end()) inputs[i].push_back(from);
        if (state[from] == 0) {
          state[from] = 1;
          stack.push_back({from, 0});
        }
      }
    }
  }
  std::vector<std::vector<std::size_t>> readers(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t from : inputs[i]) readers[from].push_back(i);

  // Columns: one right of the furthest input; a node without inputs just
  // left of its first reader.
  std::vector<std::size_t> column(n, 0);
  for (std::size_t i : order)
    for (std::size_t from : inputs[i]) column[i] = std::max(column[i], column[from] + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!inputs[i].empty() || readers[i].empty()) continue;
    std::size_t first = std::numeric_limits<std::size_t>::max();
    for (std::size_t r : readers[i]) first = std::min(first, column[r]);
    column[i] = first - 1;  // a reader is at least one column right
  }
  std::size_t columns = n == 0 ? 0 : *std::max_element(column.begin(), column.end()) + 1;
  if (std::any_of(nodes.begin(), nodes.end(), [](const LayoutNode& l) { return l.last; })) {
    // Past every node that is not a last one.
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!nodes[i].last) end = std::max(end, column[i] + 1);
    for (std::size_t i = 0; i < n; ++i)
      if (nodes[i].last) column[i] = end;
    columns = end + 1;
  }
  std::vector<std::vector<std::size_t>> by_column(columns);
  for (std::size_t i = 0; i < n; ++i) by_column[column[i]].push_back(i);

  // Left to right, each node level with the middle of its inputs; then right
  // to left, each node without inputs level with the middle of its readers.
  std::vector<float> top(n, 0.0f), want(n, std::numeric_limits<float>::quiet_NaN());
  const auto centre = [&](std::size_t i) { return top[i] + nodes[i].height / 2.0f; };
  for (std::vector<std::size_t>& col : by_column) {
    for (std::size_t i : col) {
      // The last column keeps the order the nodes were made in (a graph's
      // outputs in the order they are listed).
      if (inputs[i].empty() || nodes[i].last) continue;
      float sum = 0.0f;
      for (std::size_t from : inputs[i]) sum += centre(from);
      want[i] = sum / static_cast<float>(inputs[i].size());
    }
    pack(col, want, nodes, gap, top);
  }
  for (std::size_t c = columns; c-- > 0;) {
    bool moved = false;
    for (std::size_t i : by_column[c]) {
      want[i] = centre(i);
      if (!inputs[i].empty() || readers[i].empty()) continue;
      float sum = 0.0f;
      for (std::size_t r : readers[i]) sum += centre(r);
      want[i] = sum / static_cast<float>(readers[i].size());
      moved = true;
    }
    if (moved) pack(by_column[c], want, nodes, gap, top);
  }

  const float lowest = n == 0 ? 0.0f : *std::min_element(top.begin(), top.end());
  std::vector<Float2> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = {static_cast<float>(column[i]) * pitch, top[i] - lowest};
  return out;
}

void lay_out(Graph& graph) {
  std::map<NodeId, std::size_t> place;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) place.emplace(graph.nodes[i].id, i);
  std::vector<LayoutNode> nodes(graph.nodes.size());
  std::vector<std::size_t> wired(graph.nodes.size(), 0);
  for (const Connection& c : graph.connections) {
    const auto from = place.find(c.from), to = place.find(c.to);
    if (from == place.end() || to == place.end()) continue;
    nodes[to->second].inputs.push_back(from->second);
    ++wired[to->second];
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].height = node_height(wired[i], 100.0f);
    nodes[i].last = graph.nodes[i].def == "output";
  }
  const std::vector<Float2> at = layered_positions(nodes, 160.0f, 28.0f);
  for (std::size_t i = 0; i < at.size(); ++i) graph.nodes[i].pos = at[i];
}

void lay_out(FunctionGraph& function) {
  std::map<std::uint32_t, std::size_t> place;
  for (std::size_t i = 0; i < function.nodes.size(); ++i) place.emplace(function.nodes[i].id, i);
  std::vector<LayoutNode> nodes(function.nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const FunctionNode& f = function.nodes[i];
    for (const std::optional<std::uint32_t>& in : f.inputs)
      if (in)
        if (const auto from = place.find(*in); from != place.end()) nodes[i].inputs.push_back(from->second);
    nodes[i].height = node_height(f.inputs.size(), 26.0f);
  }
  const std::vector<Float2> at = layered_positions(nodes, 150.0f, 20.0f);
  for (std::size_t i = 0; i < at.size(); ++i) function.nodes[i].pos = at[i];
}

}  // namespace olv::library
