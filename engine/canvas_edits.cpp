/*
 * Applies edits to function graphs and pattern graphs: single pattern edits, the shared canvas
 * commands (select, copy, delete, relink, swap links) and the transactions that write a function
 * graph back. Both graph kinds run through the same templates, which reach a node's links through
 * the `slots` overloads, so the public functions mostly pick the node type and a direction or
 * relink flag. Helpers change the graph they are handed in place, while
 * `collect_pattern_selection` works on a copy and returns it. The function transactions read and
 * write their target through the `PackageState` that `EditTransaction::run` passes in.
 */
#include "engine/canvas_edits.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "engine/canvas.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

using Slots = std::vector<std::optional<std::uint32_t>>;

// The most nodes a function graph holds after an instance was added.
constexpr std::size_t kFunctionInstanceLimit = 4096;

// Gives the templates below one name for the links of either node kind. The non-const forms return
// the node's own vector, so assigning through them rewires the node.
Slots& slots(PatternNode& n) { return n.children; }
const Slots& slots(const PatternNode& n) { return n.children; }
Slots& slots(FunctionNode& n) { return n.inputs; }
const Slots& slots(const FunctionNode& n) { return n.inputs; }

// Linear search for the first node with this id, null when none matches. The pointer leads into
// the vector, so it must not be used after nodes are added or erased.
template <class N>
N* find_node(std::vector<N>& nodes, std::uint32_t id) {
  for (N& n : nodes)
    if (n.id == id) return &n;
  return nullptr;
}

Json id_reply(std::uint32_t id) {
  JsonObject o;
  o.insert_or_assign("id", Json(id));
  return Json(std::move(o));
}

// The FX-map parameter ids of a kind, or null for a kind without an entry.
const NodeDefinition* pattern_kind_entry(PatternNodeKind kind) {
  return pattern_node_definition(pattern_kind_name(kind));
}

// One overload for each alternative of `PatternEdit::action`, picked by `std::visit`. `g` refers
// to the caller's graph, so changes land there directly. The overloads check their ids and slots
// before they write, so a refused edit leaves the nodes as they were. Only `Add` replies with an
// id; the others return an empty `Json`.
struct PatternEditApplier {
  PatternGraph& g;

  std::expected<Json, std::string> operator()(const PatternEdit::Add& e) const {
    auto id = g.add_node(e.kind);
    if (!id) return std::unexpected(std::move(id.error()));
    // Relies on `add_node` having appended the new node at the end of the list.
    g.nodes.back().position = {place_canvas_coordinate(e.at[0], e.snap), place_canvas_coordinate(e.at[1], e.snap)};
    return id_reply(*id);
  }
  std::expected<Json, std::string> operator()(const PatternEdit::Move& e) const {
    // Ids are checked in a pass of their own, so one unknown id refuses the move before any node
    // has shifted.
    for (std::uint32_t id : e.ids)
      if (find_node(g.nodes, id) == nullptr) return std::unexpected("no FX-Map node " + std::to_string(id));
    // Walking the nodes instead of `e.ids` means that an id listed twice still moves its node
    // once.
    for (PatternNode& n : g.nodes) {
      if (std::find(e.ids.begin(), e.ids.end(), n.id) == e.ids.end()) continue;
      // Snapping applies to the resulting position, not to the distance: a node at 10 moved by 10
      // with snap ends at 32, the grid line nearest to 20.
      n.position = {place_canvas_coordinate(n.position[0] + e.by[0], e.snap),
                    place_canvas_coordinate(n.position[1] + e.by[1], e.snap)};
    }
    return Json();
  }
  std::expected<Json, std::string> operator()(const PatternEdit::Connect& e) const {
    if (find_node(g.nodes, e.child) == nullptr) return std::unexpected(std::string("missing child node"));
    PatternNode* parent = find_node(g.nodes, e.parent);
    if (parent == nullptr || e.slot >= parent->children.size())
      return std::unexpected(std::string("invalid child slot"));
    // Replaces whatever the slot held. The slot has to exist already, since the children vector is
    // never grown here.
    parent->children[e.slot] = e.child;
    return Json();
  }
  std::expected<Json, std::string> operator()(const PatternEdit::Disconnect& e) const {
    // `e.node` changes meaning with the slot. Without one it is the child, and each slot that
    // names it is emptied; with one it is the parent whose single slot is emptied. The first form
    // succeeds even when nothing names the node.
    if (!e.slot) {
      for (PatternNode& n : g.nodes)
        for (auto& s : n.children)
          if (s == e.node) s.reset();
      return Json();
    }
    PatternNode* n = find_node(g.nodes, e.node);
    if (n == nullptr || *e.slot >= n->children.size()) return std::unexpected(std::string("invalid child slot"));
    n->children[*e.slot].reset();
    return Json();
  }
  std::expected<Json, std::string> operator()(const PatternEdit::Root& e) const {
    if (find_node(g.nodes, e.id) == nullptr) return std::unexpected(std::string("missing root node"));
    g.root = e.id;
    return Json();
  }
  std::expected<Json, std::string> operator()(const PatternEdit::SetValue& e) const {
    PatternNode* n = find_node(g.nodes, e.id);
    if (n == nullptr) return std::unexpected(std::string("missing FX-Map node"));
    const NodeDefinition* entry = pattern_kind_entry(n->kind);
    if (entry == nullptr) return std::unexpected(std::string("unknown FX-Map node"));
    if (entry->parameter(e.parameter) == nullptr) return std::unexpected(std::string("unknown FX-Map parameter"));
    // Without a value the node's own entry is removed, which is harmless when there is none. The
    // parameter name must be known to the node's kind in both cases.
    if (e.value) n->parameters.insert_or_assign(e.parameter, *e.value);
    else n->parameters.erase(e.parameter);
    return Json();
  }
};

// ---- selection helpers shared by both canvas kinds

std::set<std::uint32_t> id_set(std::span<const std::uint32_t> ids) { return {ids.begin(), ids.end()}; }

// The copies follow the order of `nodes`, not of the selection; repeated ids give one copy and
// unmatched ids give none. Slots keep their original ids, which `insert_copies` needs for
// relinking.
template <class N>
std::vector<N> copy_nodes(std::span<const N> nodes, std::span<const std::uint32_t> selection) {
  const auto selected = id_set(selection);
  std::vector<N> out;
  for (const N& n : nodes)
    if (selected.contains(n.id)) out.push_back(n);
  return out;
}

// Grows the selection along the slots: with `towards_holder` each filled slot
// leads from the node it names to the node holding it, else the other way.
template <class N>
void grow_selection(std::span<const N> nodes, std::vector<std::uint32_t>& selection, bool towards_holder) {
  // Adjacency for the chosen direction. If node 5 holds 2 and 3, `towards_holder` gives 2 -> 5 and
  // 3 -> 5, otherwise 5 -> 2 and 5 -> 3.
  std::map<std::uint32_t, std::vector<std::uint32_t>> next;
  for (const N& n : nodes) {
    for (const auto& s : slots(n)) {
      if (!s) continue;
      if (towards_holder) next[*s].push_back(n.id);
      else next[n.id].push_back(*s);
    }
  }
  std::vector<std::uint32_t> stack(selection.begin(), selection.end());
  std::set<std::uint32_t> visited;
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    // Stops the walk at nodes already reached, so shared nodes are expanded once and a cycle of
    // links still ends.
    if (!visited.insert(id).second) continue;
    if (auto it = next.find(id); it != next.end()) stack.insert(stack.end(), it->second.begin(), it->second.end());
  }
  // The starting ids stay in the selection, which comes out in ascending order without duplicates.
  selection.assign(visited.begin(), visited.end());
}

// `upstream_to_holder`: whether upstream leads from a slot's node to its
// holder (pattern children lead towards the root) or from the holder to it
// (function inputs lead towards what feeds them).
template <class N>
bool selection_command(std::span<const N> nodes, std::vector<std::uint32_t>& selection, std::vector<N>& clipboard,
                       std::string_view command, bool upstream_to_holder) {
  // Handles the commands that leave the nodes alone. `graph.select` has an empty branch because
  // the caller already passes the wanted selection. A false result tells the caller that the
  // command is not one of these, and that nothing was touched.
  if (command == "edit.copy") {
    clipboard = copy_nodes(nodes, std::span<const std::uint32_t>(selection));
  } else if (command == "graph.select") {
  } else if (command == "edit.selectAll") {
    selection.clear();
    for (const N& n : nodes) selection.push_back(n.id);
  } else if (command == "edit.selectNone") {
    selection.clear();
  } else if (command == "graph.selectUpstream") {
    grow_selection(nodes, selection, upstream_to_holder);
  } else if (command == "graph.selectDownstream") {
    grow_selection(nodes, selection, !upstream_to_holder);
  } else {
    return false;
  }
  return true;
}

// Tells a canvas command that cannot run now (`Unavailable`) from a name that is no canvas command
// at all. Relinking on a canvas that does not allow it is therefore `Unavailable`, whatever is
// selected.
CanvasCommand availability(bool selected, bool clipboard, std::string_view command, bool relink_allowed) {
  auto when = [](bool b) { return b ? CanvasCommand::Available : CanvasCommand::Unavailable; };
  if (command == "edit.cut" || command == "edit.copy" || command == "edit.duplicate" ||
      command == "edit.duplicateWithoutLinks" || command == "edit.delete" || command == "graph.selectUpstream" ||
      command == "graph.selectDownstream")
    return when(selected);
  if (command == "edit.paste" || command == "edit.pasteWithoutLinks") return when(clipboard);
  if (command == "edit.deleteRelink") return when(relink_allowed && selected);
  if (command == "graph.node.disable") return CanvasCommand::Unavailable;
  if (command == "graph.select" || command == "edit.selectAll" || command == "edit.selectNone")
    return CanvasCommand::Available;
  return CanvasCommand::NotCanvasCommand;
}

// Removes the selected nodes and resolves the slots that named them; the
// replacement of a removed node is what fed its first input with `relink`.
template <class N>
bool delete_canvas_nodes(std::vector<N>& nodes, std::optional<std::uint32_t>& end, std::vector<std::uint32_t>& selection,
                  bool relink) {
  const auto selected = id_set(selection);
  // Gathered before the erase, because the links of the removed nodes disappear with them. An
  // empty value means that slots naming the node are to be cleared.
  std::map<std::uint32_t, std::optional<std::uint32_t>> replacement;
  for (const N& n : nodes) {
    if (!selected.contains(n.id)) continue;
    std::optional<std::uint32_t> r;
    if (relink && !slots(n).empty()) r = slots(n).front();
    replacement.try_emplace(n.id, r);
  }
  const std::size_t before = nodes.size();
  using std::erase_if;
  erase_if(nodes, [&](const N& n) { return selected.contains(n.id); });
  // The end node is never handed on to a replacement, even with `relink`: removing it leaves the
  // graph without one.
  if (end && replacement.contains(*end)) end.reset();
  selection.clear();
  for (N& n : nodes) {
    for (auto& s : slots(n)) {
      // Follows replacements until a surviving node or an empty slot is reached. With 4 fed by 3,
      // 3 by 2 and 2 by 1, removing 2 and 3 with `relink` takes the slot of 4 from 3 to 2 to 1.
      // `met` catches removed nodes that feed each other in a loop, where the walk would not end;
      // such a slot is emptied.
      std::set<std::uint32_t> met;
      while (s) {
        auto it = replacement.find(*s);
        if (it == replacement.end()) break;
        if (!met.insert(*s).second) {
          s.reset();
          break;
        }
        s = it->second;
      }
    }
  }
  return nodes.size() != before;
}

// Clears the listed links, or exchanges the sources of exactly two. The first pass validates each
// link and records its source, and only the second writes, so an error leaves the nodes unchanged.
template <class N>
std::expected<void, std::string> edit_links(std::vector<N>& nodes, std::span<const CanvasLink> links, bool swap) {
  if (swap && links.size() != 2) return std::unexpected(std::string("select exactly two links to swap"));
  if (links.empty() || links.size() > 4096) return std::unexpected(std::string("select between 1 and 4096 links"));
  std::vector<std::uint32_t> sources;
  sources.reserve(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    const CanvasLink& l = links[i];
    // Compares each link with those before it; the cap of 4096 links above bounds this quadratic
    // search.
    for (std::size_t j = 0; j < i; ++j)
      if (links[j].node == l.node && links[j].slot == l.slot) return std::unexpected(std::string("a link is listed twice"));
    N* n = find_node(nodes, l.node);
    if (n == nullptr || l.slot >= slots(*n).size() || !slots(*n)[l.slot])
      return std::unexpected("no link at port " + std::to_string(l.slot) + " of node " + std::to_string(l.node));
    sources.push_back(*slots(*n)[l.slot]);
  }
  const std::size_t count = links.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The lookup cannot be null here: the first pass found this node, and the vector has not been
    // resized since.
    auto& s = slots(*find_node(nodes, links[i].node))[links[i].slot];
    // With two links the reversed index picks the other one's source: recorded sources 7 and 9 are
    // written back as 9 and 7. Reading the live slots instead would lose the first value once it
    // was overwritten.
    if (swap) s = sources[count - 1 - i];
    else s.reset();
  }
  return {};
}

EngineError canvas_error(std::string_view command, std::string_view message) {
  return EngineError(command_error(command, message));
}

// Inserts copies of `list` (step of paste and duplicate), relinking their
// slots; the new ids.
std::expected<std::vector<std::uint32_t>, std::string> insert_copies(PatternGraph& graph,
                                                                    std::span<const PatternNode> list, Float2 offset,
                                                                    bool snap, bool without_links) {
  // Tested for the whole list up front, so going over the limit is refused before a single copy is
  // inserted.
  if (graph.nodes.size() + list.size() > kPatternNodeLimit)
    return std::unexpected(std::string("pattern graph exceeds the 4096-node limit"));
  // Taken before inserting, so that it holds just the ids that were in the graph beforehand and
  // not those of the copies.
  std::set<std::uint32_t> existing;
  for (const PatternNode& n : graph.nodes) existing.insert(n.id);
  const std::size_t first = graph.nodes.size();
  const std::optional<std::uint32_t> root = graph.root;  // pasting never sets the root
  std::map<std::uint32_t, std::uint32_t> renamed;
  std::vector<std::uint32_t> ids;
  for (const PatternNode& n : list) {
    PatternNode placed = n;
    placed.position = {place_canvas_coordinate(n.position[0] + offset[0], snap),
                       place_canvas_coordinate(n.position[1] + offset[1], snap)};
    auto id = graph.insert_node(std::move(placed));
    // Earlier copies stay in `graph` on this failure, so the caller must pass a graph it can
    // discard.
    if (!id) return std::unexpected(std::move(id.error()));
    renamed.try_emplace(n.id, *id);
    ids.push_back(*id);
  }
  graph.root = root;
  // Runs after the insertions because a copy may link to one that comes later in the list, whose
  // new id is known only once `renamed` is complete.
  for (std::size_t k = first; k < graph.nodes.size(); ++k) {
    for (auto& s : graph.nodes[k].children) {
      if (!s) continue;
      // Links within the copied set win over links to the originals. Duplicating 4 (children 5 and
      // 9) and 5 as 10 and 11 gives 10 the children 11 and 9. With `without_links` the 9 is
      // cleared but 11 stays, and a 9 that is not in the graph is cleared either way.
      if (auto it = renamed.find(*s); it != renamed.end()) s = it->second;
      else if (without_links || !existing.contains(*s)) s.reset();
    }
  }
  return ids;
}

}  // namespace

std::expected<Json, std::string> apply_pattern_edit(const PatternEdit& edit, PatternGraph& graph) {
  return std::visit(PatternEditApplier{graph}, edit.action);
}

// Replaces the target's whole graph with the edited one and answers with `reply`. The lambda moves
// both out of the parameters, so it can deliver them only once.
EditResult transact_function_edits(Session& session, std::optional<std::string> merge_key,
                                   FunctionGraphTarget target, FunctionGraph graph, Json reply) {
  return EditTransaction::run(session, "Edit Function Graph", std::move(merge_key),
                              [&](PackageState& p) -> EditResult {
                                auto r = set_function_target_graph(p, target, std::move(graph));
                                if (!r) return std::unexpected(std::move(r.error()));
                                return std::move(reply);
                              });
}

// For edits that carry their own label and have no reply. It passes no merge key.
std::expected<void, EngineError> transact_function_labelled(Session& session, std::string_view label,
                                                            const FunctionGraphTarget& target, FunctionGraph graph) {
  return EditTransaction::run(session, label, std::nullopt, [&](PackageState& p) {
    return set_function_target_graph(p, target, std::move(graph));
  });
}

EditResult transact_add_function_instance(Session& session, const FunctionGraphTarget& target,
                                          GraphInstance instance, Float2 pos) {
  return EditTransaction::run(session, "Add graph instance", std::nullopt, [&](PackageState& p) -> EditResult {
    // Looked up in the state the transaction hands over, so the node is added to the graph as it
    // stands there.
    auto graph = function_target_graph(p, target);
    if (!graph) return std::unexpected(std::move(graph.error()));
    // A graph of 4095 nodes still accepts one more and ends at 4096; one that already has 4096 is
    // refused.
    if ((*graph)->nodes.size() > kFunctionInstanceLimit - 1)
      return std::unexpected(EngineError(command_error("graph.instance.add", "function exceeds the 4096-node limit")));
    // The lookup yields a pointer to const, so the node goes into a copy that
    // `set_function_target_graph` then writes back.
    FunctionGraph copy = **graph;
    FunctionNode node;
    node.id = copy.next_node_id();
    node.op = "instance";
    // The type comes from the instance's first output, or is 0 when it has none. This and the
    // input count must be read before `instance` is moved into the node below.
    node.type_code = instance.outputs.empty() ? 0 : instance.outputs.front().type_code;
    node.inputs.assign(instance.inputs.size(), std::nullopt);
    node.instance = std::move(instance);
    node.pos = pos;
    const std::uint32_t id = node.id;
    copy.nodes.push_back(std::move(node));
    if (auto r = set_function_target_graph(p, target, std::move(copy)); !r) return std::unexpected(std::move(r.error()));
    // Only the `Graph` alternative replaces the package's selection with the new node. For other
    // targets the selection stays, and the id is reported through the reply alone.
    if (std::holds_alternative<FunctionGraphTarget::Graph>(target.kind)) p.selection.assign(1, id);
    return id_reply(id);
  });
}

EditResult apply_pattern_edits(Session& session, std::optional<std::string> merge_key, PatternEditState state) {
  return transact_pattern_edits(session, std::move(merge_key), state.owner, std::move(state.graph),
                                std::move(state.reply));
}

EditResult apply_function_edits(Session& session, std::optional<std::string> merge_key, FunctionEditState state) {
  return transact_function_edits(session, std::move(merge_key), std::move(state.target), std::move(state.graph),
                                 std::move(state.reply));
}

CanvasCommand canvas_command_availability_pattern(bool selected, bool clipboard, std::string_view command) {
  // No relinking here, in step with `delete_pattern_nodes`, which always deletes without it.
  return availability(selected, clipboard, command, false);
}

CanvasCommand canvas_command_availability_function(bool selected, bool clipboard, std::string_view command) {
  return availability(selected, clipboard, command, true);
}

bool apply_pattern_selection_command(std::span<const PatternNode> nodes, std::vector<std::uint32_t>& selection,
                                     std::vector<PatternNode>& clipboard, std::string_view command) {
  // Upstream goes from child to holder: if 4 holds 5, selecting upstream from 5 adds 4.
  return selection_command(nodes, selection, clipboard, command, true);
}

bool apply_function_selection_command(std::span<const FunctionNode> nodes, std::vector<std::uint32_t>& selection,
                                      std::vector<FunctionNode>& clipboard, std::string_view command) {
  // Upstream goes from holder to input: if 4 takes 5 as input, selecting upstream from 4 adds 5.
  return selection_command(nodes, selection, clipboard, command, false);
}

std::vector<PatternNode> copy_pattern_nodes(std::span<const PatternNode> nodes,
                                            std::span<const std::uint32_t> selection) {
  return copy_nodes(nodes, selection);
}

std::vector<FunctionNode> copy_function_nodes(std::span<const FunctionNode> nodes,
                                              std::span<const std::uint32_t> selection) {
  return copy_nodes(nodes, selection);
}

bool delete_pattern_nodes(PatternGraph& graph, std::vector<std::uint32_t>& selection) {
  // The root plays the part of the end node, so deleting it leaves `graph.root` empty.
  return delete_canvas_nodes(graph.nodes, graph.root, selection, false);
}

bool delete_function_nodes(FunctionGraph& graph, std::vector<std::uint32_t>& selection, bool relink) {
  return delete_canvas_nodes(graph.nodes, graph.output, selection, relink);
}

std::expected<void, std::string> edit_pattern_links(std::vector<PatternNode>& nodes, std::span<const CanvasLink> links,
                                                    bool swap) {
  return edit_links(nodes, links, swap);
}

std::expected<void, std::string> edit_function_links(std::vector<FunctionNode>& nodes,
                                                     std::span<const CanvasLink> links, bool swap) {
  return edit_links(nodes, links, swap);
}

// Computes the outcome of a command without touching `graph`: selection and clipboard come in by
// value and go back in the result. `out.graph` is assigned only for commands that change nodes,
// since the selection commands return earlier.
std::expected<PatternSelectionResult, EngineError> collect_pattern_selection(const PatternGraph& graph,
                                                                            std::vector<std::uint32_t> selection,
                                                                            std::vector<PatternNode> clipboard,
                                                                            std::string_view command, Float2 at,
                                                                            bool snap) {
  // These two commands replace the selection, so outdated ids in it do no harm. Other commands,
  // paste included, are refused if an id is missing from the graph.
  if (command != "edit.selectAll" && command != "edit.selectNone") {
    std::set<std::uint32_t> ids;
    for (const PatternNode& n : graph.nodes) ids.insert(n.id);
    for (std::uint32_t id : selection)
      if (!ids.contains(id)) return std::unexpected(canvas_error(command, "selection contains a missing node"));
  }
  // The code below depends on this check. It ensures a filled clipboard for paste and a selection
  // for cut, delete and duplicate, and it turns away unknown commands that would otherwise fall
  // into the duplicate branch.
  if (canvas_command_availability_pattern(!selection.empty(), !clipboard.empty(), command) != CanvasCommand::Available)
    return std::unexpected(canvas_error(command, "the selection or clipboard does not support this action"));

  PatternSelectionResult out;
  if (apply_pattern_selection_command(graph.nodes, selection, clipboard, command)) {
    out.selection = std::move(selection);
    out.clipboard = std::move(clipboard);
    return out;
  }
  PatternGraph copy = graph;
  if (command == "edit.cut" || command == "edit.delete") {
    // The clipboard has to be filled first, because deleting removes the nodes and empties the
    // selection.
    if (command == "edit.cut") clipboard = copy_pattern_nodes(copy.nodes, selection);
    delete_pattern_nodes(copy, selection);
  } else {
    const bool paste = command == "edit.paste" || command == "edit.pasteWithoutLinks";
    const std::vector<PatternNode> list = paste ? clipboard : copy_pattern_nodes(copy.nodes, selection);
    // Duplicates are shifted by 32 units both ways so that they do not cover their originals.
    Float2 offset{32.0f, 32.0f};
    // Puts the first clipboard node at `at` and keeps the layout of the rest. With nodes at (100,
    // 50) and (164, 50) pasted at (300, 200), the offset is (200, 150) and the second lands at
    // (364, 200), before any snapping. `front()` needs the non-empty clipboard checked above.
    if (paste) offset = {at[0] - list.front().position[0], at[1] - list.front().position[1]};
    const bool without_links = command.ends_with("WithoutLinks");
    auto ids = insert_copies(copy, list, offset, snap, without_links);
    if (!ids) return std::unexpected(canvas_error(command, ids.error()));
    // The new copies become the selection, so a following command acts on them and not on the
    // originals.
    selection = std::move(*ids);
  }
  out.graph = std::move(copy);
  out.selection = std::move(selection);
  out.clipboard = std::move(clipboard);
  return out;
}

}  // namespace olv
