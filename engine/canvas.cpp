/*
 * Works out which canvas a command addresses (the node graph, a function graph or an FX-map
 * pattern) and reads or changes what lies on it. Free functions do the lookups on a PackageState,
 * and the Session members forward to them or build on them. Lookups return pointers into the
 * package or the node catalogue, so edits copy the graph, change the copy and store it back.
 * Moving a frame takes two steps: collect the ids inside it, then shift the listed items. All of
 * it works on the active graph or on data passed in.
 */
#include "engine/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/canvas_records.hpp"
#include "engine/listing_filters.hpp"
#include "engine/port_types.hpp"
#include "nodes/catalogue.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

// The target and clipboard codecs are instantiated here, in one place for the program.
OLV_JSON_RECORD_CODEC(template, FunctionGraphTarget::Graph);
OLV_JSON_RECORD_CODEC(template, FunctionGraphTarget::Parameter);
OLV_JSON_RECORD_CODEC(template, FunctionGraphTarget::Dynamic);
OLV_JSON_RECORD_CODEC(template, FunctionGraphTarget::Base);
OLV_JSON_RECORD_CODEC(template, FunctionGraphTarget::Pattern);
OLV_JSON_RECORD_CODEC(template, EmbeddedClipboard::Function);
OLV_JSON_RECORD_CODEC(template, EmbeddedClipboard::Pattern);
OLV_JSON_RECORD_CODEC(template, Clip);

namespace {
using command_helpers::active_graph;

constexpr std::string_view kSelection = "graph selection";
constexpr std::string_view kFunctionEdit = "graph.function.edit";
// Coordinates are clamped to this distance on either side of 0. It is an exact multiple of kGrid
// (312500 * 32), so snapping after the clamp cannot step over it.
constexpr float kCanvasLimit = 10000000.0f;
constexpr float kGrid = 32.0f;

using command_helpers::no_graph;


// The pointer refers into p and is good until the graph's nodes change.
std::expected<const Node*, EngineError> active_canvas_node(const PackageState& p, NodeId id) {
  auto g = active_graph(p);
  if (!g) return std::unexpected(std::move(g.error()));
  const Node* n = (*g)->find_node(id);
  if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(id)));
  return n;
}

const PatternNode* find_canvas_pattern_node(const PatternGraph& g, std::uint32_t id) {
  for (const PatternNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// Null means the node does not set the parameter itself; whether a default then applies is up to
// the caller.
const Value* own_value(const Node& node, std::string_view name) {
  auto it = node.params.find(name);
  return it != node.params.end() ? &it->second : nullptr;
}

// Null for an unknown definition as well as for an unknown parameter.
const Value* definition_default(std::string_view definition, std::string_view parameter) {
  const NodeDefinition* d = node_definition(definition);
  const ParameterDefinition* p = d != nullptr ? d->parameter(parameter) : nullptr;
  return p != nullptr ? &p->default_value : nullptr;
}

std::unexpected<EngineError> function_edit_error(std::string_view message) {
  return std::unexpected(EngineError(command_error(kFunctionEdit, message)));
}

// The function graph a node-level target names, found on `node`.
struct NodeTargetGraph {
  // Visitor over the target kinds. It borrows the node, so it must not outlive it, and the graphs
  // it returns are borrowed as well.
  const Node& node;
  std::expected<const FunctionGraph*, EngineError> operator()(const FunctionGraphTarget::Parameter& t) const {
    // The node's own value wins over the definition's default. An own value that is not a function
    // is an error and does not fall back to the default.
    const Value* v = own_value(node, t.parameter);
    if (v == nullptr) v = definition_default(node.def, t.parameter);
    if (v == nullptr || v->as_function() == nullptr) return function_edit_error("missing function");
    return v->as_function();
  }
  std::expected<const FunctionGraph*, EngineError> operator()(const FunctionGraphTarget::Dynamic& t) const {
    auto it = node.functions.find(t.parameter);
    if (it == node.functions.end()) return function_edit_error("missing parameter function");
    return &it->second;
  }
  std::expected<const FunctionGraph*, EngineError> operator()(const FunctionGraphTarget::Base& t) const {
    auto it = node.base.functions.find(BaseParameter(t.parameter));
    if (it == node.base.functions.end()) return function_edit_error("missing base parameter function");
    return &it->second;
  }
  std::expected<const FunctionGraph*, EngineError> operator()(const FunctionGraphTarget::Pattern& t) const {
    // Only a pattern stored on the node itself counts here; the definition's default is not
    // consulted. set_function_target_graph relies on that when it looks up "pattern" without a
    // check.
    const Value* v = own_value(node, "pattern");
    if (v == nullptr || v->as_pattern_graph() == nullptr) return function_edit_error("missing FX-Map graph");
    const PatternNode* pn = find_canvas_pattern_node(*v->as_pattern_graph(), t.node);
    if (pn == nullptr) return function_edit_error("missing function");
    auto it = pn->parameters.find(t.parameter);
    if (it == pn->parameters.end() || it->second.as_function() == nullptr) return function_edit_error("missing function");
    return it->second.as_function();
  }
  std::expected<const FunctionGraph*, EngineError> operator()(const FunctionGraphTarget::Graph&) const {
    // function_target_graph deals with this kind before it visits; the overload exists because
    // std::visit needs one for every alternative.
    return nullptr;  // not a node target
  }
};

// For a pattern target the graph node is the owner; its node field is an id inside the pattern.
// The 0 for Graph is a filler, as both callers handle that kind first.
NodeId target_node(const FunctionGraphTarget& target) {
  return std::visit(
      [](const auto& t) -> NodeId {
        using T = std::remove_cvref_t<decltype(t)>;
        if constexpr (std::is_same_v<T, FunctionGraphTarget::Graph>) return 0;
        else if constexpr (std::is_same_v<T, FunctionGraphTarget::Pattern>) return t.owner;
        else return t.node;
      },
      target.kind);
}

// The rectangle is x, y, width, height, and all four edges count as inside. A negative width or
// height contains nothing, and neither does a NaN.
bool inside(float x, float y, const Float4& r) {
  return r[0] <= x && x <= r[0] + r[2] && r[1] <= y && y <= r[1] + r[3];
}

// A list of ids searched in O(log n): a frame may hold thousands of nodes.
template <class Id>
class IdSet {
 public:
  // Sorts its own copy, leaving the caller's list in order; binary_search depends on that sorting.
  explicit IdSet(const std::vector<Id>& ids) : ids_(ids) { std::sort(ids_.begin(), ids_.end()); }
  bool contains(Id id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

 private:
  std::vector<Id> ids_;
};

template <class Id, class Items, class Move>
void move_listed(const std::vector<Id>& ids, Items& items, Move move) {
  // Skips the copy and the walk when nothing is listed. Past this point the items are walked, not
  // the ids, so an id listed twice moves its item once and an id with no item is ignored.
  if (ids.empty()) return;
  const IdSet<Id> set(ids);
  for (auto& item : items)
    if (set.contains(item.id)) move(item);
}

// Comments, frames and pins of `a` inside `frame`.
void annotation_contents(const CanvasAnnotations& a, const Frame& frame, FrameContents& out) {
  const Float4& r = frame.rect;
  // Comments and pins count by their position point alone.
  for (const Comment& c : a.comments)
    if (inside(c.pos[0], c.pos[1], r)) out.comment_ids.push_back(c.id);
  for (const Frame& f : a.frames) {
    const Float4& q = f.rect;
    // Another frame must have two opposite corners inside: in a frame of 0, 0, 100, 100, one at
    // 80, 80 with size 40, 40 ends at 120 and stays out. The frame itself is listed regardless of
    // the test, so it moves along with its contents.
    if (f.id == frame.id || (inside(q[0], q[1], r) && inside(q[0] + q[2], q[1] + q[3], r)))
      out.frame_ids.push_back(f.id);
  }
  for (const Pin& p : a.pins)
    if (inside(p.pos[0], p.pos[1], r)) out.pin_ids.push_back(p.id);
}

void move_point(Float2& p, float dx, float dy) {
  // Clamping makes a move at the limit irreversible: 9999990 moved by 20 stops at 10000000, and
  // moving back by 20 gives 9999980.
  p[0] = place_canvas_coordinate(p[0] + dx, false);
  p[1] = place_canvas_coordinate(p[1] + dy, false);
}

}  // namespace

std::expected<const PatternGraph*, EngineError> fx_map_pattern(const PackageState& package, NodeId owner) {
  auto n = active_canvas_node(package, owner);
  if (!n) return std::unexpected(std::move(n.error()));
  const Node& node = **n;
  if (node.def != "fx_map") return std::unexpected(EngineError(command_error(kSelection, "the node is not an FX-Map")));
  // Unlike NodeTargetGraph, this passes a null own value on together with the definition name, so
  // the result need not be stored on the node.
  const Value* v = pattern_parameter_def(own_value(node, "pattern"), node.def);
  if (v == nullptr || v->as_pattern_graph() == nullptr)
    return std::unexpected(EngineError(command_error(kSelection, "missing FX-Map graph")));
  return v->as_pattern_graph();
}

std::expected<const FunctionGraph*, EngineError> function_target_graph(const PackageState& package,
                                                                      const FunctionGraphTarget& target) {
  auto g = active_graph(package);
  if (!g) return std::unexpected(std::move(g.error()));
  // Handled before the node lookup, since a Graph target names no node.
  if (std::holds_alternative<FunctionGraphTarget::Graph>(target.kind)) {
    if (!(*g)->function) return function_edit_error("no Function Graph is open");
    return &*(*g)->function;
  }
  const Node* node = (*g)->find_node(target_node(target));
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(target_node(target))));
  return std::visit(NodeTargetGraph{*node}, target.kind);
}

std::expected<void, EngineError> set_function_target_graph(PackageState& package, const FunctionGraphTarget& target,
                                                           FunctionGraph graph) {
  // Resolving the target first proves that the graph, the node and the function exist. The
  // unchecked index and dereferences below depend on it, and a bad target leaves the package
  // untouched.
  if (auto r = function_target_graph(package, target); !r) return std::unexpected(std::move(r.error()));
  Graph& g = package.document.graphs[package.active_graph];
  if (std::holds_alternative<FunctionGraphTarget::Graph>(target.kind)) {
    g.function = std::move(graph);
    return {};
  }
  Node& node = *g.find_node(target_node(target));
  std::visit(
      [&](const auto& t) {
        using T = std::remove_cvref_t<decltype(t)>;
        if constexpr (std::is_same_v<T, FunctionGraphTarget::Parameter>) {
          // If the function came from the definition's default, this gives the node its own value,
          // which then takes precedence over the default.
          node.params.insert_or_assign(t.parameter, Value::of_function(std::move(graph)));
        } else if constexpr (std::is_same_v<T, FunctionGraphTarget::Dynamic>) {
          // Drops a binding for the same parameter, so that the stored function is what remains.
          node.bindings.erase(t.parameter);
          node.functions.insert_or_assign(t.parameter, std::move(graph));
        } else if constexpr (std::is_same_v<T, FunctionGraphTarget::Base>) {
          node.base.functions.insert_or_assign(BaseParameter(t.parameter), std::move(graph));
        } else if constexpr (std::is_same_v<T, FunctionGraphTarget::Pattern>) {
          // The lookup above already found an own "pattern" value holding a pattern graph, so
          // neither step can come up empty.
          PatternGraph* pattern = node.params.find("pattern")->second.as_pattern_graph();
          for (PatternNode& pn : pattern->nodes) {
            if (pn.id == t.node) {
              pn.parameters.insert_or_assign(t.parameter, Value::of_function(std::move(graph)));
              // The graph has been moved from, so the search must stop here.
              break;
            }
          }
        }
      },
      target.kind);
  return {};
}

// Without "function" or "pattern" the target follows the active graph. Whether a named node or
// function exists is not checked here; that shows when the target is resolved.
std::expected<CanvasTarget, EngineError> canvas_target_from_args(const Session& session, const Json& args) {
  auto fail = [](std::string_view message) { return std::unexpected(EngineError(command_error(kSelection, message))); };
  const Json* function = args.get("function");
  const Json* pattern = args.get("pattern");
  if (function != nullptr && pattern != nullptr) return fail("specify function or pattern, not both");
  // Guards against arguments made for another graph: the index must be an unsigned integer equal
  // to the active one. It is checked for every form of target, and leaving it out skips the check.
  if (const Json* graph = args.get("graph"); graph != nullptr) {
    if (graph->type() != JsonType::UInt || graph->uint_unchecked() != session.package.active_graph)
      return fail("the owning graph is no longer active");
  }
  if (function != nullptr) {
    auto target = read_json_value<FunctionGraphTarget>(*function);
    if (!target) return std::unexpected(EngineError(command_error_owned(kSelection, std::move(target.error()))));
    return CanvasTarget(FunctionCanvas{std::move(*target)});
  }
  if (pattern != nullptr) {
    if (pattern->type() != JsonType::UInt) return fail("pattern must be an owner node id");
    return CanvasTarget(PatternCanvas{pattern->uint_unchecked()});
  }
  auto g = active_graph(session.package);
  if (!g) return std::unexpected(std::move(g.error()));
  // A graph that has a function of its own is shown as a function canvas.
  if ((*g)->function) return CanvasTarget(FunctionCanvas{FunctionGraphTarget{FunctionGraphTarget::Graph{}}});
  return CanvasTarget(GraphCanvas{});
}

// Writes the same "function" and "pattern" keys that canvas_target_from_args reads. A graph canvas
// gives an empty object.
Json annotation_owner_to_json(const CanvasTarget& target) {
  JsonObject o;
  if (const auto* f = std::get_if<FunctionCanvas>(&target)) o.insert_or_assign("function", to_json(f->target));
  else if (const auto* p = std::get_if<PatternCanvas>(&target)) o.insert_or_assign("pattern", Json(p->owner));
  return Json(std::move(o));
}

// With snap, 40 / 32 = 1.25 rounds to 1 and gives 32; halves round away from zero, so 48 gives 64
// and -48 gives -64. Infinities and NaN become 0 before the clamp, which would let a NaN through.
float place_canvas_coordinate(float c, bool snap) {
  if (!std::isfinite(c)) return 0.0f;
  c = std::clamp(c, -kCanvasLimit, kCanvasLimit);
  if (snap) c = kGrid * std::round(c / kGrid);
  return c;
}

FrameContents graph_frame_contents(const Graph& graph, const Frame& frame) {
  FrameContents out;
  const Float4& r = frame.rect;
  // Function nodes and graph nodes are collected into separate lists, as their ids belong to
  // different containers and may coincide.
  if (graph.function) out.function_node_ids = nodes_in_rect(*graph.function, r[0], r[1], r[2], r[3]);
  for (const Node& n : graph.nodes)
    if (inside(n.pos[0], n.pos[1], r)) out.node_ids.push_back(n.id);
  annotation_contents(CanvasAnnotations{graph.frames, graph.comments, graph.pins}, frame, out);
  return out;
}

// Uses the ids collected earlier and does not test positions again, so the same set can be moved
// through several steps even after items leave the original rectangle.
void move_graph_frame_contents(const FrameContents& contents, Graph& graph, float dx, float dy) {
  if (graph.function) move_frame_nodes(contents, *graph.function, dx, dy);
  move_listed(contents.node_ids, graph.nodes, [&](Node& n) { move_point(n.pos, dx, dy); });
  move_frame_annotations(contents, graph.frames, graph.comments, graph.pins, dx, dy);
}

void move_frame_annotations(const FrameContents& contents, std::vector<Frame>& frames, std::vector<Comment>& comments,
                            std::vector<Pin>& pins, float dx, float dy) {
  move_listed(contents.comment_ids, comments, [&](Comment& c) { move_point(c.pos, dx, dy); });
  move_listed(contents.pin_ids, pins, [&](Pin& p) { move_point(p.pos, dx, dy); });
  move_listed(contents.frame_ids, frames, [&](Frame& f) {
    // Only the corner moves; width and height stay as they are. Clamping therefore applies to the
    // corner, and the far edge may lie beyond the limit.
    Float2 corner{f.rect[0], f.rect[1]};
    move_point(corner, dx, dy);
    f.rect[0] = corner[0];
    f.rect[1] = corner[1];
  });
}

void move_frame_nodes(const FrameContents& contents, FunctionGraph& graph, float dx, float dy) {
  move_listed(contents.function_node_ids, graph.nodes, [&](FunctionNode& n) { move_point(n.pos, dx, dy); });
}

void move_frame_nodes(const FrameContents& contents, PatternGraph& graph, float dx, float dy) {
  // Pattern nodes also use function_node_ids, the 32-bit list, which frame_contents fills for both
  // function and pattern canvases.
  move_listed(contents.function_node_ids, graph.nodes, [&](PatternNode& n) { move_point(n.position, dx, dy); });
}

// ---------------------------------------------------------------------------
// Session members

std::expected<const PatternGraph*, EngineError> Session::fx_map_pattern(NodeId owner) const {
  // The olv:: prefix is needed: inside the class, the member of the same name hides the free
  // function.
  return olv::fx_map_pattern(package, owner);
}

std::expected<const FunctionGraph*, EngineError> Session::function_target_graph(
    const FunctionGraphTarget& target) const {
  return olv::function_target_graph(package, target);
}

std::expected<void, EngineError> Session::replace_function_target_graph(const FunctionGraphTarget& target,
                                                                        FunctionGraph graph) {
  return set_function_target_graph(package, target, std::move(graph));
}

// Returns copies, so changes take effect only once store_canvas_annotations writes them back.
std::expected<CanvasAnnotations, EngineError> Session::canvas_annotations(const CanvasTarget& target) const {
  if (std::holds_alternative<GraphCanvas>(target)) {
    auto g = active_graph(package);
    if (!g) return std::unexpected(std::move(g.error()));
    return CanvasAnnotations{(*g)->frames, (*g)->comments, (*g)->pins};
  }
  if (const auto* f = std::get_if<FunctionCanvas>(&target)) {
    auto graph = function_target_graph(f->target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    return (*graph)->annotations;
  }
  auto pattern = fx_map_pattern(std::get<PatternCanvas>(target).owner);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  return (*pattern)->annotations;
}

std::expected<void, EngineError> Session::store_canvas_annotations(const CanvasTarget& target,
                                                                   CanvasAnnotations annotations) {
  if (std::holds_alternative<GraphCanvas>(target)) {
    // This branch indexes the graphs directly for writing, so it checks the range itself.
    if (package.active_graph >= package.document.graphs.size())
      return std::unexpected(no_graph(package.active_graph));
    Graph& g = package.document.graphs[package.active_graph];
    if (annotations.empty()) {
      // An id counter of 0 is raised to 1 even when there are no annotations to account for.
      if (g.nextId == 0) g.nextId = 1;
    } else {
      std::uint64_t m = 0;
      for (const Frame& f : annotations.frames) m = std::max(m, f.id);
      for (const Comment& c : annotations.comments) m = std::max(m, c.id);
      for (const Pin& p : annotations.pins) m = std::max(m, p.id);
      // Keeps nextId above every stored annotation id and never lowers it: with nextId 5 and a
      // highest id of 9 it becomes 10, with nextId 20 it stays. At the largest 64-bit value the +
      // 1 would wrap to 0, so the maximum is kept.
      const std::uint64_t above = m == std::numeric_limits<std::uint64_t>::max() ? m : m + 1;
      g.nextId = std::max(g.nextId, above);
    }
    g.frames = std::move(annotations.frames);
    g.comments = std::move(annotations.comments);
    g.pins = std::move(annotations.pins);
    return {};
  }
  if (const auto* f = std::get_if<FunctionCanvas>(&target)) {
    auto graph = function_target_graph(f->target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    // The lookup gives a pointer to const that may refer to a definition's default, so the
    // annotations go into a copy, and storing it replaces the graph as a whole.
    FunctionGraph copy = **graph;
    copy.annotations = std::move(annotations);
    return replace_function_target_graph(f->target, std::move(copy));
  }
  const NodeId owner = std::get<PatternCanvas>(target).owner;
  auto pattern = fx_map_pattern(owner);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  // Storing the copy as the node's own "pattern" value also covers a pattern that was not stored
  // on the node before. The owner was found just above, so the find_node result below is not null.
  PatternGraph copy = **pattern;
  copy.annotations = std::move(annotations);
  package.document.graphs[package.active_graph].find_node(owner)->params.insert_or_assign(
      "pattern", Value::of_pattern_graph(std::move(copy)));
  return {};
}

std::expected<std::vector<std::pair<std::uint64_t, Float2>>, EngineError> Session::canvas_node_positions(
    const CanvasTarget& target) const {
  std::vector<std::pair<std::uint64_t, Float2>> out;
  auto add_function_nodes = [&](const FunctionGraph& f) {
    for (const FunctionNode& n : f.nodes) out.emplace_back(n.id, n.pos);
  };
  if (std::holds_alternative<GraphCanvas>(target)) {
    auto g = active_graph(package);
    if (!g) return std::unexpected(std::move(g.error()));
    // When the active graph has a function, that function's nodes are listed in place of the
    // graph's, unlike graph_frame_contents, which gathers both.
    if ((*g)->function) add_function_nodes(*(*g)->function);
    else
      for (const Node& n : (*g)->nodes) out.emplace_back(n.id, n.pos);
  } else if (const auto* f = std::get_if<FunctionCanvas>(&target)) {
    auto graph = function_target_graph(f->target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    add_function_nodes(**graph);
  } else {
    auto pattern = fx_map_pattern(std::get<PatternCanvas>(target).owner);
    if (!pattern) return std::unexpected(std::move(pattern.error()));
    for (const PatternNode& n : (*pattern)->nodes) out.emplace_back(n.id, n.position);
  }
  return out;
}

// Tests against the rectangle passed in, which need not match the stored frame of that id; the id
// serves to list the frame itself.
std::expected<FrameContents, EngineError> Session::frame_contents(const CanvasTarget& target,
                                                                  const Frame& frame) const {
  if (std::holds_alternative<GraphCanvas>(target)) {
    auto g = active_graph(package);
    if (!g) return std::unexpected(std::move(g.error()));
    return graph_frame_contents(**g, frame);
  }
  // Function and pattern canvases go through the two general lookups, each of which resolves the
  // target again and can fail.
  auto annotations = canvas_annotations(target);
  if (!annotations) return std::unexpected(std::move(annotations.error()));
  auto nodes = canvas_node_positions(target);
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  FrameContents out;
  for (const auto& [id, pos] : *nodes) {
    if (!inside(pos[0], pos[1], frame.rect)) continue;
    out.node_ids.push_back(id);
    // Ids were widened to 64 bits in the position list. The range test keeps the cast from
    // wrapping, as 4294967296 would turn into 0 and name the wrong node.
    if (id <= std::numeric_limits<std::uint32_t>::max()) out.function_node_ids.push_back(static_cast<std::uint32_t>(id));
  }
  annotation_contents(*annotations, frame, out);
  return out;
}

}  // namespace olv
