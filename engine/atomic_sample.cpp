/*
 * Builds a small demonstration package in memory and opens a session on it. The helpers make the
 * function graphs and the FX-map pattern; build_atomic_sample_graph then adds the nodes, sets
 * their parameters and declared inputs, and connects them, in that order, since parameters and
 * wires refer to nodes by the ids that adding returned. The first error found ends the build and
 * is returned. open_sample_session turns such an error into a log line on an untitled session.
 */
#include "engine/atomic_sample.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace olv {

namespace {

using Ids = std::array<std::uint32_t, 2>;

// Doubles the value input "brightness".
FunctionGraph doubled_brightness() {
  // Nodes are added inputs first, because a later node names its inputs by the ids the earlier
  // calls returned.
  FunctionGraph f;
  const std::uint32_t get = f.add_node("get_float1", {}, Value::of_text("brightness"));
  const std::uint32_t two = f.add_constant_node(Value::of_float(2.0f));
  f.output = f.add_node("mul", Ids{get, two}, std::nullopt);
  return f;
}

// The pixel's x position times the value input "brightness".
FunctionGraph x_times_brightness() {
  FunctionGraph f;
  const std::uint32_t pos = f.add_node("get_float2", {}, Value::of_text("$pos"));
  // Component 0 of the position is x.
  const std::uint32_t x = f.add_node("swizzle1", std::array<std::uint32_t, 1>{pos}, Value::of_int(0));
  const std::uint32_t brightness = f.add_node("get_float1", {}, Value::of_text("brightness"));
  f.output = f.add_node("mul", Ids{x, brightness}, std::nullopt);
  return f;
}

// An offset of length 0.3 turned by a quarter turn of pi per pattern number.
FunctionGraph turning_offset() {
  FunctionGraph f;
  const std::uint32_t number = f.add_node("get_float1", {}, Value::of_text("$number"));
  // 0.7853982 is pi / 4, or 45 degrees, so number 2 turns the offset by 90 degrees and the eight
  // copies made by sample_pattern spread over one full turn.
  const std::uint32_t step = f.add_constant_node(Value::of_float(0.7853982f));
  const std::uint32_t theta = f.add_node("mul", Ids{number, step}, std::nullopt);
  const std::uint32_t rho = f.add_constant_node(Value::of_float(0.3f));
  // The length goes first and the angle second; swapping the two ids would turn a fixed angle into
  // a varying length.
  f.output = f.add_node("cartesian", Ids{rho, theta}, std::nullopt);
  return f;
}

// Iterate (8 copies) over a switch and a quadrant whose offset turns with
// the copy's number.
std::expected<PatternGraph, EngineError> sample_pattern() {
  // The children and the root below are written as the literal ids 1, 2 and 3, so the three adds
  // must run in this order on a fresh graph: the node at index i has id i + 1.
  PatternGraph p;
  for (PatternNodeKind kind : {PatternNodeKind::Addnode, PatternNodeKind::Markov2, PatternNodeKind::Paramset})
    if (auto id = p.add_node(kind); !id) return std::unexpected(EngineError(EngineError::Plain{id.error()}));
  // References into p.nodes are taken after the last add, so no later add can move the nodes
  // beneath them.
  PatternNode& iterate = p.nodes[0];
  iterate.position = {160.0f, 0.0f};
  // The iterating node leads to the switch (2) and also straight to the quadrant (3).
  iterate.children = {2u, 3u};
  iterate.parameters.insert_or_assign("numberadded", Value::of_int(8));
  PatternNode& choose = p.nodes[1];
  choose.position = {0.0f, 192.0f};
  // The first branch is left empty; the second leads to the same quadrant that the iterating node
  // uses.
  choose.children = {std::nullopt, 3u};
  PatternNode& quadrant = p.nodes[2];
  quadrant.position = {160.0f, 384.0f};
  quadrant.parameters.insert_or_assign("patterntype", Value::of_int(3));
  quadrant.parameters.insert_or_assign("patternsize", Value::of_float2({0.12f, 0.12f}));
  quadrant.parameters.insert_or_assign("opacity", Value::of_float4({0.5f, 0.5f, 0.5f, 1.0f}));
  quadrant.parameters.insert_or_assign("frameoffset", Value::of_function(turning_offset()));
  p.root = 1;
  return p;
}

struct SampleNode {
  const char* def;
  Float2 pos;
};

}  // namespace

std::expected<PackageDocument, EngineError> build_atomic_sample_graph() {
  PackageDocument document("Atomic sample");
  Graph g("Atomic_sample");
  // Sizes are powers of two: 8 stands for 2^8 = 256 pixels a side.
  g.size = {8, 8};

  // The order matters: ids are stored by index and unpacked below into a to f, out_height and
  // out_value. A node inserted in the middle would shift the names after it.
  constexpr std::array<SampleNode, 8> layout{{{"input_value", {0, 0}},
                                              {"value_processor", {200, 0}},
                                              {"pixel_processor", {400, 0}},
                                              {"fx_map", {400, 220}},
                                              {"blend", {600, 0}},
                                              {"blur", {800, 0}},
                                              {"output", {1000, 0}},
                                              {"output", {400, -200}}}};
  std::array<NodeId, 8> id{};
  for (std::size_t i = 0; i < layout.size(); ++i) {
    auto added = g.add_node(layout[i].def, layout[i].pos);
    if (!added) return std::unexpected(EngineError(added.error()));
    id[i] = *added;
  }
  const auto [a, b, c, d, e, f, out_height, out_value] = id;

  // Each write finds its node again by id.
  auto node = [&g](NodeId n) -> std::expected<Node*, EngineError> {
    Node* found = g.find_node(n);
    if (found == nullptr) return std::unexpected(EngineError(GraphError::no_node(n)));
    return found;
  };
  // Replaces the parameter if the node already has it. A missing node comes back as an error and
  // nothing is written.
  auto set = [&](NodeId n, const char* parameter, Value value) -> std::expected<void, EngineError> {
    auto target = node(n);
    if (!target) return std::unexpected(target.error());
    (*target)->params.insert_or_assign(parameter, std::move(value));
    return {};
  };
  // Declares a Float input called "brightness", the port name that the wires into b and c use and
  // that their function graphs read.
  auto value_input = [&](NodeId n) -> std::expected<void, EngineError> {
    auto target = node(n);
    if (!target) return std::unexpected(target.error());
    (*target)->inputValues.insert_or_assign("brightness", TypeCode(TypeCode::Float));
    return {};
  };
  auto pattern = sample_pattern();
  if (!pattern) return std::unexpected(pattern.error());

  // The braced list is evaluated in full, left to right, before the loop tests its first element.
  // A failed step therefore does not stop the later ones; the loop then reports the first failure.
  for (auto step : {set(a, "default", Value::of_float(0.35f)),
                    set(a, "identifier", Value::of_text("brightness")),
                    value_input(b),
                    set(b, "function", Value::of_function(doubled_brightness())),
                    set(c, "function", Value::of_function(x_times_brightness())),
                    set(c, "color_mode", Value::of_bool(false)),
                    value_input(c),
                    set(d, "pattern", Value::of_pattern_graph(std::move(*pattern))),
                    set(e, "mode", Value::of_enum(1)),
                    set(f, "intensity", Value::of_float(1.5f)),
                    set(out_height, "usage", Value::of_enum(4)),
                    set(out_height, "identifier", Value::of_text("height")),
                    set(out_value, "identifier", Value::of_text("brightness_value")),
                    set(out_value, "usage", Value::of_enum(9))})
    if (!step) return std::unexpected(step.error());

  // With the default 0.35, b doubles the value to 0.7 and sends it to both c and out_value; where
  // the x position is 0.5, c then gives 0.35. The blend takes the FX-map as foreground and c as
  // background.
  const struct {
    NodeId from;
    NodeId to;
    const char* port;
  } wires[] = {{a, b, "brightness"}, {b, c, "brightness"}, {d, e, "foreground"}, {c, e, "background"},
               {e, f, "input"},      {f, out_height, "input"}, {b, out_value, "input"}};
  for (const auto& w : wires)
    if (auto made = g.connect(w.from, "output", w.to, w.port); !made) return std::unexpected(EngineError(made.error()));

  document.graphs.push_back(std::move(g));
  return document;
}

std::expected<PackageDocument, EngineError> build_atomic_sample_with_input() {
  auto document = build_atomic_sample_graph();
  // An error, or a document without graphs, is handed back unchanged; front() below needs at least
  // one graph.
  if (!document || document->graphs.empty()) return document;
  // The value node reads the graph input of its identifier, so setting the
  // input changes what the sample cooks; its default is the node's own.
  ExposedParameter brightness;
  // The id must match the "identifier" text set on the value node, and the default below must
  // match that node's "default"; change them together.
  brightness.id = "brightness";
  brightness.label = "Brightness";
  brightness.default_value = Value::of_float(0.35f);
  brightness.description = "The value the sample's functions double and multiply by";
  document->graphs.front().exposed.push_back(std::move(brightness));
  return document;
}

Session open_sample_session() { return open_sample_session(build_atomic_sample_graph); }

// The builder is passed in, so the fallback can be reached with one that fails. On success the
// document is moved into the session.
Session open_sample_session(const std::function<std::expected<PackageDocument, EngineError>()>& build) {
  std::expected<PackageDocument, EngineError> sample = build();
  if (sample) return Session(std::move(*sample), load_sbs_library());
  Session session = Session::new_untitled();
  session.log_message("Could not create the atomic sample: " + sample.error().text());
  return session;
}

}  // namespace olv
