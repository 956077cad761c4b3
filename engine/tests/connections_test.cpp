/*
 * Exercises wiring nodes through the connect and disconnect handlers on one fixed eight-node
 * graph. A request is read from JSON, its ports are filled in or checked, types and cycles are
 * tested, and only then does the wire list change, as one undo step. The tests hold refused
 * requests to a strict rule: the document, the undo history and, where checked, the modified flag
 * stay as they were. Wire order is compared too, because a new wire goes to the end of the list.
 * Each test starts from a fresh session, as node ids and wires carry over between calls.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/connection_commands.hpp"
#include "engine/json_args.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace connections_test {

using test::args;

// 1 uniform, 2 blend, 3 input_value (float), 4 dot, 5 output, 6 pixel
// processor with a Float3 value input "v" and a Float one "f", 7 blur, 8 a
// graph instance with a Float3 input, an image input and an input of code 8.
PackageDocument document() {
  // Ids follow the order of the `add_node` calls, starting at 1, so reordering the list of
  // definitions would break every id used in the tests below.
  PackageDocument doc("p");
  Graph g("g");
  for (const char* def :
       {"uniform", "blend", "input_value", "dot", "output", "pixel_processor", "blur", "graph_instance"})
    (void)g.add_node(def, {0, 0});
  g.find_node(6)->inputValues.insert_or_assign("v", TypeCode(TypeCode::Float3));
  g.find_node(6)->inputValues.insert_or_assign("f", TypeCode(TypeCode::Float));
  GraphInstance instance;
  instance.graph = "elsewhere";
  instance.inputs = {{"vec", 1024}, {"img", kColorImagePortCode}, {"odd", 8}};
  instance.outputs = {{"out", kColorImagePortCode}};
  // Assigned after the instance is filled in, because the node takes a copy.
  g.find_node(8)->instance = instance;
  doc.graphs.push_back(std::move(g));
  return doc;
}

Session new_session() { return Session(document(), std::make_shared<SbsLibrary>()); }

const Graph& graph(const Session& s) { return std::as_const(s.package.document).graphs[0]; }

// Gives an empty string on success, so comparing it with an expected message also fails when a
// call wrongly succeeds.
std::string error_text(const auto& r) { return r ? std::string() : r.error().text(); }

TEST(ReadU64Arg, NumbersRoundAndSaturate) {
  // Halves round up (2.5 gives 3) and values too large for 64 bits saturate at the maximum.
  // Negative zero reads as 0, but -0.5 is refused rather than rounded. A missing key, another JSON
  // type and an argument that is not an object all give nothing.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"({"k": 5})", 5},
      {R"({"k": 2.5})", 3},
      {R"({"k": 3.6})", 4},
      {R"({"k": 0.49})", 0},
      {R"({"k": -0.0})", 0},
      {R"({"k": 1e30})", std::numeric_limits<std::uint64_t>::max()},
      {R"({"k": 18446744073709551615})", std::numeric_limits<std::uint64_t>::max()},
      {R"({"k": -1})", std::nullopt},
      {R"({"k": -0.5})", std::nullopt},
      {R"({"k": "7"})", std::nullopt},
      {R"({"k": true})", std::nullopt},
      {R"({"k": null})", std::nullopt},
      {R"({"k": [1]})", std::nullopt},
      {R"({"other": 1})", std::nullopt},
      {R"([1])", std::nullopt},
      {R"(4)", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_u64_arg(args(text), "k"), want) << text;
}

TEST(GraphConnect, DefaultPortsAndReplacedWires) {
  Session s = new_session();
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 1, "to": 2})")));
  // Neither port was named: the source falls back to `output`, and the target to the first input
  // that accepts an image, `foreground`.
  EXPECT_EQ(graph(s).connections, (std::vector<Connection>{{1, "output", 2, "foreground"}}));
  // The first compatible input is taken even when already wired.
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 7, "to": 2})")));
  // An input holds one wire, so the wire from node 7 takes the place of the one from node 1.
  EXPECT_EQ(graph(s).connections, (std::vector<Connection>{{7, "output", 2, "foreground"}}));
  // Fractional ids round: 3.6 is node 4 (the dot), which takes an image.
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 1, "to": 3.6})")));
  // Connecting again what is already wired moves the wire to the end, as a step.
  const std::size_t steps = s.package.history.undo.size();
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 7, "to": 2, "toPort": "foreground"})")));
  // Before this call the list was 7 to 2, then 1 to 4. The repeated wire is taken out and added at
  // the end, which swaps the two.
  EXPECT_EQ(graph(s).connections,
            (std::vector<Connection>{{1, "output", 4, "input"}, {7, "output", 2, "foreground"}}));
  EXPECT_EQ(s.package.history.undo.size(), steps + 1);
  EXPECT_EQ(s.package.history.undo.back().label, "Connect");
  EXPECT_TRUE(s.package.modified);
}

TEST(GraphConnect, TypeAndPortChecks) {
  // Among the refusals, a bad `fromPort` lists the node's outputs when `toPort` is left out and
  // gives the short form when it is named. A negative or textual id counts as missing, so the
  // message says the argument is required. A present `detach` must be complete: `null` already
  // fails for lack of `to`. Node 7 wired to itself is reported as a cycle.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"from": 3, "to": 6, "toPort": "v"})", "`graph.connect`: input `v` requires Float3"},
      {R"({"from": 1, "to": 6, "toPort": "v"})", "`graph.connect`: input `v` requires Float3"},
      {R"({"from": 3, "to": 7, "toPort": "input"})", "`graph.connect`: input `input` requires an image"},
      {R"({"from": 3, "to": 8, "toPort": "img"})", "`graph.connect`: input `img` requires an image"},
      {R"({"from": 3, "to": 8, "toPort": "odd"})", "`graph.connect`: input `odd` requires an image"},
      {R"({"from": 1, "to": 8, "toPort": "vec"})", "`graph.connect`: input `vec` requires Float3"},
      {R"({"from": 1, "to": 2, "toPort": "nope"})", "`graph.connect`: no input `nope` on node 2"},
      {R"({"from": 1, "fromPort": "bad", "to": 2})", "`graph.connect`: no output `bad` on node 1 (its outputs: output)"},
      {R"({"from": 1, "fromPort": "bad", "to": 2, "toPort": "mask"})", "`graph.connect`: no output `bad` on node 1"},
      {R"({"from": 99, "to": 2})", "`graph.connect`: no node 99 to connect from in graph `g` (session.inspect lists its nodes)"},
      {R"({"from": 1, "to": 99})", "`graph.connect`: no node 99 to connect to in graph `g` (session.inspect lists its nodes)"},
      {R"({"from": 1, "to": 99, "toPort": "input"})",
       "`graph.connect`: no node 99 to connect to in graph `g` (session.inspect lists its nodes)"},
      {R"({"from": 3, "to": 7})", "`graph.connect`: no input of node 7 takes output `output` of node 3 (its inputs: input); name one with `toPort`"},
      {R"({"from": 1, "to": 1, "toPort": "x"})", "`graph.connect`: no input `x` on node 1"},
      {R"({"from": 7, "to": 7})", "that connection would make a cycle"},
      {R"({"from": -1, "to": 2})", "`graph.connect`: `from` is required"},
      {R"({"from": 1, "to": "2"})", "`graph.connect`: `to` is required"},
      {R"({"from": 1, "to": 2, "detach": null})", "`graph.connect`: detach needs `to`"},
      {R"({"from": 1, "to": 2, "detach": {"to": 2}})", "`graph.connect`: detach needs `toPort`"},
      {R"({"from": 1, "to": 2, "detach": {"to": 2, "toPort": "mask"}})",
       "`graph.connect`: the detached wire no longer exists"},
  };
  for (const auto& [text, message] : cases) {
    // A new session for each row keeps one request from influencing the next, and lets the empty
    // history be checked exactly.
    Session s = new_session();
    const PackageDocument before = s.package.document;
    EXPECT_EQ(error_text(handle_graph_connect(s, args(text))), message) << text;
    EXPECT_EQ(s.package.document, before) << text;
    EXPECT_TRUE(s.package.history.undo.empty()) << text;
    EXPECT_FALSE(s.package.modified) << text;
  }
  // Here only acceptance matters. Dots and outputs take a value as well as an image, unlike the
  // image inputs refused above.
  const char* accepted[] = {
      R"({"from": 3, "to": 4})",                   // a value into a dot
      R"({"from": 3, "to": 5})",                   // and into an output
      R"({"from": 3, "to": 6, "toPort": "f"})",   // same value type
      R"({"from": 3, "to": 6})",                   // the first input that fits is "f"
      R"({"from": 1, "to": 8, "toPort": "img"})",  // image into an image port of an instance
  };
  for (const char* text : accepted) {
    Session s = new_session();
    EXPECT_TRUE(handle_graph_connect(s, args(text))) << text;
  }
  Session s = new_session();
  // `v` wants a Float3 and the source gives a Float, so the search passes over it and settles on
  // `f`. An empty string stands for no match.
  EXPECT_EQ(first_compatible_input(s, 3, "output", 6).value_or(""), "f");
  EXPECT_EQ(first_compatible_input(s, 1, "output", 6).value_or(""), "input0");
  // A value arriving through a dot keeps its type.
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 3, "to": 4})")));
  // The dot has no type of its own to offer: the check looks through it to node 3, whose Float
  // does not fit the Float3 input. `check_connection` is asked directly, so no wire is made.
  EXPECT_EQ(error_text(check_connection(s, 4, "output", 6, "v")), "`graph.connect`: input `v` requires Float3");
  EXPECT_TRUE(check_connection(s, 4, "output", 6, "f"));
}

TEST(GraphConnect, CyclesAreRefusedWithoutAStep) {
  Session s = new_session();
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 1, "to": 2})")));
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 2, "to": 7})")));
  const PackageDocument before = s.package.document;
  const std::size_t steps = s.package.history.undo.size();
  // With 1 to 2 and 2 to 7 in place, a wire from 7 back to 2 would close the loop 2, 7, 2. The
  // `mask` input is free, so it is the cycle alone that refuses it.
  EXPECT_EQ(error_text(handle_graph_connect(s, args(R"({"from": 7, "to": 2, "toPort": "mask"})"))),
            "that connection would make a cycle");
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(s.package.history.undo.size(), steps);
}

TEST(GraphConnect, DetachMovesAWireInOneStep) {
  Session s = new_session();
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 1, "to": 2, "toPort": "background"})")));
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 2, "to": 7})")));
  const PackageDocument wired = s.package.document;

  // `detach` names the wire being dragged, which must start at the same node as the new one. The
  // wire at `background` comes from node 1, the request from node 7.
  EXPECT_EQ(error_text(handle_graph_connect(
                s, args(R"({"from": 7, "to": 2, "toPort": "mask", "detach": {"to": 2, "toPort": "background"}})"))),
            "`graph.connect`: the detached wire has a different source");
  // Onto an input that closes a cycle: refused, the dragged wire stays.
  EXPECT_EQ(error_text(handle_graph_connect(
                s, args(R"({"from": 2, "to": 2, "toPort": "mask", "detach": {"to": 7, "toPort": "input"}})"))),
            "that connection would make a cycle");
  // Covers both refusals: a detach that fails must not leave the old wire removed.
  EXPECT_EQ(s.package.document, wired);

  const std::size_t steps = s.package.history.undo.size();
  ASSERT_TRUE(handle_graph_connect(
      s, args(R"({"from": 1, "to": 2, "toPort": "mask", "detach": {"to": 2, "toPort": "background"}})")));
  // The wire at `background` is gone and the one at `mask` sits at the end, so the wire from 2 to
  // 7 moves to the front.
  EXPECT_EQ(graph(s).connections, (std::vector<Connection>{{2, "output", 7, "input"}, {1, "output", 2, "mask"}}));
  // Removing and adding count as one step, so one undo puts the dragged wire back where it was.
  EXPECT_EQ(s.package.history.undo.size(), steps + 1);
  // Detaching from the input it lands on leaves one wire there.
  ASSERT_TRUE(handle_graph_connect(
      s, args(R"({"from": 1, "to": 2, "toPort": "mask", "detach": {"to": 2, "toPort": "mask"}})")));
  EXPECT_EQ(graph(s).connections, (std::vector<Connection>{{2, "output", 7, "input"}, {1, "output", 2, "mask"}}));

  // Two undos are needed: the first takes back the detach onto the same input, which left the
  // wires unchanged but still made a step, and the second takes back the move to `mask`.
  ASSERT_TRUE(s.undo_active());
  ASSERT_EQ(s.undo_active(), "Connect");
  EXPECT_EQ(s.package.document, wired);
}

TEST(GraphDisconnect, RemovesOneInputsWire) {
  Session s = new_session();
  ASSERT_TRUE(handle_graph_connect(s, args(R"({"from": 1, "to": 2})")));
  const PackageDocument wired = s.package.document;
  const std::size_t steps = s.package.history.undo.size();
  // An unknown node and a free input give the same message, since the lookup is for a wire at that
  // input. `to` is checked before `toPort`, so a `null` argument complains about `to`.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"to": 2, "toPort": "mask"})", "`graph.disconnect`: nothing is connected there"},
      {R"({"to": 42, "toPort": "foreground"})", "`graph.disconnect`: nothing is connected there"},
      {R"({"to": -2, "toPort": "foreground"})", "`graph.disconnect`: `to` is required"},
      {R"({"to": 2, "toPort": 3})", "`graph.disconnect`: `toPort` is required"},
      {R"(null)", "`graph.disconnect`: `to` is required"},
  };
  for (const auto& [text, message] : refused) {
    EXPECT_EQ(error_text(handle_graph_disconnect(s, args(text))), message) << text;
    EXPECT_EQ(s.package.document, wired) << text;
    EXPECT_EQ(s.package.history.undo.size(), steps) << text;
  }
  ASSERT_TRUE(handle_graph_disconnect(s, args(R"({"to": 2, "toPort": "foreground"})")));
  EXPECT_TRUE(graph(s).connections.empty());
  EXPECT_EQ(s.package.history.undo.back().label, "Disconnect");
  ASSERT_EQ(s.undo_active(), "Disconnect");
  // Undo restores the document exactly, including the removed wire.
  EXPECT_EQ(s.package.document, wired);
}

TEST(GraphConnect, NeedsAnActiveGraph) {
  Session s = new_session();
  // The document has one graph, at index 0, so index 3 points at nothing. Both handlers then fail
  // with the plain graph error, with or without a named source port, and record no step.
  s.package.active_graph = 3;
  EXPECT_EQ(error_text(handle_graph_connect(s, args(R"({"from": 1, "to": 2, "toPort": "mask"})"))), "no graph 3");
  EXPECT_EQ(error_text(handle_graph_connect(s, args(R"({"from": 1, "fromPort": "output", "to": 2, "toPort": "mask"})"))),
            "no graph 3");
  EXPECT_EQ(error_text(handle_graph_disconnect(s, args(R"({"to": 2, "toPort": "mask"})"))), "no graph 3");
  EXPECT_TRUE(s.package.history.undo.empty());
}

}  // namespace connections_test
}  // namespace olv
