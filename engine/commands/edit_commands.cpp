#include "engine/commands/edit_commands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/numeric.hpp"
#include "engine/canvas.hpp"
#include "engine/canvas_records.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {
using command_helpers::active_graph_or_null;

constexpr std::string_view kCopy = "edit.copy";
constexpr std::string_view kPaste = "edit.paste";
constexpr std::string_view kDuplicate = "edit.duplicate";
constexpr std::string_view kDelete = "edit.delete";
constexpr std::string_view kDeleteRelink = "edit.deleteRelink";

// Without an offset, pasted and duplicated nodes land this far to the right
// and below the originals.
constexpr float kPasteShift = 40.0f;

using command_helpers::object;

Json id_list(const std::vector<NodeId>& ids) {
  JsonArray out;
  out.reserve(ids.size());
  for (NodeId id : ids) out.emplace_back(id);
  return Json(std::move(out));
}

using command_helpers::no_graph;


// An annotation is deleted instead of nodes while one is selected, unless
// the arguments name nodes with "ids" (whatever its value).
bool deletes_annotation(const Session& session, const EditNodesArgs& args) {
  return session.package.selected_annotation.has_value() && args.ids == nullptr;
}

void forget_nodes(std::vector<NodeId>& selection, const std::vector<NodeId>& ids) {
  const std::unordered_set<NodeId> gone(ids.begin(), ids.end());
  std::erase_if(selection, [&](NodeId id) { return gone.contains(id); });
}

// A node of a group of nodes that edges join into cycles (a strongly
// connected component of two or more nodes), and its place in an order that
// most edges follow (reverse depth-first finishing order), from which an
// order of the live edges is grown.
struct CyclePlace {
  std::size_t group = 0;
  std::size_t rank = 0;
};

// The nodes of the edges' cycle groups. A wire between nodes of different
// groups, or of none, cannot lie on a cycle of these edges.
std::unordered_map<NodeId, CyclePlace> cycle_groups(const std::vector<std::pair<NodeId, NodeId>>& edges) {
  std::unordered_map<NodeId, std::size_t> index;
  std::vector<NodeId> ids;
  for (const auto& [a, b] : edges)
    for (NodeId n : {a, b})
      if (index.try_emplace(n, ids.size()).second) ids.push_back(n);
  const std::size_t n = ids.size();
  std::vector<std::size_t> first(n + 1, 0), next(edges.size());
  for (const auto& [a, b] : edges) ++first[index[a] + 1];
  for (std::size_t k = 0; k < n; ++k) first[k + 1] += first[k];
  {
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (const auto& [a, b] : edges) next[fill[index[a]]++] = index[b];
  }

  // Tarjan's algorithm without recursion.
  constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> order(n, kUnseen), low(n, 0), group(n, kUnseen);
  std::vector<std::size_t> stack;
  std::vector<bool> on_stack(n, false);
  std::vector<std::pair<std::size_t, std::size_t>> walk;  // (node, next edge)
  std::size_t counter = 0, groups = 0, finished = 0;
  std::vector<std::size_t> rank(n, 0);
  auto enter = [&](std::size_t v) {
    order[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = true;
    walk.emplace_back(v, first[v]);
  };
  std::unordered_map<NodeId, CyclePlace> out;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != kUnseen) continue;
    enter(root);
    while (!walk.empty()) {
      const std::size_t v = walk.back().first;
      if (walk.back().second < first[v + 1]) {
        const std::size_t w = next[walk.back().second++];
        if (order[w] == kUnseen) enter(w);
        else if (on_stack[w]) low[v] = std::min(low[v], order[w]);
        continue;
      }
      walk.pop_back();
      rank[v] = n - ++finished;
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[v]);
      if (low[v] != order[v]) continue;
      std::size_t size = 0;
      const std::size_t top = stack.size();
      std::size_t w;
      do {
        w = stack[top - 1 - size++];
        on_stack[w] = false;
        group[w] = groups;
      } while (w != v);
      if (size > 1)
        for (std::size_t k = top - size; k < top; ++k) out.emplace(ids[stack[k]], CyclePlace{groups, rank[stack[k]]});
      stack.resize(top - size);
      ++groups;
    }
  }
  return out;
}

// A topological order of nodes kept while edges come and go, which tells
// whether a new edge would close a cycle without searching the whole graph
// (Pearce and Kelly): an edge that runs forward in the order cannot; for one
// that runs backward only the nodes between its ends are searched, and the
// order is repaired when no cycle is found. Removing edges keeps an order
// valid.
class DynamicOrder {
 public:
  // Nodes 0 .. n-1 at their distinct starting places `ord`.
  explicit DynamicOrder(std::vector<std::size_t> ord)
      : ord_(std::move(ord)), out_(ord_.size()), in_(ord_.size()), mark_(ord_.size(), 0) {}

  // Adds x -> y unless it would close a cycle; the edge's number, or none.
  std::optional<std::size_t> add(std::size_t x, std::size_t y) {
    if (ord_[y] < ord_[x] && !reorder(x, y)) return std::nullopt;
    const std::size_t e = edges_.size();
    edges_.push_back({x, y, true});
    out_[x].push_back(e);
    in_[y].push_back(e);
    return e;
  }
  void remove(std::size_t e) { edges_[e].live = false; }

 private:
  struct Edge {
    std::size_t from, to;
    bool live;
  };

  // Makes room for x -> y where y comes before x: false when y reaches x.
  bool reorder(std::size_t x, std::size_t y) {
    const std::size_t lb = ord_[y], ub = ord_[x];
    forward_.clear();
    backward_.clear();
    bool cycle = false;
    // Forward from y through the nodes up to x in the order.
    stack_.assign(1, y);
    mark_[y] = 1;
    while (!stack_.empty() && !cycle) {
      const std::size_t n = stack_.back();
      stack_.pop_back();
      forward_.push_back(n);
      for (std::size_t e : out_[n]) {
        if (!edges_[e].live) continue;
        const std::size_t w = edges_[e].to;
        if (w == x) {
          cycle = true;
          break;
        }
        if (mark_[w] == 0 && ord_[w] < ub) {
          mark_[w] = 1;
          stack_.push_back(w);
        }
      }
    }
    for (std::size_t n : stack_) forward_.push_back(n);
    if (!cycle) {
      // Backward from x through the nodes down to y in the order.
      stack_.assign(1, x);
      mark_[x] = 2;
      while (!stack_.empty()) {
        const std::size_t n = stack_.back();
        stack_.pop_back();
        backward_.push_back(n);
        for (std::size_t e : in_[n]) {
          if (!edges_[e].live) continue;
          const std::size_t w = edges_[e].from;
          if (mark_[w] == 0 && ord_[w] > lb) {
            mark_[w] = 2;
            stack_.push_back(w);
          }
        }
      }
      // The backward set takes the first of the positions both sets held,
      // each set keeping its own order.
      auto by_ord = [&](std::size_t a, std::size_t b) { return ord_[a] < ord_[b]; };
      std::sort(forward_.begin(), forward_.end(), by_ord);
      std::sort(backward_.begin(), backward_.end(), by_ord);
      slots_.clear();
      for (std::size_t n : backward_) slots_.push_back(ord_[n]);
      for (std::size_t n : forward_) slots_.push_back(ord_[n]);
      std::sort(slots_.begin(), slots_.end());
      std::size_t k = 0;
      for (std::size_t n : backward_) ord_[n] = slots_[k++];
      for (std::size_t n : forward_) ord_[n] = slots_[k++];
    }
    for (std::size_t n : forward_) mark_[n] = 0;
    for (std::size_t n : backward_) mark_[n] = 0;
    return !cycle;
  }

  std::vector<std::size_t> ord_;
  std::vector<Edge> edges_;
  std::vector<std::vector<std::size_t>> out_, in_;
  std::vector<char> mark_;
  std::vector<std::size_t> stack_, forward_, backward_, slots_;
};

// The wires a paste adds, all ending at new nodes. A wire into an input that
// already has one replaces it (the new one goes last, as Graph::connect
// does), so the graph's own wires, which never end at a new node, are never
// touched until the live wires are appended at the end. A wire is refused
// when it would close a cycle; only wires within one cycle group can, and
// only those are tracked in the order that tells.
class NewWires {
 public:
  explicit NewWires(const std::unordered_map<NodeId, CyclePlace>& groups) : order_(starting_order(groups)) {
    place_.reserve(groups.size());
    for (const auto& [id, at] : groups) place_.emplace(id, Place{place_.size(), at.group});
  }

  void connect(NodeId from, std::string_view from_port, NodeId to, std::string_view to_port) {
    if (from == to) return;
    std::optional<std::size_t> edge;
    auto a = place_.find(from);
    auto b = place_.find(to);
    if (a != place_.end() && b != place_.end() && a->second.group == b->second.group) {
      edge = order_.add(a->second.index, b->second.index);
      if (!edge) return;
    }
    auto [it, fresh] = by_input_.try_emplace(std::pair<NodeId, std::string>(to, to_port), wires_.size());
    if (!fresh) {
      Wire& old = wires_[it->second];
      old.live = false;
      if (old.edge) order_.remove(*old.edge);
      it->second = wires_.size();
    }
    wires_.push_back({Connection{from, std::string(from_port), to, std::string(to_port)}, edge, true});
  }

  void append_to(ConnectionList& connections) {
    for (Wire& w : wires_)
      if (w.live) connections.push_back(std::move(w.wire));
  }

 private:
  struct Place {
    std::size_t index, group;
  };
  // The ranks of the nodes, numbered in the map's order as place_ numbers them.
  static std::vector<std::size_t> starting_order(const std::unordered_map<NodeId, CyclePlace>& groups) {
    std::vector<std::size_t> ord;
    ord.reserve(groups.size());
    for (const auto& [id, at] : groups) ord.push_back(at.rank);
    return ord;
  }
  struct Wire {
    Connection wire;
    std::optional<std::size_t> edge;
    bool live;
  };
  std::unordered_map<NodeId, Place> place_;
  DynamicOrder order_;
  std::vector<Wire> wires_;
  std::map<std::pair<NodeId, std::string>, std::size_t, std::less<>> by_input_;
};

// Deleting nodes one after the other, each time joining the wire into a
// node's first input to every input the node fed (Graph::connect semantics:
// the new wire replaces what ends at that input, goes last, and is refused
// when an end is missing or it would close a cycle). The wires are indexed
// once, so a long list of nodes costs no pass over the whole graph per node.
// Joining around a node never closes a cycle in a graph that has none, so
// cycles are searched for only when the graph already holds one.
class RelinkingDeletion {
 public:
  RelinkingDeletion(const PackageDocument& package, Graph& graph) : package_(package), graph_(graph) {
    nodes_.reserve(graph.nodes.size());
    for (const Node& n : graph.nodes) nodes_.emplace(n.id, &n);
    wires_.reserve(graph.connections.size());
    std::vector<std::pair<NodeId, NodeId>> edges;
    for (const Connection& c : graph.connections) {
      add(c);
      if (c.from == c.to) checked_ = true;
      else edges.emplace_back(c.from, c.to);
    }
    if (!checked_) checked_ = !cycle_groups(edges).empty();
  }

  void remove(NodeId id) {
    std::optional<std::size_t> source;
    if (auto port = first_input(id)) {
      for (std::size_t k : in_[id])
        if (live_[k] && wires_[k].toPort == *port) {
          source = k;
          break;
        }
    }
    std::vector<std::size_t> targets;
    for (std::size_t k : out_[id])
      if (live_[k]) targets.push_back(k);
    for (std::size_t k : in_[id]) live_[k] = false;
    for (std::size_t k : out_[id]) live_[k] = false;
    if (nodes_.erase(id) > 0) removed_.insert(id);
    if (!source) return;
    const NodeId from = wires_[*source].from;
    const std::string from_port = wires_[*source].fromPort;
    for (std::size_t k : targets) connect(from, from_port, wires_[k].to, std::string(wires_[k].toPort));
  }

  // Writes the remaining nodes and wires back, in their order.
  void finish() {
    erase_if(graph_.nodes, [&](const Node& n) { return removed_.contains(n.id); });
    std::vector<Connection> kept;
    for (std::size_t k = 0; k < wires_.size(); ++k)
      if (live_[k]) kept.push_back(std::move(wires_[k]));
    graph_.connections = ConnectionList(std::move(kept));
  }

 private:
  void add(Connection c) {
    const std::size_t k = wires_.size();
    in_[c.to].push_back(k);
    out_[c.from].push_back(k);
    wires_.push_back(std::move(c));
    live_.push_back(true);
  }

  std::optional<std::string> first_input(NodeId id) const {
    auto node = nodes_.find(id);
    if (node == nodes_.end()) return std::nullopt;
    std::vector<const Connection*> wires_in;
    if (auto in = in_.find(id); in != in_.end())
      for (std::size_t k : in->second)
        if (live_[k]) wires_in.push_back(&wires_[k]);
    NodePorts ports = node_ports(package_, *node->second, wires_in);
    if (ports.inputs.empty()) return std::nullopt;
    return std::move(ports.inputs.front().id);
  }

  void connect(NodeId from, const std::string& from_port, NodeId to, const std::string& to_port) {
    if (!nodes_.contains(from) || !nodes_.contains(to) || from == to) return;
    if (checked_ && reaches(to, from)) return;
    for (std::size_t k : in_[to])
      if (live_[k] && wires_[k].toPort == to_port) live_[k] = false;
    add(Connection{from, from_port, to, to_port});
  }

  // Whether `target` is downstream of `start` along the live wires.
  bool reaches(NodeId start, NodeId target) const {
    std::vector<NodeId> stack{start};
    std::unordered_set<NodeId> seen{start};
    while (!stack.empty()) {
      const NodeId n = stack.back();
      stack.pop_back();
      if (n == target) return true;
      auto out = out_.find(n);
      if (out == out_.end()) continue;
      for (std::size_t k : out->second)
        if (live_[k] && seen.insert(wires_[k].to).second) stack.push_back(wires_[k].to);
    }
    return false;
  }

  const PackageDocument& package_;
  Graph& graph_;
  std::unordered_map<NodeId, const Node*> nodes_;
  std::unordered_set<NodeId> removed_;
  std::vector<Connection> wires_;
  std::vector<bool> live_;
  std::unordered_map<NodeId, std::vector<std::size_t>> in_, out_;
  bool checked_ = false;
};

std::expected<Json, EngineError> delete_nodes(Session& session, const Json& args) {
  auto ids = target_node_ids(session, kDelete, args);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return EditTransaction::run(session, "Delete", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
    if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
    p.document.graphs[p.active_graph].remove_nodes(*ids);
    forget_nodes(p.selection, *ids);
    if (p.view_2d.node && std::ranges::find(*ids, *p.view_2d.node) != ids->end()) p.view_2d.node.reset();
    return object({{"deleted", ids->size()}});
  });
}

std::expected<Json, EngineError> delete_relinking(Session& session, const Json& args) {
  auto ids = target_node_ids(session, kDeleteRelink, args);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return EditTransaction::run(
      session, "Delete and relink", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
        if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
        Graph& g = p.document.graphs[p.active_graph];
        RelinkingDeletion deletion(p.document, g);
        for (NodeId id : *ids) deletion.remove(id);
        deletion.finish();
        forget_nodes(p.selection, *ids);
        return object({{"deleted", ids->size()}});
      });
}

template <class Args>
std::expected<Json, EngineError> paste(Session& session, Args& args, bool without_links) {
  Clip clip;
  if (args.clip) {
    clip = std::move(*args.clip);
  } else if (session.package.graph_clipboard) {
    clip = *session.package.graph_clipboard;
  } else {
    return std::unexpected(EngineError(command_error(kPaste, "the clipboard is empty")));
  }
  if (clip.nodes.size() > kMaxPasteNodes) return std::unexpected(EngineError(command_error(kPaste, "too many nodes")));
  const std::optional<Float2> at = args.at;
  bool relink = false;
  if (!without_links) {
    const Graph* g = active_graph_or_null(session.package);
    if (g == nullptr) return std::unexpected(no_graph(session.package.active_graph));
    // Outside wires mean something only in the graph they came from.
    relink = clip.source_graph && *clip.source_graph == g->path();
  }
  const bool snap = args.snapToGrid;
  return EditTransaction::run(session, "Paste", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
    auto ids = insert_clip(p, clip, at, relink ? std::span<const Connection>(clip.inputs) : std::span<const Connection>(),
                           snap);
    if (!ids) return std::unexpected(std::move(ids.error()));
    p.selection = *ids;
    return object({{"ids", id_list(*ids)}});
  });
}

std::expected<Json, EngineError> duplicate(Session& session, const Json& args, bool without_links, bool snap) {
  auto ids = target_node_ids(session, kDuplicate, args);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto clip = build_clip(session, *ids);
  if (!clip) return std::unexpected(std::move(clip.error()));
  return EditTransaction::run(session, "Duplicate", std::nullopt,
                              [&](PackageState& p) -> std::expected<Json, EngineError> {
                                auto made = insert_clip(p, *clip, std::nullopt,
                                                        without_links ? std::span<const Connection>()
                                                                      : std::span<const Connection>(clip->inputs),
                                                        snap);
                                if (!made) return std::unexpected(std::move(made.error()));
                                p.selection = *made;
                                return object({{"ids", id_list(*made)}});
                              });
}

}  // namespace

std::expected<Clip, EngineError> build_clip(const Session& session, std::span<const NodeId> ids) {
  const Graph* g = active_graph_or_null(session.package);
  if (g == nullptr) return std::unexpected(no_graph(session.package.active_graph));
  const std::unordered_set<NodeId> wanted(ids.begin(), ids.end());
  Clip clip;
  for (const Node& n : g->nodes)
    if (wanted.contains(n.id)) clip.nodes.push_back(n);
  for (const Connection& c : g->connections) {
    if (!wanted.contains(c.to)) continue;
    (wanted.contains(c.from) ? clip.connections : clip.inputs).push_back(c);
  }
  clip.source_graph = g->path();
  return clip;
}

namespace {

std::optional<Float2> position_value(const Json* at) {
  if (at == nullptr || !at->is_array() || at->if_array()->size() < 2) return std::nullopt;
  const JsonArray& a = *at->if_array();
  const auto x = a[0].as_f64();
  const auto y = a[1].as_f64();
  if (!x || !y) return std::nullopt;
  const Float2 p{narrow_to_f32(*x), narrow_to_f32(*y)};
  if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::nullopt;
  return p;
}

}  // namespace

ArgStatus PositionArg::take(const Json* value, std::optional<Float2>& out) {
  out = position_value(value);
  return {};
}

ArgStatus ClipArg::take(const Json* value, std::optional<Clip>& out) {
  out.reset();
  if (value == nullptr) return {};
  auto read = read_json_value<Clip>(*value);
  if (!read) return std::unexpected("bad clip: " + read.error());
  out = std::move(*read);
  return {};
}

std::optional<Float2> position_argument(const Json& args) {
  auto read = read_arguments<PositionArgs>(args);
  return read ? read->at : std::nullopt;
}

// No record: the key is the caller's, known only when it runs.
std::optional<std::string> text_argument(const Json& args, std::string_view key) {
  const Json* v = args.get(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return *v->if_string();
}

std::expected<std::vector<NodeId>, EngineError> insert_clip(PackageState& package, const Clip& clip,
                                                            std::optional<Float2> at,
                                                            std::span<const Connection> relink, bool snap) {
  if (package.active_graph >= package.document.graphs.size()) return std::unexpected(no_graph(package.active_graph));
  if (clip.nodes.empty()) return std::vector<NodeId>{};
  Graph& g = package.document.graphs[package.active_graph];

  constexpr float kFar = std::numeric_limits<float>::max();
  Float2 corner{kFar, kFar};
  for (const Node& n : clip.nodes)
    for (int k = 0; k < 2; ++k)
      if (!std::isnan(n.pos[k])) corner[k] = std::min(corner[k], n.pos[k]);
  Float2 offset{kPasteShift, kPasteShift};
  if (at && corner[0] < kFar) offset = Float2{(*at)[0] - corner[0], (*at)[1] - corner[1]};

  std::map<NodeId, NodeId> renamed;  // old id -> new id
  g.nodes.reserve(g.nodes.size() + clip.nodes.size());
  for (const Node& source : clip.nodes) {
    auto id = g.add_node(std::string(), Float2{});
    if (!id) return std::unexpected(EngineError(id.error()));
    Node& copy = g.nodes.back();
    copy = source;
    copy.id = *id;
    // A clip's base parameters on a node that keeps none would cook only
    // until the next save.
    if (!copy.keeps_base_parameters()) copy.base = BaseParameters{};
    for (int k = 0; k < 2; ++k) copy.pos[k] = place_canvas_coordinate(source.pos[k] + offset[k], snap);
    renamed.insert_or_assign(source.id, *id);
  }
  auto new_id = [&](NodeId old) -> std::optional<NodeId> {
    auto it = renamed.find(old);
    return it == renamed.end() ? std::nullopt : std::optional<NodeId>(it->second);
  };

  std::unordered_set<NodeId> present;
  present.reserve(g.nodes.size());
  for (const Node& n : g.nodes) present.insert(n.id);
  std::unordered_set<NodeId> fresh;
  for (const auto& [old, id] : renamed) fresh.insert(id);

  // The wires to add, as the pairs of nodes they join. Only wires from new
  // nodes can close a cycle, and only when those wires hold one (a clip read
  // from JSON may): then the wires inside each cycle group are checked one by
  // one as they are added.
  struct Planned {
    NodeId from, to;
    const Connection* wire;
  };
  std::vector<Planned> planned;
  planned.reserve(clip.connections.size() + relink.size());
  for (const Connection& c : clip.connections) {
    auto from = new_id(c.from);
    auto to = new_id(c.to);
    if (from && to) planned.push_back({*from, *to, &c});
  }
  for (const Connection& c : relink) {
    auto to = new_id(c.to);
    if (to && present.contains(c.from)) planned.push_back({c.from, *to, &c});
  }
  std::vector<std::pair<NodeId, NodeId>> among_new;
  for (const Planned& w : planned)
    if (w.from != w.to && fresh.contains(w.from)) among_new.emplace_back(w.from, w.to);

  NewWires wires(cycle_groups(among_new));
  for (const Planned& w : planned) wires.connect(w.from, w.wire->fromPort, w.to, w.wire->toPort);
  wires.append_to(g.connections);

  std::vector<NodeId> out;
  out.reserve(renamed.size());
  for (const auto& [old, id] : renamed) out.push_back(id);
  return out;
}

std::expected<Json, EngineError> delete_selected_annotation(Session& session) {
  if (!session.package.selected_annotation) return object({{"deleted", 0}});
  const AnnotationRef selected = *session.package.selected_annotation;
  const CanvasTarget canvas = session.package.annotation_canvas;
  auto annotations = session.canvas_annotations(canvas);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  auto same = [&](const auto& a) { return a.id == selected.id; };
  switch (selected.kind) {
    case AnnotationRef::Kind::Frame: std::erase_if(annotations->frames, same); break;
    case AnnotationRef::Kind::Comment: std::erase_if(annotations->comments, same); break;
    case AnnotationRef::Kind::Pin: std::erase_if(annotations->pins, same); break;
  }
  return EditTransaction::run(session, "Delete annotation", std::nullopt,
                              [&](PackageState& p) -> std::expected<Json, EngineError> {
                                auto stored = session.store_canvas_annotations(canvas, std::move(*annotations));
                                if (!stored) return std::unexpected(std::move(stored.error()));
                                p.selected_annotation.reset();
                                return object({{"deleted", 1}});
                              });
}

std::expected<Json, EngineError> handle_edit_copy(Session& session, const Json& args) {
  auto ids = target_node_ids(session, kCopy, args);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto clip = build_clip(session, *ids);
  if (!clip) return std::unexpected(std::move(clip.error()));
  Json form;
  try {
    form = to_json(*clip);
  } catch (const std::bad_alloc&) {
    form = Json();
  }
  session.package.graph_clipboard = std::move(*clip);
  return object({{"clip", std::move(form)}, {"copied", ids->size()}});
}

std::expected<Json, EngineError> handle_edit_cut(Session& session, const Json& args) {
  // edit.copy and edit.delete read the arguments.
  auto copied = handle_edit_copy(session, args);
  if (!copied) return copied;
  auto deleted = handle_edit_delete(session, args);
  if (!deleted) return deleted;
  return copied;
}

std::expected<Json, EngineError> handle_edit_paste(Session& session, const Json& json) {
  auto args = read_arguments<EditPasteArgs>(kPaste, json);
  if (!args) return std::unexpected(std::move(args.error()));
  return paste(session, *args, args->withoutLinks);
}

std::expected<Json, EngineError> handle_edit_paste_without_links(Session& session, const Json& json) {
  auto args = read_arguments<EditPasteWithoutLinksArgs>(kPaste, json);
  if (!args) return std::unexpected(std::move(args.error()));
  return paste(session, *args, true);
}

std::expected<Json, EngineError> handle_edit_duplicate(Session& session, const Json& json) {
  auto args = read_arguments<EditDuplicateArgs>(kDuplicate, json);
  if (!args) return std::unexpected(std::move(args.error()));
  return duplicate(session, json, args->withoutLinks, args->snapToGrid);
}

std::expected<Json, EngineError> handle_edit_duplicate_without_links(Session& session, const Json& json) {
  auto args = read_arguments<EditDuplicateWithoutLinksArgs>(kDuplicate, json);
  if (!args) return std::unexpected(std::move(args.error()));
  return duplicate(session, json, true, args->snapToGrid);
}

std::expected<Json, EngineError> handle_edit_delete(Session& session, const Json& json) {
  auto args = read_arguments<EditNodesArgs>(kDelete, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (deletes_annotation(session, *args)) return delete_selected_annotation(session);
  return delete_nodes(session, json);
}

std::expected<Json, EngineError> handle_edit_delete_relink(Session& session, const Json& json) {
  auto args = read_arguments<EditNodesArgs>(kDeleteRelink, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (deletes_annotation(session, *args)) return delete_selected_annotation(session);
  return delete_relinking(session, json);
}

}  // namespace olv
