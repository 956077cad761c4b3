#pragma once
// What an open document keeps about the graphs it instantiates, and how the
// session tells which documents depend on which packages.
//
// Graph-instance nodes carry a record of the instanced graph (its ports, its
// label and its current input values); function instance nodes carry a
// resolved copy of the called function. Both go stale when the instanced
// package changes, and are re-derived after every recorded edit.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"
#include "core/package.hpp"

namespace olv {

using PackageLinkMap = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;
using PackageKeySet = std::set<std::string, std::less<>>;

// A graph-instance node whose record would change, with the record it should
// hold now.
struct InstanceRefresh {
  std::size_t graph = 0;
  std::size_t node = 0;
  GraphInstance instance;
};

// The instance record node `node` of `graph` should hold when it instances
// `target`: the target's interface ports, then the old ports that a wire of
// `graph` still uses on the node (in their old order), the target's label
// (or name) and its current input values. None when the node instances no
// graph (no record and no "graph" text parameter).
std::optional<GraphInstance> refreshed_instance(const Graph& graph, const Node& node, const Graph& target);

// The graph-instance nodes of `document` that instance a material graph of
// the same package and whose record differs from what it should be now, in
// graph and node order.
std::vector<InstanceRefresh> instance_refreshes(const PackageDocument& document);

// What the walks below remember between calls, so that an edit costs what it
// changed rather than the size of every document:
// - which nodes of a node list, known block by block and chunk by chunk,
//   are not plain: a plain node has no instance record, no graph-instance
//   definition, no "sbs_package" text, no function graph of any kind. They
//   are known by their stamps (core/cow_vector.hpp), so remembering takes
//   nothing from the documents.
//   A graph whose function body holds no function instance and whose nodes
//   are all plain has no instance data, is never stale and refers to no
//   package; the walks skip it, and in other graphs they look only at the
//   nodes that are not plain.
// - for linked packages, whether instance_data_stale found one stale, with
//   the packages of the links it read (the packages it refers to, and theirs
//   in turn): while the links still hold those very packages, the answer
//   stands. These entries hold their packages; prune() drops the entries
//   nothing else holds any more, and stamps no recent walk met.
// Not for use from two threads at once.
class InstanceScanMemo {
 public:
  InstanceScanMemo() = default;
  // It keeps pointers into itself.
  InstanceScanMemo(const InstanceScanMemo&) = delete;
  InstanceScanMemo& operator=(const InstanceScanMemo&) = delete;

  // Whether graph `i` of `graphs` holds nothing the walks look at.
  bool plain(const CowVector<Graph>& graphs, std::size_t i);
  // The indices of the nodes of `nodes` that are not plain, ascending; the
  // walks look at those nodes only. Valid until the next call.
  const std::vector<std::uint32_t>& unplain_nodes(const NodeList& nodes);
  // instance_data_stale for a linked package, remembered.
  bool linked_stale(const std::shared_ptr<const PackageDocument>& package, const PackageLinkMap& links);
  // Ends a pass of walks (one refresh of the links); now and then drops what
  // recent passes did not use.
  void prune();

 private:
  struct LinkedAnswer {
    std::shared_ptr<const PackageDocument> package;
    std::vector<std::pair<std::string, std::shared_ptr<const PackageDocument>>> read;
    bool stale = false;
  };
  // `pass` is the last pass that met the stamp; 0 for a new entry.
  struct List {
    std::vector<std::uint32_t> unplain;
    std::uint64_t pass = 0;
  };
  // The offsets within the chunk of the nodes that are not plain; `users`
  // counts the blocks of blocks_ that hold the chunk.
  struct Chunk {
    std::vector<std::uint8_t> unplain;
    bool known = false;
    std::uint32_t users = 0;
  };
  // A block's chunks by position, with their stamps, and the offsets within
  // the block of the nodes that are not plain.
  struct Block {
    std::vector<std::pair<std::uint64_t, Chunk*>> chunks;
    std::vector<std::uint16_t> unplain;
    bool known = false;
    std::uint64_t pass = 0;
  };
  void fill_block(Block& block, const NodeList& nodes, std::size_t b, const Block* base);
  // Node lists, node blocks and node chunks by stamp. A new list looks up
  // only its blocks; a new block only the chunks that differ from the block
  // at its place in the list walked last, so an edit of a large list costs
  // what one block holds rather than the list.
  std::unordered_map<std::uint64_t, List> lists_;
  std::unordered_map<std::uint64_t, Block> blocks_;
  std::unordered_map<std::uint64_t, Chunk> chunks_;
  // The blocks of the list walked last, by position (the entries of blocks_
  // stay put until prune() drops some, which empties this).
  std::vector<Block*> last_walk_;
  std::unordered_map<const PackageDocument*, LinkedAnswer> linked_;
  std::uint64_t pass_ = 1;
  std::size_t pruned_size_ = 0;
};

// Re-derives, from the packages of `links`, the instance records of every
// graph-instance node of `document` (same-package instances included) and
// the resolved functions of the function instances in its graphs' function
// bodies and node functions. Changes only what differs (graphs no one
// changes stay shared) and answers whether anything changed.
// With a memo, graphs it knows to be plain are skipped.
bool refresh_instance_data(PackageDocument& document, const PackageLinkMap& links,
                           InstanceScanMemo* memo = nullptr);
// Whether refresh_instance_data would change anything (nothing is copied).
bool instance_data_stale(const PackageDocument& document, const PackageLinkMap& links,
                         InstanceScanMemo* memo = nullptr);

// Whether any graph refers, directly or through the packages of `links`
// (each key visited once), to a key of `changed`.
bool depends_on_changed(const CowVector<Graph>& graphs, const PackageKeySet& changed, const PackageLinkMap& links,
                        InstanceScanMemo* memo = nullptr);

// Whether `copy`, a linked copy of an open package, still equals `open`:
// the same name, the same graphs and the same resources (dependency maps are
// not compared).
// Nodes and wires both sides share are equal without being compared.
bool linked_copy_matches(const PackageDocument& copy, const PackageDocument& open);
// Whether every graph of `copy` is the very graph of `open` (same count,
// shared storage).
bool shares_graphs(const PackageDocument& copy, const PackageDocument& open);

}  // namespace olv
