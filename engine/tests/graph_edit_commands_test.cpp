// The wiring, node-adding and cooking commands run through the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace graph_edit_commands_test {

using test::args;

// Success maps to an empty string, so one comparison against the expected message fails both when
// the command is accepted by mistake and when it is refused with other words.
std::string error_text(const auto& r) { return r ? std::string() : r.error().text(); }

TEST(GraphEditCommands, RunThroughTheDispatcher) {
  Session s = open_sample_session();
  const PackageDocument sample = s.package.document;
  // A node wired to itself is the shortest cycle. The refusal must also leave no undo step, which
  // the next check covers.
  EXPECT_EQ(error_text(s.execute_command("graph.connect", args(R"({"from": 6, "to": 6})"))),
            "that connection would make a cycle");
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_EQ(error_text(s.execute_command("graph.disconnect", args(R"({"to": 3, "toPort": "input0"})"))),
            "`graph.disconnect`: nothing is connected there");
  // Command ids are matched with case, so the capital G alone makes this id unknown.
  EXPECT_EQ(error_text(s.execute_command("Graph.node.add", args(R"({"def": "blur"})"))),
            "unknown command `Graph.node.add`");

  // `connectFrom` wires node 6 into the new node as part of the same command. The later disconnect
  // at node 9's `input` succeeds only because that wire exists, yet the three commands leave three
  // undo steps, not four.
  auto added = s.execute_command("graph.node.add", args(R"({"def": "blur", "connectFrom": {"node": 6}})"));
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(*added, args(R"({"id": 9})"));
  ASSERT_TRUE(s.execute_command("graph.connect", args(R"({"from": 9, "to": 7})")));
  ASSERT_TRUE(s.execute_command("graph.disconnect", args(R"({"to": 9, "toPort": "input"})")));
  EXPECT_EQ(s.package.history.undo.size(), 3u);
  // Steps come back newest first, each undo returning the label of the step it reverted. After the
  // third one the document must equal the copy taken at the start.
  EXPECT_EQ(s.undo_active(), "Disconnect");
  EXPECT_EQ(s.undo_active(), "Connect");
  EXPECT_EQ(s.undo_active(), "Add node");
  EXPECT_EQ(s.package.document, sample);

  // Cooking reports the 8 nodes left after the undos, node 9 being gone, and must not alter the
  // document.
  auto cooked = s.execute_command("graph.cook", args("{}"));
  ASSERT_TRUE(cooked) << cooked.error().text();
  EXPECT_EQ(cooked->get("nodes")->if_array()->size(), 8u);
  EXPECT_EQ(s.package.document, sample);

  // Without a graph the commands are not available.
  s.package.active_graph = 1;
  // The arguments are empty on purpose: availability has to be decided before arguments are looked
  // at, or `graph.connect` would complain about its missing ends instead.
  for (const char* id : {"graph.connect", "graph.disconnect", "graph.node.add", "graph.cook"})
    EXPECT_EQ(error_text(s.execute_command(id, args("{}"))), "`" + std::string(id) + "` is not available: no graph is open");
}

TEST(GraphEditCommands, WrongTypedArgumentsChangeNothing) {
  const char* commands[] = {"graph.connect", "graph.disconnect", "graph.node.add", "graph.cook"};
  const char* arguments[] = {
      "null",
      "[]",
      "7",
      R"("graph.connect")",
      R"({"from": {}, "to": [], "fromPort": 1, "toPort": null, "detach": "x"})",
      R"({"from": 1, "to": 2, "fromPort": [], "toPort": {}, "detach": [1, 2]})",
      R"({"from": 1, "to": 2, "detach": {"to": true, "toPort": 5}})",
      R"({"to": 1e300, "toPort": ""})",
      R"({"def": ["blur"], "params": 5, "at": "x", "snapToGrid": "yes", "label": [], "connectFrom": []})",
      R"({"def": "blur", "params": [1, 2], "at": [null, 1], "connectFrom": {"node": -7, "port": {}}})",
      R"({"def": "blend", "params": {"mode": "multiply", "opacity": [1]}})",
      R"({"def": "uniform", "params": {"color": {"t": "color", "v": "red"}}})",
      R"({"graph": {}, "full": []})",
      R"({"graph": true})",
      R"({"graph": 1e300})",
  };
  for (const char* id : commands) {
    // Each of the 60 pairs gets a fresh session, because some arguments may be accepted and would
    // change the document for the pairs after them.
    for (const char* text : arguments) {
      Session s = open_sample_session();
      const PackageDocument before = s.package.document;
      auto parsed = parse_json(text);
      ASSERT_TRUE(parsed) << text;
      const Json& a = *parsed;
      auto r = s.execute_command(id, a);
      // A command may tolerate odd arguments, so success is not checked further. A refusal must
      // carry a message and leave both the document and the undo history as they were.
      if (!r) {
        EXPECT_FALSE(r.error().text().empty()) << id << " " << text;
        EXPECT_EQ(s.package.document, before) << id << " " << text;
        EXPECT_TRUE(s.package.history.undo.empty()) << id << " " << text;
      }
    }
  }
}

}  // namespace graph_edit_commands_test
}  // namespace olv
