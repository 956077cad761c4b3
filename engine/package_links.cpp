#include "engine/package_links.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>

#include "engine/graph_references.hpp"
#include "eval/fingerprint.hpp"
#include "formats/sbs/package_references.hpp"
#include "nodes/function/instances.hpp"
#include "nodes/interface.hpp"

namespace olv {

namespace {

bool wire_feeds(const Graph& graph, NodeId node, std::string_view port) {
  return std::ranges::any_of(graph.connections,
                             [&](const Connection& c) { return c.to == node && c.toPort == port; });
}

bool wire_leaves(const Graph& graph, NodeId node, std::string_view port) {
  return std::ranges::any_of(graph.connections,
                             [&](const Connection& c) { return c.from == node && c.fromPort == port; });
}

void append_kept(std::vector<GraphPort>& ports, const std::vector<GraphPort>& old,
                 const auto& still_wired) {
  for (const GraphPort& p : old) {
    const bool listed =
        std::ranges::any_of(ports, [&](const GraphPort& q) { return q.identifier == p.identifier; });
    if (!listed && still_wired(p.identifier)) ports.push_back(p);
  }
}

// Equal values, counting values that only differ by NaN payloads (which
// never equal themselves) as equal, so that a NaN input value does not make
// a record look stale forever.
bool same_value(const Value& a, const Value& b) {
  if (a == b) return true;
  if (a.kind() != b.kind()) return false;
  std::string ta, tb;
  append_value_text(ta, a);
  append_value_text(tb, b);
  return ta == tb;
}

bool same_instance(const GraphInstance& a, const GraphInstance& b) {
  if (a.package != b.package || a.graph != b.graph || a.inputs != b.inputs || a.outputs != b.outputs ||
      a.cached_label != b.cached_label || a.input_values.size() != b.input_values.size())
    return false;
  return std::ranges::equal(a.input_values, b.input_values, [](const auto& x, const auto& y) {
    return x.first == y.first && same_value(x.second, y.second);
  });
}

// The instance a node stands for: its record, or for a bare graph-instance
// node its "graph" text with empty port lists.
std::optional<GraphInstance> current_instance(const Node& node) {
  if (node.instance) return node.instance;
  if (std::string_view(node.def) != std::string_view("graph_instance")) return std::nullopt;
  const auto it = node.params.find("graph");
  if (it == node.params.end() || it->second.as_text() == nullptr) return std::nullopt;
  GraphInstance inst;
  inst.graph = *it->second.as_text();
  return inst;
}

// The package and graph texts a node instances, without copying its record.
struct InstancedGraph {
  std::string_view package;
  std::string_view graph;
};
std::optional<InstancedGraph> instanced_graph(const Node& node) {
  if (node.instance) return InstancedGraph{node.instance->package, node.instance->graph};
  if (std::string_view(node.def) != std::string_view("graph_instance")) return std::nullopt;
  const auto it = node.params.find("graph");
  if (it == node.params.end() || it->second.as_text() == nullptr) return std::nullopt;
  return InstancedGraph{{}, *it->second.as_text()};
}

const PackageDocument* instanced_package(const PackageDocument& document, std::string_view package,
                                         const PackageLinkMap* links) {
  if (package.empty()) return &document;
  if (links == nullptr) return nullptr;
  const auto it = links->find(package);
  return it == links->end() ? nullptr : it->second.get();
}

// Calls `visit(i)` for the index of every node of `nodes` the walks have to
// look at: all of them, or with a memo those it does not know to be plain.
template <class Visit>
void for_each_candidate(InstanceScanMemo* memo, const NodeList& nodes, Visit&& visit) {
  if (memo == nullptr) {
    for (std::size_t i = 0; i < nodes.size(); ++i) visit(i);
    return;
  }
  const std::vector<std::uint32_t> candidates = memo->unplain_nodes(nodes);
  for (const std::uint32_t i : candidates) visit(i);
}

template <class Visit>
void for_each_instance_refresh(const PackageDocument& document, const PackageLinkMap* links, InstanceScanMemo* memo,
                               Visit&& visit) {
  // Packages with many instances are looked up through an index, built on
  // first use.
  std::unordered_map<const PackageDocument*, GraphLookup> lookups;
  auto find_graph = [&](const PackageDocument& package, std::string_view path) -> const Graph* {
    const auto it = lookups.try_emplace(&package, package).first;
    const std::optional<std::size_t> found = it->second.find(path);
    return found ? &package.graphs[*found] : nullptr;
  };
  const CowVector<Graph>& graphs = document.graphs;
  for (std::size_t gi = 0; gi < graphs.size(); ++gi) {
    if (memo != nullptr && memo->plain(graphs, gi)) continue;
    const Graph& graph = graphs[gi];
    for_each_candidate(memo, graph.nodes, [&](std::size_t ni) {
      const Node& node = graph.nodes[ni];
      const std::optional<InstancedGraph> inst = instanced_graph(node);
      if (!inst) return;
      const PackageDocument* source = instanced_package(document, inst->package, links);
      if (source == nullptr) return;
      const Graph* found = find_graph(*source, inst->graph);
      if (found == nullptr || found->function) return;
      std::optional<GraphInstance> fresh = refreshed_instance(graph, node, *found);
      if (fresh && (!node.instance || !same_instance(*fresh, *node.instance))) visit(gi, ni, std::move(*fresh));
    });
  }
}

// Refreshes the function instances of one function graph on a copy; stores
// the copy only when it differs.
bool holds_function_instances(const FunctionGraph& f) {
  return std::ranges::any_of(f.nodes, [](const FunctionNode& n) { return n.instance.has_value(); });
}

bool refresh_function(FunctionGraph& graph, const PackageDocument& document, const PackageLinkMap& links) {
  if (!holds_function_instances(graph)) return false;
  FunctionGraph copy = graph;
  InstanceChain chain;
  std::uint64_t budget = 4096;
  refresh_function_instances(copy, document, links, chain, budget);
  if (copy == graph) return false;
  graph = std::move(copy);
  return true;
}

// Every function graph a node holds: its parameter and base-parameter
// functions, function values among its parameters, and the function values
// of the pattern nodes of pattern-graph parameters (N is Node or const
// Node). `Visit` returns whether it changed the function graph; the walk
// answers whether any visit did.
template <class N, class Visit>
bool for_node_functions(N& node, Visit&& visit) {
  bool changed = false;
  for (auto& [name, f] : node.functions) changed |= visit(f);
  for (auto& [key, f] : node.base.functions) changed |= visit(f);
  for (auto& [name, value] : node.params) {
    const ValueKind kind = value.kind();
    if (kind != ValueKind::Function && kind != ValueKind::PatternGraph) continue;
    if (auto* f = value.as_function()) changed |= visit(*f);
    if (auto* pattern = value.as_pattern_graph())
      for (auto& pn : pattern->nodes)
        for (auto& [pname, pvalue] : pn.parameters)
          if (auto* f = pvalue.as_function()) changed |= visit(*f);
  }
  return changed;
}

}  // namespace

std::optional<GraphInstance> refreshed_instance(const Graph& graph, const Node& node, const Graph& target) {
  std::optional<GraphInstance> old = current_instance(node);
  if (!old) return std::nullopt;
  GraphInstance fresh;
  fresh.package = old->package;
  fresh.graph = old->graph;
  const GraphInterface gi = graph_interface(target);
  fresh.inputs = gi.inputs;
  append_kept(fresh.inputs, old->inputs, [&](std::string_view id) { return wire_feeds(graph, node.id, id); });
  fresh.outputs = gi.outputs;
  append_kept(fresh.outputs, old->outputs, [&](std::string_view id) { return wire_leaves(graph, node.id, id); });
  for (const ExposedParameter& e : target.exposed) {
    const Value* v = target.input_value(e.id);
    fresh.input_values.insert_or_assign(e.id, v != nullptr ? *v : e.default_value);
  }
  fresh.cached_label = target.attributes.label.empty() ? target.name : target.attributes.label;
  return fresh;
}

std::vector<InstanceRefresh> instance_refreshes(const PackageDocument& document) {
  std::vector<InstanceRefresh> out;
  for_each_instance_refresh(document, nullptr, nullptr, [&](std::size_t g, std::size_t n, GraphInstance inst) {
    out.push_back(InstanceRefresh{g, n, std::move(inst)});
  });
  return out;
}

namespace {

bool function_stale(const FunctionGraph& f, const PackageDocument& document, const PackageLinkMap& links) {
  FunctionGraph copy = f;
  return refresh_function(copy, document, links);
}

bool node_functions_stale(const Node& node, const PackageDocument& document, const PackageLinkMap& links) {
  return for_node_functions(node, [&](const FunctionGraph& f) {
    return holds_function_instances(f) && function_stale(f, document, links);
  });
}

bool body_stale(const Graph& graph, const PackageDocument& document, const PackageLinkMap& links) {
  return graph.function && holds_function_instances(*graph.function) &&
         function_stale(*graph.function, document, links);
}

// Whether a function instance anywhere in the graph is stale (the nodes the
// memo knows to be plain are passed over).
bool graph_functions_stale(const Graph& graph, const PackageDocument& document, const PackageLinkMap& links,
                           InstanceScanMemo* memo) {
  if (body_stale(graph, document, links)) return true;
  bool stale = false;
  for_each_candidate(memo, graph.nodes, [&](std::size_t i) {
    if (!stale) stale = node_functions_stale(graph.nodes[i], document, links);
  });
  return stale;
}

}  // namespace

bool instance_data_stale(const PackageDocument& document, const PackageLinkMap& links, InstanceScanMemo* memo) {
  bool stale = false;
  for_each_instance_refresh(document, &links, memo, [&](std::size_t, std::size_t, GraphInstance) { stale = true; });
  if (stale) return true;
  const CowVector<Graph>& graphs = document.graphs;
  for (std::size_t gi = 0; gi < graphs.size(); ++gi) {
    if (memo != nullptr && memo->plain(graphs, gi)) continue;
    if (graph_functions_stale(graphs[gi], document, links, memo)) return true;
  }
  return false;
}

bool refresh_instance_data(PackageDocument& document, const PackageLinkMap& links, InstanceScanMemo* memo) {
  std::vector<InstanceRefresh> changes;
  for_each_instance_refresh(std::as_const(document), &links, memo, [&](std::size_t g, std::size_t n, GraphInstance inst) {
    changes.push_back(InstanceRefresh{g, n, std::move(inst)});
  });
  for (InstanceRefresh& c : changes) document.graphs[c.graph].nodes[c.node].instance = std::move(c.instance);
  bool changed = !changes.empty();

  // Function instances resolve against the package as it stands after the
  // graph-instance records were replaced, the same for every graph of the
  // pass: a snapshot taken before the first graph changes (it shares the
  // graphs). A graph is copied only when one of its function instances is
  // stale.
  std::optional<PackageDocument> snapshot;
  for (std::size_t gi = 0; gi < document.graphs.size(); ++gi) {
    if (memo != nullptr && memo->plain(std::as_const(document).graphs, gi)) continue;
    const PackageDocument& context = snapshot ? *snapshot : document;
    const Graph& current = std::as_const(document).graphs[gi];
    if (!graph_functions_stale(current, context, links, memo)) continue;
    // Only the body and the nodes whose functions are stale are copied.
    Graph graph = current;
    if (body_stale(current, context, links)) refresh_function(*graph.function, context, links);
    for_each_candidate(memo, current.nodes, [&](std::size_t i) {
      if (!node_functions_stale(current.nodes[i], context, links)) return;
      for_node_functions(graph.nodes[i], [&](FunctionGraph& f) { return refresh_function(f, context, links); });
    });
    if (!snapshot) snapshot.emplace(document);
    document.graphs[gi] = std::move(graph);
    changed = true;
  }
  return changed;
}

namespace {

// The package references of the graphs, skipping those the memo knows to be
// plain.
void add_references(const CowVector<Graph>& graphs, InstanceScanMemo* memo, std::deque<std::string>& out) {
  auto instances_of = [&](const FunctionGraph& f) {
    for (const FunctionNode& fn : f.nodes)
      if (fn.instance && !fn.instance->package.empty()) out.push_back(fn.instance->package);
    return false;
  };
  for (std::size_t gi = 0; gi < graphs.size(); ++gi) {
    const Graph& graph = graphs[gi];
    if (memo == nullptr) {
      for (std::string& r : graph_package_references(graph)) out.push_back(std::move(r));
      continue;
    }
    if (graph.function) instances_of(*graph.function);
    for_each_candidate(memo, graph.nodes, [&](std::size_t i) {
      const Node& n = graph.nodes[i];
      if (n.instance && !n.instance->package.empty()) out.push_back(n.instance->package);
      for_node_functions(n, instances_of);
      if (const auto it = n.params.find("sbs_package"); it != n.params.end())
        if (const std::string* t = it->second.as_text(); t && !t->empty()) out.push_back(*t);
    });
  }
}

}  // namespace

bool depends_on_changed(const CowVector<Graph>& graphs, const PackageKeySet& changed, const PackageLinkMap& links,
                        InstanceScanMemo* memo) {
  if (changed.empty()) return false;
  std::set<std::string, std::less<>> visited;
  std::deque<std::string> pending;
  add_references(graphs, memo, pending);
  while (!pending.empty()) {
    std::string key = std::move(pending.front());
    pending.pop_front();
    if (changed.contains(key)) return true;
    if (!visited.insert(key).second) continue;
    const auto it = links.find(key);
    if (it == links.end() || !it->second) continue;
    add_references(it->second->graphs, memo, pending);
  }
  return false;
}

bool shares_graphs(const PackageDocument& copy, const PackageDocument& open) {
  if (copy.graphs.size() != open.graphs.size()) return false;
  for (std::size_t i = 0; i < copy.graphs.size(); ++i)
    if (!copy.graphs.shares(i, open.graphs, i)) return false;
  return true;
}

namespace {

// Element by element, except that what both lists share is equal unseen.
template <class T>
bool same_sharing(const CowVector<T>& a, const CowVector<T>& b) {
  if (a.size() != b.size()) return false;
  constexpr std::size_t chunk = CowVector<T>::kChunkSize;
  constexpr std::size_t per_block = CowVector<T>::kBlockChunks;
  for (std::size_t k = 0; k < a.chunk_count(); ++k) {
    if (k % per_block == 0 && a.shares_block(k / per_block, b)) {
      k += per_block - 1;
      continue;
    }
    if (a.shares_chunk(k, b)) continue;
    const std::size_t end = std::min(a.size(), (k + 1) * chunk);
    for (std::size_t i = k * chunk; i < end; ++i)
      if (!a.shares(i, b, i) && !(a[i] == b[i])) return false;
  }
  return true;
}

// Graph equality, with the nodes and wires both graphs share counted equal
// unseen.
bool same_graph(const Graph& a, const Graph& b) {
  // A field added to Graph must be compared here too.
  static_assert(sizeof(Graph) == 880, "compare the new field of Graph below");
  return same_sharing(a.nodes, b.nodes) && a.name == b.name && a.folder == b.folder && a.function == b.function &&
         a.functionType == b.functionType && same_sharing(a.connections, b.connections) && a.frames == b.frames &&
         a.comments == b.comments && a.pins == b.pins && a.size == b.size && a.format == b.format &&
         a.seed == b.seed && a.pixelRatio == b.pixelRatio && a.pixelRatioMode == b.pixelRatioMode &&
         a.tiling == b.tiling && a.tilingMode == b.tilingMode && a.physicalSize == b.physicalSize &&
         a.exposed == b.exposed && a.inputs == b.inputs && a.presets == b.presets && a.inputImages == b.inputImages &&
         a.inputImagesLinear == b.inputImagesLinear && a.attributes == b.attributes && a.nextId == b.nextId;
}

}  // namespace

bool linked_copy_matches(const PackageDocument& copy, const PackageDocument& open) {
  if (copy.name != open.name || copy.graphs.size() != open.graphs.size() ||
      copy.resources.size() != open.resources.size())
    return false;
  for (std::size_t i = 0; i < copy.graphs.size(); ++i)
    if (!copy.graphs.shares(i, open.graphs, i) && !same_graph(copy.graphs[i], open.graphs[i])) return false;
  for (std::size_t i = 0; i < copy.resources.size(); ++i) {
    const Resource& a = copy.resources[i];
    const Resource& b = open.resources[i];
    if (a.name != b.name || a.folder != b.folder || a.file_name != b.file_name ||
        a.source_reference != b.source_reference || a.type != b.type || a.data.hash != b.data.hash)
      return false;
    if (a.data.bytes != b.data.bytes && !(a.data == b.data)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// InstanceScanMemo

namespace {

bool plain_node(const Node& n) {
  if (n.instance || std::string_view(n.def) == std::string_view("graph_instance")) return false;
  if (!n.functions.empty() || !n.base.functions.empty()) return false;
  for (const auto& [name, value] : n.params) {
    const ValueKind kind = value.kind();
    if (kind == ValueKind::Function || kind == ValueKind::PatternGraph) return false;
    if (name == "sbs_package") return false;
  }
  return true;
}

}  // namespace

bool InstanceScanMemo::plain(const CowVector<Graph>& graphs, std::size_t i) {
  const Graph& g = graphs[i];
  if (g.function && holds_function_instances(*g.function)) return false;
  return unplain_nodes(g.nodes).empty();
}

const std::vector<std::uint32_t>& InstanceScanMemo::unplain_nodes(const NodeList& nodes) {
  if (const auto found = lists_.find(nodes.stamp()); found != lists_.end()) {
    found->second.pass = pass_;
    return found->second.unplain;
  }
  List list;
  list.pass = pass_;
  const std::size_t count = nodes.block_count();
  std::vector<Block*> walk(count);
  for (std::size_t b = 0; b < count; ++b) {
    Block& block = blocks_[nodes.block_stamp(b)];
    if (!block.known) fill_block(block, nodes, b, b < last_walk_.size() ? last_walk_[b] : nullptr);
    block.pass = pass_;
    walk[b] = &block;
  }
  for (std::size_t b = 0; b < count; ++b)
    for (const std::uint16_t offset : walk[b]->unplain)
      list.unplain.push_back(std::uint32_t(b * NodeList::kBlockSize + offset));
  last_walk_ = std::move(walk);
  return lists_.insert_or_assign(nodes.stamp(), std::move(list)).first->second.unplain;
}

void InstanceScanMemo::fill_block(Block& block, const NodeList& nodes, std::size_t b, const Block* base) {
  constexpr std::size_t chunk = NodeList::kChunkSize;
  static_assert(chunk <= 256, "chunk offsets are kept in bytes");
  static_assert(NodeList::kBlockSize <= 65536, "block offsets are kept in 16 bits");
  const std::size_t first = b * NodeList::kBlockChunks;
  const std::size_t end = std::min(nodes.chunk_count(), first + NodeList::kBlockChunks);
  block.chunks.reserve(end - first);
  for (std::size_t k = first; k < end; ++k) {
    const std::uint64_t stamp = nodes.chunk_stamp(k);
    const std::size_t j = k - first;
    // An edit changes few chunks of a block: the others are those of the
    // block at the same place in the list walked last, found without a
    // lookup.
    Chunk* c = base != nullptr && j < base->chunks.size() && base->chunks[j].first == stamp ? base->chunks[j].second
                                                                                          : &chunks_[stamp];
    if (!c->known) {
      const std::size_t stop = std::min(nodes.size(), (k + 1) * chunk);
      for (std::size_t n = k * chunk; n < stop; ++n)
        if (!plain_node(nodes[n])) c->unplain.push_back(std::uint8_t(n - k * chunk));
      c->known = true;
    }
    ++c->users;
    block.chunks.emplace_back(stamp, c);
    for (const std::uint8_t offset : c->unplain) block.unplain.push_back(std::uint16_t(j * chunk + offset));
  }
  block.known = true;
}

bool InstanceScanMemo::linked_stale(const std::shared_ptr<const PackageDocument>& package, const PackageLinkMap& links) {
  auto lookup = [&](const std::string& key) -> std::shared_ptr<const PackageDocument> {
    const auto it = links.find(key);
    return it == links.end() ? nullptr : it->second;
  };
  if (const auto it = linked_.find(package.get()); it != linked_.end()) {
    const LinkedAnswer& a = it->second;
    if (std::ranges::all_of(a.read, [&](const auto& entry) { return lookup(entry.first) == entry.second; }))
      return a.stale;
  }
  // The packages the answer reads: those `package` refers to, and theirs.
  LinkedAnswer answer;
  answer.package = package;
  std::set<std::string, std::less<>> visited;
  std::deque<std::string> pending;
  add_references(package->graphs, this, pending);
  while (!pending.empty()) {
    std::string key = std::move(pending.front());
    pending.pop_front();
    if (!visited.insert(key).second) continue;
    std::shared_ptr<const PackageDocument> found = lookup(key);
    if (found) add_references(found->graphs, this, pending);
    answer.read.emplace_back(std::move(key), std::move(found));
  }
  answer.stale = instance_data_stale(*package, links, this);
  const bool stale = answer.stale;
  linked_.insert_or_assign(package.get(), std::move(answer));
  return stale;
}

void InstanceScanMemo::prune() {
  // Entries no walk of this pass or the one before used go, once the memo
  // has grown by half since it was last pruned (so that pruning costs a
  // constant share of the walks that filled it). A chunk goes with the last
  // block that holds it, so pruning never looks at the chunks that stay.
  const std::uint64_t pass = pass_++;
  const std::size_t size = lists_.size() + blocks_.size() + linked_.size();
  if (size < 256 || size < pruned_size_ + pruned_size_ / 2) return;
  auto unused = [&](const auto& entry) { return entry.second.pass + 1 < pass; };
  std::erase_if(lists_, unused);
  last_walk_.clear();
  for (auto it = blocks_.begin(); it != blocks_.end();) {
    if (!unused(*it)) {
      ++it;
      continue;
    }
    for (const auto& [stamp, c] : it->second.chunks)
      if (--c->users == 0) chunks_.erase(stamp);
    it = blocks_.erase(it);
  }
  std::erase_if(linked_, [](const auto& entry) { return entry.second.package.use_count() == 1; });
  pruned_size_ = lists_.size() + blocks_.size() + linked_.size();
}

}  // namespace olv
