/*
 * Drives undo, redo, the undo limit and step merging by command name, using graph seeds as the
 * simplest change to observe. `run` gives back one string for either outcome, the reply as JSON
 * text or the error message, so both are compared the same way. Steps belong to a package: the
 * active one is the default target, and a `document` argument can reach a parked one. The order of
 * calls matters throughout, because each command builds on the history left by the one before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace document_history_commands_test {

using test::args;
using test::run;

PackageDocument two_graphs(std::string name) {
  PackageDocument doc(std::move(name));
  doc.graphs.push_back(Graph("a"));
  doc.graphs.push_back(Graph("b"));
  return doc;
}

std::int32_t seed_of(const Session& s, std::size_t graph) { return std::as_const(s.package.document).graphs[graph].seed; }

TEST(DocumentHistory, MergedSeedsUndoAsOneStepAndRedo) {
  Session s(two_graphs("p"), std::make_shared<SbsLibrary>());
  // This unmerged call makes a step of its own. The merged calls after it do not join it, which is
  // why the undo below returns to 7 and not to 0.
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 7})"), "null");
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 1, "merge": true})"), "null");
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 2, "merge": true})"), "null");
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 3, "merge": true})"), "null");
  EXPECT_EQ(seed_of(s, 0), 3);
  EXPECT_EQ(run(s, "edit.undo"), R"({"undone":"Random seed"})");
  EXPECT_EQ(seed_of(s, 0), 7) << "the three merged calls are one step";
  EXPECT_EQ(run(s, "edit.redo"), R"({"redone":"Random seed"})");
  EXPECT_EQ(seed_of(s, 0), 3);

  // A seed on another graph has its own merge key, and edit.finish closes
  // the group even when the key matches.
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 9, "graph": 1, "merge": true})"), "null");
  // Without this call the seeds 9 and 10 would share a merge key and become one step, and the undo
  // would not stop at 9.
  ASSERT_EQ(run(s, "edit.finish"), "null");
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 10, "graph": 1, "merge": true})"), "null");
  EXPECT_EQ(run(s, "edit.undo"), R"({"undone":"Random seed"})");
  EXPECT_EQ(seed_of(s, 1), 9);
}

TEST(DocumentHistory, DocumentArgumentAndPackagesWithoutSteps) {
  Session s(two_graphs("first"), std::make_shared<SbsLibrary>());
  ASSERT_EQ(run(s, "graph.seed", R"({"seed": 5})"), "null");
  // Adding a package makes it the active one and parks the first, which holds the only undo step.
  ASSERT_TRUE(s.add_package(two_graphs("second"), std::nullopt));
  ASSERT_EQ(s.package.document_id, 1u);

  // Only the parked package has a step: the check passes, the command acts
  // on the active package alone.
  EXPECT_EQ(run(s, "edit.undo"), "`edit.undo`: nothing to undo in this package");
  // No package has anything to redo, so the command is refused as unavailable before it runs,
  // unlike the undo above.
  EXPECT_EQ(run(s, "edit.redo"), "`edit.redo` is not available: nothing to redo");
  // Here 2.0 does not count as an unsigned integer, although it has a whole value, and an explicit
  // `null` is not the same as leaving the key out.
  for (const char* bad : {R"({"document": 2.0})", R"({"document": -1})", R"({"document": "0"})", R"({"document": null})"})
    EXPECT_EQ(run(s, "edit.undo", bad), "`edit.undo`: document must be an unsigned integer") << bad;
  // Availability is checked before the argument: 0.0 would be refused as a document, but the
  // message is about having nothing to redo.
  EXPECT_EQ(run(s, "edit.redo", R"({"document": 0.0})"), "`edit.redo` is not available: nothing to redo");
  EXPECT_EQ(run(s, "edit.undo", R"({"document": 7})"), "`package`: The inspected package is no longer open");
  EXPECT_EQ(seed_of(s, 0), 0) << "nothing changed in the active package";

  // Acts on the parked package without activating it; its seed goes from 5 to 0 and back.
  EXPECT_EQ(run(s, "edit.undo", R"({"document": 0})"), R"({"undone":"Random seed"})");
  EXPECT_EQ(std::as_const(s.parked.at(0).document).graphs[0].seed, 0);
  EXPECT_EQ(run(s, "edit.redo", R"({"document": 0})"), R"({"redone":"Random seed"})");
  EXPECT_EQ(std::as_const(s.parked.at(0).document).graphs[0].seed, 5);
}

TEST(DocumentHistory, UndoLimit) {
  Session s(two_graphs("p"), std::make_shared<SbsLibrary>());
  EXPECT_EQ(run(s, "session.history"), R"({"undoLimit":200})");
  // Values just outside the range, 0 and 10001, fail like the wrong types, and the limit keeps its
  // starting value.
  for (const char* bad : {R"({"undoLimit": 0})", R"({"undoLimit": 10001})", R"({"undoLimit": 5.0})",
                          R"({"undoLimit": "5"})", R"({"undoLimit": null})", R"({"undoLimit": -3})"})
    EXPECT_EQ(run(s, "session.history", bad), "`session.history`: undoLimit must be an integer from 1 to 10000") << bad;
  EXPECT_EQ(s.undo_limit(), 200u);

  for (int i = 1; i <= 3; ++i) ASSERT_EQ(run(s, "graph.seed", "{\"seed\": " + std::to_string(i) + "}"), "null");
  EXPECT_EQ(run(s, "session.history", R"({"undoLimit": 1})"), R"({"undoLimit":1})");
  // Lowering the limit trims the existing history at once: three separate steps shrink to one.
  EXPECT_EQ(s.package.history.undo.size(), 1u);
  EXPECT_EQ(run(s, "session.history", R"({"undoLimit": 10000})"), R"({"undoLimit":10000})");
}

}  // namespace document_history_commands_test
}  // namespace olv
