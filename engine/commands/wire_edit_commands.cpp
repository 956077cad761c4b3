/*
 * Turns JSON lists of wires, each named by the input it feeds, into undoable edits on three kinds
 * of canvas. Delete and swap first go through apply_wire_edits, which edits a copy of a function
 * graph or pattern and stores it whole; an empty optional from it means the node canvas, and the
 * handler goes on to edit the active graph itself. Swap runs check_swap_wires before either path,
 * while insertDot works on the active graph only. Node canvas handlers read and copy everything
 * they need from the graph before EditTransaction::run starts, so a refused argument opens no
 * transaction.
 */
#include "engine/commands/wire_edit_commands.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/canvas.hpp"
#include "engine/command_failures.hpp"
#include "engine/commands/connection_commands.hpp"
#include "engine/graph_validation.hpp"
#include "engine/edit_transaction.hpp"
#include "eval/ports.hpp"
#include "nodes/interface.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {
using command_helpers::active_graph;

constexpr std::string_view kInsertDot = "graph.wire.insertDot";
constexpr std::string_view kWireDelete = "graph.wire.delete";
constexpr std::string_view kSwap = "graph.wire.swap";
// Upper bound on the length of `wires`. apply_wire_edits spells the number out in its message, so
// the two must change together.
constexpr std::size_t kMaxWires = 4096;

using command_helpers::fail;




bool is_node_canvas(const CanvasTarget& canvas) { return std::holds_alternative<GraphCanvas>(canvas); }

// An element of a wire list (no element refuses).
WireRefArgs wire_ref_args(const Json& element) {
  // An element that cannot be read becomes an empty record, so the callers report it through their
  // own check for a missing `to`.
  return read_arguments<WireRefArgs>(element).value_or(WireRefArgs{});
}

// An input index written in decimal: an optional '+', then digits only.
std::optional<std::size_t> decimal_port(std::string_view text) {
  // from_chars accepts no leading plus, so one is removed here: "+2" gives 2, while "++2" still
  // fails and a lone "+" ends up empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, which refuses "2x". A minus sign or a value too large for
  // size_t sets ec. Leading zeros pass, so "007" is 7.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The id is compared at 64 bits without narrowing, so an oversized id matches no node instead of
// wrapping onto another. The result points into g.nodes and lasts only as long as that vector is
// unchanged.
const PatternNode* find_wire_pattern_node(const PatternGraph& g, std::uint64_t id) {
  for (const PatternNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

const FunctionNode* find_wire_function_node(const FunctionGraph& g, std::uint64_t id) {
  for (const FunctionNode& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

Json count_reply(std::string_view key, std::size_t n) {
  JsonObject o;
  o.insert_or_assign(key, Json(n));
  return Json(std::move(o));
}


// The dot's position: `at` when it holds two numbers finite as 32-bit floats,
// else halfway between the wire's ends; placed on the canvas.
std::expected<Float2, EngineError> dot_position(const Graph& graph, const WireInsertDotArgs& args,
                                               const Connection& wire) {
  // A given `at` is used without looking up either end. Otherwise the midpoint comes from the
  // positions of the two nodes, not of their pins: nodes at (100, 40) and (300, 80) give (200,
  // 60), before place_canvas_coordinate adjusts each axis.
  const bool snap = args.snapToGrid;
  std::optional<Float2> at = args.at;
  if (!at) {
    const Node* a = graph.find_node(wire.from);
    if (a == nullptr) return std::unexpected(EngineError(GraphError::no_node(wire.from)));
    const Node* b = graph.find_node(wire.to);
    if (b == nullptr) return std::unexpected(EngineError(GraphError::no_node(wire.to)));
    at = Float2{(a->pos[0] + b->pos[0]) * 0.5f, (a->pos[1] + b->pos[1]) * 0.5f};
  }
  return Float2{place_canvas_coordinate((*at)[0], snap), place_canvas_coordinate((*at)[1], snap)};
}

// Serves both delete and swap, since their arguments share the same fields. The returned array
// belongs to the caller's JSON, which must outlive every use of the pointer. An empty array is
// accepted here.
std::expected<const JsonArray*, EngineError> wire_list(const Json& json, std::string_view command,
                                                       std::string_view message) {
  auto args = read_arguments<WireDeleteArgs>(command, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const Json* w = args->wires;
  if (w == nullptr || !w->is_array()) return fail(command, std::string(message));
  return w->if_array();
}

}  // namespace

std::optional<std::size_t> pattern_slot_index(PatternNodeKind kind, std::string_view name) {
  // A Passthrough has a single slot with no number in its name, so "output0" is refused for it,
  // just as a plain "output" is for the other kinds.
  if (kind == PatternNodeKind::Passthrough) return name == "output" ? std::optional<std::size_t>(0) : std::nullopt;
  const std::size_t slots = pattern_kind_slots(kind);
  // Whole names are compared rather than a parsed number, so "output1" is slot 1 but "output01" or
  // "output+1" matches nothing.
  for (std::size_t i = 0; i < slots; ++i)
    if (name == "output" + std::to_string(i)) return i;
  return std::nullopt;
}

std::expected<std::vector<WireRef>, EngineError> read_wire_refs(const JsonArray& wires, const CanvasTarget& canvas,
                                                               const Session& session, std::string_view command) {
  std::vector<WireRef> refs;
  refs.reserve(wires.size());
  // Looked up at the first element that needs it and reused for the rest, so a long list costs one
  // lookup and an empty list none.
  const PatternGraph* pattern = nullptr;
  for (const Json& w : wires) {
    const WireRefArgs ref = wire_ref_args(w);
    const auto to = ref.to;
    // Ids on these canvases are stored in 32 bits. Refusing larger ones here is what keeps the
    // cast below from turning one id into another.
    if (!to || *to > std::numeric_limits<std::uint32_t>::max()) return fail(command, "invalid node id");
    if (!ref.toPort) return fail(command, "missing port");
    const std::string& text = *ref.toPort;
    std::optional<std::size_t> slot;
    if (const auto* p = std::get_if<PatternCanvas>(&canvas)) {
      if (pattern == nullptr) {
        auto g = session.fx_map_pattern(p->owner);
        if (!g) return std::unexpected(std::move(g.error()));
        pattern = *g;
      }
      // An unknown node leaves the slot empty, so it is reported as an invalid port, the same as a
      // bad slot name. On a function canvas neither the node nor the index range is looked up in
      // this loop.
      if (const PatternNode* n = find_wire_pattern_node(*pattern, *to)) slot = pattern_slot_index(n->kind, text);
    } else {
      slot = decimal_port(text);
    }
    if (!slot) return fail(command, "invalid link port");
    refs.push_back(WireRef{static_cast<std::uint32_t>(*to), *slot});
  }
  return refs;
}

std::optional<std::expected<Json, EngineError>> apply_wire_edits(Session& session, std::string_view command,
                                                                 const Json& args, bool swap) {
  using Result = std::expected<Json, EngineError>;
  auto canvas = canvas_target_from_args(session, args);
  if (!canvas) return Result(std::unexpected(std::move(canvas.error())));
  // Returned before `wires` is read, so that on the node canvas read_graph_wire_list checks the
  // list and words the errors.
  if (is_node_canvas(*canvas)) return std::nullopt;
  auto wires = wire_list(args, command, "wires must be a list of {to, toPort}");
  if (!wires) return Result(std::unexpected(std::move(wires.error())));
  if ((*wires)->size() > kMaxWires) return Result(fail(command, "at most 4096 links"));
  auto refs = read_wire_refs(**wires, *canvas, session, command);
  if (!refs) return Result(std::unexpected(std::move(refs.error())));

  const std::string_view label = swap ? "Swap links" : "Delete links";
  std::expected<void, EngineError> stored;
  if (const auto* f = std::get_if<FunctionCanvas>(&*canvas)) {
    auto source = session.function_target_graph(f->target);
    if (!source) return Result(std::unexpected(std::move(source.error())));
    // The links are changed in a copy and the result is validated as a whole before it is stored.
    // An early return therefore leaves the session's graph as it was.
    FunctionGraph copy = **source;
    if (auto r = edit_function_links(copy.nodes, *refs, swap); !r) return Result(fail(command, std::move(r.error())));
    if (auto problem = validate_function_graph_tree(copy)) return Result(fail(command, std::move(*problem)));
    stored = transact_function_labelled(session, label, f->target, std::move(copy));
  } else {
    // std::get throws on the wrong alternative. The node canvas has returned above and the
    // function canvas took the other branch, so this must be a pattern; a new kind of canvas would
    // need its own branch.
    const NodeId owner = std::get<PatternCanvas>(*canvas).owner;
    auto source = session.fx_map_pattern(owner);
    if (!source) return Result(std::unexpected(std::move(source.error())));
    PatternGraph copy = **source;
    if (auto r = edit_pattern_links(copy.nodes, *refs, swap); !r) return Result(fail(command, std::move(r.error())));
    if (auto problem = validate_pattern_graph_tree(copy)) return Result(fail(command, std::move(*problem)));
    stored = transact_pattern_labelled(session, label, owner, std::move(copy));
  }
  if (!stored) return Result(std::unexpected(std::move(stored.error())));
  return Result(count_reply(swap ? "swapped" : "deleted", (*wires)->size()));
}

std::expected<std::vector<Connection>, EngineError> read_graph_wire_list(const Session& session,
                                                                        std::string_view command, const Json& args) {
  auto wires = wire_list(args, command, "`wires` is a list of {to, toPort}");
  if (!wires) return std::unexpected(std::move(wires.error()));
  if ((*wires)->size() > kMaxWires) return fail(command, "at most " + std::to_string(kMaxWires) + " wires");
  auto g = active_graph(session.package);
  if (!g) return std::unexpected(std::move(g.error()));
  std::vector<Connection> out;
  out.reserve((*wires)->size());
  for (const Json& w : **wires) {
    const WireRefArgs ref = wire_ref_args(w);
    const auto to = ref.to;
    if (!to) return fail(command, "each wire needs `to`");
    if (!ref.toPort) return fail(command, "each wire needs `toPort`");
    const std::string& to_port = *ref.toPort;
    // Only inputs that are fed right now can be listed, so an unconnected input fails the whole
    // command rather than being skipped.
    const Connection* c = (*g)->connection_to(*to, to_port);
    if (c == nullptr) return std::unexpected(EngineError(no_wire_feeds_error(command, to_port, *to)));
    // Duplicates are refused so that the list length equals the number of wires removed, which is
    // what the delete reply reports. The scan is quadratic, at most about 8.4 million comparisons
    // for 4096 wires.
    for (const Connection& earlier : out)
      if (earlier.to == *to && earlier.toPort == to_port)
        return fail(command, "the wire into `" + to_port + "` of node " + std::to_string(*to) + " is listed twice");
    // Connections are copied, not pointed to, because the callers go on to change the graph that
    // holds them.
    out.push_back(*c);
  }
  return out;
}

std::expected<std::pair<NodeId, std::string>, EngineError> read_wire_ref(const Json& entry) {
  WireRefArgs ref = wire_ref_args(entry);
  if (!ref.to) return fail(kSwap, "invalid node id");
  if (!ref.toPort) return fail(kSwap, "missing port");
  return std::pair<NodeId, std::string>{*ref.to, std::move(*ref.toPort)};
}

std::expected<std::pair<NodeId, std::string>, EngineError> wire_source_on_canvas(const Session& session,
                                                                               const CanvasTarget& canvas,
                                                                               const Json& entry) {
  auto ref = read_wire_ref(entry);
  if (!ref) return std::unexpected(std::move(ref.error()));
  const auto& [to, to_port] = *ref;
  // One failure stands for an unknown node, a port name that does not parse and an input or slot
  // with nothing attached.
  const auto no_link = [&] { return std::unexpected(EngineError(no_link_at_port_error(to_port, to))); };
  if (is_node_canvas(canvas)) {
    auto g = active_graph(session.package);
    if (!g) return std::unexpected(std::move(g.error()));
    const Connection* c = (*g)->connection_to(to, to_port);
    if (c == nullptr) return no_link();
    return std::pair<NodeId, std::string>{c->from, c->fromPort};
  }
  if (const auto* p = std::get_if<PatternCanvas>(&canvas)) {
    auto g = session.fx_map_pattern(p->owner);
    if (!g) return std::unexpected(std::move(g.error()));
    const PatternNode* n = find_wire_pattern_node(**g, to);
    const auto slot = n != nullptr ? pattern_slot_index(n->kind, to_port) : std::nullopt;
    // The order matters: a slot is set only when n was found, so testing it first guards the uses
    // of n, and the size test guards the indexing.
    if (!slot || *slot >= n->children.size() || !n->children[*slot]) return no_link();
    // A child slot is itself where the link starts, so the reference is its own source. Two
    // pattern references thus compare equal only if they name the same slot of the same node.
    return *ref;
  }
  auto g = session.function_target_graph(std::get<FunctionCanvas>(canvas).target);
  if (!g) return std::unexpected(std::move(g.error()));
  const FunctionNode* n = to <= std::numeric_limits<std::uint32_t>::max() ? find_wire_function_node(**g, to) : nullptr;
  const auto input = n != nullptr ? decimal_port(to_port) : std::nullopt;
  if (!input || *input >= n->inputs.size() || !n->inputs[*input]) return no_link();
  // The source is the node feeding the input, under a fixed port name, so two inputs fed by one
  // node compare equal in check_swap_wires.
  return std::pair<NodeId, std::string>{*n->inputs[*input], "output"};
}

std::expected<void, EngineError> check_swap_wires(const Session& session, const Json& args) {
  auto canvas = canvas_target_from_args(session, args);
  if (!canvas) return std::unexpected(std::move(canvas.error()));
  auto wires = wire_list(args, kSwap, "wires must be a list of {to, toPort}");
  if (!wires) return std::unexpected(std::move(wires.error()));
  if ((*wires)->size() != 2) return fail(kSwap, "select exactly two links to swap");
  const Json& first = (**wires)[0];
  const Json& second = (**wires)[1];
  auto a = wire_source_on_canvas(session, *canvas, first);
  if (!a) return std::unexpected(std::move(a.error()));
  auto b = wire_source_on_canvas(session, *canvas, second);
  if (!b) return std::unexpected(std::move(b.error()));
  // Swapping two wires from the same pin would change nothing. This also catches the same wire
  // listed twice.
  if (*a == *b) return fail(kSwap, "the selected links start at the same output pin");
  // Function and pattern swaps get no connection check here; apply_wire_edits validates the edited
  // graph instead.
  if (!is_node_canvas(*canvas)) return {};
  // Both references were read by wire_source_on_canvas above.
  const auto [a_to, a_port] = *read_wire_ref(first);
  const auto [b_to, b_port] = *read_wire_ref(second);
  // Each source is tried on the other wire's input. With wires 1 to 7 and 2 to 8, this tests 2
  // into 7 and then 1 into 8, while both old wires are still in the session's graph.
  if (auto r = check_connection(session, b->first, b->second, a_to, a_port); !r) return r;
  return check_connection(session, a->first, a->second, b_to, b_port);
}

std::expected<Json, EngineError> handle_graph_wire_insert_dot(Session& session, const Json& json) {
  auto read = read_arguments<WireInsertDotArgs>(kInsertDot, json);
  if (!read) return std::unexpected(std::move(read.error()));
  const WireInsertDotArgs& args = *read;
  const std::optional<NodeId> to = read_u64_arg(json, "to");
  if (!to) return fail(kInsertDot, "`to` is required");
  if (!args.toPort) return fail(kInsertDot, "`toPort` is required");
  const std::string to_port = *args.toPort;
  auto g = active_graph(std::as_const(session.package));
  if (!g) return std::unexpected(std::move(g.error()));
  const Connection* found = (*g)->connection_to(*to, to_port);
  if (found == nullptr) return std::unexpected(EngineError(no_wire_feeds_error(kInsertDot, to_port, *to)));
  // Copied because the edit below changes the graph that `found` points into, and the wire's ends
  // are still needed after the dot is added.
  const Connection wire = *found;
  auto pos = dot_position(**g, args, wire);
  if (!pos) return std::unexpected(std::move(pos.error()));

  return EditTransaction::run(session, "Insert reroute dot", std::nullopt, [&](PackageState& p) -> EditResult {
    auto graph = active_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    Graph& gr = **graph;
    auto dot = gr.add_node("dot", *pos);
    if (!dot) return std::unexpected(EngineError(std::move(dot.error())));
    // Ports are looked up by the dot's id, so this has to follow add_node. The first input and
    // first output carry the wire through.
    const std::vector<std::string> inputs = session.node_input_ports(*dot);
    const std::vector<std::string> outputs = session.node_output_ports(*dot);
    if (inputs.empty()) return fail(kInsertDot, "the dot has no input");
    if (outputs.empty()) return fail(kInsertDot, "the dot has no output");
    if (auto r = gr.connect(wire.from, wire.fromPort, *dot, inputs.front()); !r)
      return std::unexpected(EngineError(std::move(r.error())));
    // The old wire still feeds this input when connect is called; no disconnect comes before it.
    if (auto r = gr.connect(*dot, outputs.front(), wire.to, wire.toPort); !r)
      return std::unexpected(EngineError(std::move(r.error())));
    // The new dot becomes the whole selection, replacing whatever was selected.
    p.selection.assign(1, *dot);
    JsonObject reply;
    reply.insert_or_assign("id", Json(*dot));
    return Json(std::move(reply));
  });
}

std::expected<Json, EngineError> handle_graph_wire_delete(Session& session, const Json& args) {
  // A value here, success or failure, is the final answer for a function or pattern canvas. Only
  // an empty optional continues to the node canvas.
  if (auto sub = apply_wire_edits(session, kWireDelete, args, false)) return std::move(*sub);
  auto wires = read_graph_wire_list(session, kWireDelete, args);
  if (!wires) return std::unexpected(std::move(wires.error()));
  if (wires->empty()) return fail(kWireDelete, "no wire given");
  return EditTransaction::run(session, "Delete links", std::nullopt, [&](PackageState& p) -> EditResult {
    auto graph = active_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    for (const Connection& c : *wires) (*graph)->disconnect_input(c.to, c.toPort);
    return count_reply("deleted", wires->size());
  });
}

std::expected<Json, EngineError> handle_graph_wire_swap(Session& session, const Json& args) {
  // Must come first: apply_wire_edits does not itself require exactly two wires or different
  // sources.
  if (auto r = check_swap_wires(session, args); !r) return std::unexpected(std::move(r.error()));
  if (auto sub = apply_wire_edits(session, kSwap, args, true)) return std::move(*sub);
  auto wires = read_graph_wire_list(session, kSwap, args);
  if (!wires) return std::unexpected(std::move(wires.error()));
  if (wires->size() != 2) return fail(kSwap, "select exactly two links to swap");
  const Connection a = (*wires)[0];
  const Connection b = (*wires)[1];
  return EditTransaction::run(session, "Swap links", std::nullopt, [&](PackageState& p) -> EditResult {
    auto graph = active_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    Graph& g = **graph;
    // Both inputs are emptied before either is connected, so neither old wire is present when the
    // new ones are made.
    g.disconnect_input(a.to, a.toPort);
    g.disconnect_input(b.to, b.toPort);
    const auto cycle = [](NodeId node) {
      return fail(kSwap, "swapping would feed node " + std::to_string(node) + " into itself (a cycle)");
    };
    // Any refusal by connect is reported as a cycle. With wires 1 to 2 and 2 to 3, the swap would
    // connect 2 to itself, and the message names node 2. Both inputs are already empty by then and
    // nothing here restores them; the error goes back to EditTransaction::run.
    if (!g.connect(b.from, b.fromPort, a.to, a.toPort)) return cycle(a.to);
    if (!g.connect(a.from, a.fromPort, b.to, b.toPort)) return cycle(b.to);
    return count_reply("swapped", 2);
  });
}

}  // namespace olv
