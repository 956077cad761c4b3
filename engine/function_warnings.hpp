#pragma once
// The function graphs of a graph that have problems where they are used,
// each with its place and its messages: what the inspect report lists under
// "functionWarnings" and the package explorer marks on every graph.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"

namespace olv {

struct FunctionWarning {
  FunctionGraphTarget target;
  std::vector<std::string> messages;  // never empty
  bool operator==(const FunctionWarning&) const = default;
};

// Every function graph of `graph`, in this order: its own function body;
// then per node in node order its base-parameter functions (base order), its
// dynamic functions (ascending parameter id), and the function values among
// its parameter values (the values it sets in ascending id order, then the
// defaults of the definition's parameters it does not set), a pattern value
// searched node by node and parameter by parameter. Only graphs with
// messages are listed. Only reads the graph.
std::vector<FunctionWarning> collect_function_warnings(const Graph& graph);

// collect_function_warnings for every graph of a list, kept from one pass
// to the next so that a pass redoes only what changed. A graph whose nodes
// (by their stamp, core/cow_vector.hpp) and own function are those of the
// graph at its place in the last pass is not scanned; in any other graph a
// node holding function graphs is scanned only when it is not one of the
// node objects of the last pass that were in a graph that changed or went,
// so a parameter edit scans at most the edited node. A node's warnings
// depend on the node alone as long as no other node of its graph has its
// id (the first node with an id gives the expected output types of its
// functions): a node whose id repeats is scanned whenever its graph is.
// Per graph the memo holds a copy of its node list, which shares the nodes
// with the list's owner and keeps the nodes it knows in place (a change
// through the owner's list gives the owner a new node), and a copy of the
// graph's own function; never a graph itself, so that no read of a graph
// through a changing access has to copy it.
class FunctionWarningMemo {
 public:
  // Brings the memo to `graphs`: afterwards found(i) is
  // collect_function_warnings(graphs[i]) for every index.
  void update(const CowVector<Graph>& graphs);
  const std::vector<FunctionWarning>& found(std::size_t graph) const { return places_.at(graph).found; }
  // Graphs and nodes scanned so far (tests and the bench read them).
  std::size_t graphs_scanned() const noexcept { return graphs_scanned_; }
  std::size_t nodes_scanned() const noexcept { return nodes_scanned_; }

 private:
  struct Place {
    NodeList nodes;
    std::optional<FunctionGraph> function;
    std::vector<FunctionWarning> found;
    // What each node of `nodes` that holds function graphs, and whose id no
    // other node has, gave; by the node's address.
    std::unordered_map<const Node*, std::vector<FunctionWarning>> known;
  };
  // Fills `out` for a graph that changed, taking what the nodes it shares
  // with the places `gone` gave.
  void scan(const Graph& graph, const std::vector<Place*>& gone, Place& out);
  static bool find_known(const Node& node, const std::vector<Place*>& gone, Place& out);

  std::vector<Place> places_;  // one per graph of the last pass
  std::vector<NodeId> ids_;
  std::size_t graphs_scanned_ = 0;
  std::size_t nodes_scanned_ = 0;
};


}  // namespace olv
