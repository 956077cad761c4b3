// Headless method dispatch, commands and batches.
#include <gtest/gtest.h>

#include "automation/headless.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace headless_dispatch_test {

// Drives a headless backend through `dispatch`, the way a client would, and compares replies and
// error texts word for word. The fixture's backend opens a sample package with file access denied,
// so these tests touch no package files; `failure` turns a refused call into its text for
// comparison. State is checked from outside through the session: `node_count` before and after a
// call shows whether it changed the active graph. The last test calls `build_batch_reply`
// directly, with no backend, to pin the shape of a batch reply.
std::size_t node_count(const HeadlessBackend& b) {
  const Session& s = b.session();
  return s.package.document.graphs[s.package.active_graph].nodes.size();
}

class DispatchTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so nodes added in one test are not seen by
  // another.
  HeadlessBackend backend = HeadlessBackend::open_sample(FileAccess::denied());

  // Returns an empty string when the call succeeds, so a comparison with the expected text fails
  // too. The default `null` stands for a request without parameters.
  std::string failure(std::string_view method, std::string_view params = "null") {
    auto r = backend.dispatch(method, test::args(params));
    EXPECT_FALSE(r.has_value()) << method;
    return r ? std::string() : r.error().text();
  }
};

TEST_F(DispatchTest, MethodsAndRefusals) {
  EXPECT_EQ(*backend.dispatch("ping", Json()), Json("pong"));
  auto methods = backend.dispatch("methods", Json());
  ASSERT_TRUE(methods.has_value());
  // The text is compared whole, so adding, renaming or reordering a method needs a change here.
  EXPECT_EQ(json_text(*methods),
            R"(["ping","methods","session.inspect","command.list","command.run","command.batch","package.open",)"
            R"("package.save","bitmap.import","outputs.export","material.export","render"])");
  for (const char* gui : {"ui.inspect", "ui.screenshot", "view.screenshot"})
    EXPECT_EQ(failure(gui), "`" + std::string(gui) +
                                "` needs the running app (olvenic --control <port>); headless renders use `render`");
  for (const char* unknown : {"Ping", "ui", "view", ""})
    EXPECT_EQ(failure(unknown), "unknown method `" + std::string(unknown) + "` (see `methods`)");
  EXPECT_EQ(failure("command.run", "{}"), "`id` is required");
  // An `id` of the wrong type gets the same answer as an absent one.
  EXPECT_EQ(failure("command.run", R"({"id":5})"), "`id` is required");
  EXPECT_EQ(failure("package.open", "[1,2]"), "`path` is required");
  EXPECT_EQ(failure("render", R"({"width":-1})"), "`width` must be a whole number");
  // Two parameters are wrong here, and the error names `width`: it is checked before `yaw`.
  EXPECT_EQ(failure("render", R"({"view":"3d","yaw":"x","width":2.5})"), "`width` must be a whole number");
  EXPECT_EQ(failure("render", R"({"hq":1})"), "`hq` must be true or false");
}

TEST_F(DispatchTest, CommandsRunOnTheSessionWithTheHostPathGuard) {
  const std::size_t before = node_count(backend);
  auto added = backend.dispatch("command.run", test::args(R"({"id":"graph.node.add","params":{"def":"uniform"}})"));
  ASSERT_TRUE(added.has_value()) << added.error().text();
  EXPECT_TRUE(added->get("id") != nullptr);
  EXPECT_EQ(node_count(backend), before + 1);
  // Adding a node leaves a cook pending; the `session.inspect` below does that cook, so the flag
  // is false after it.
  EXPECT_TRUE(backend.session().cook_pending);
  auto report = backend.dispatch("session.inspect", Json());
  ASSERT_TRUE(report.has_value());
  EXPECT_FALSE(backend.session().cook_pending);

  const std::string refusal = "` with host paths is disabled for automation; use package_open, package_save, "
                              "bitmap_import or outputs_export";
  EXPECT_EQ(failure("command.run", R"({"id":"file.export","params":{}})"), "`file.export" + refusal);
  EXPECT_EQ(failure("command.run", R"({"id":"view.3d.loadMesh","params":{"path":"m.obj"}})"),
            "`view.3d.loadMesh" + refusal);
  EXPECT_EQ(failure("command.run", R"({"id":"nope.never"})"), "unknown command `nope.never`");

  // With host access the same kind of command passes the path guard, and the failure comes from
  // the engine, as the error kind shows.
  HeadlessBackend host = HeadlessBackend::open_sample(FileAccess::host());
  auto opened = host.run_command("file.open", test::args(R"({"path":"/nonexistent/olvenic/x.sbs"})"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), AutomationError::Kind::Engine);

  auto listed = backend.dispatch("command.list", test::args(R"({"filter":"graph.node.add"})"));
  ASSERT_TRUE(listed.has_value());
  ASSERT_TRUE(listed->is_array());
  EXPECT_FALSE(listed->if_array()->empty());
}

TEST_F(DispatchTest, BatchesStopAtTheFirstFailure) {
  const std::size_t before = node_count(backend);
  const std::string add = R"({"id":"graph.node.add","params":{"def":"uniform"}})";
  std::string many = R"({"steps":[)";
  // 257 steps is one past the limit of 256. The whole batch is refused before its first step, so
  // the node count stays as it was.
  for (int i = 0; i < 257; ++i) many += (i ? "," : "") + add;
  many += "]}";
  EXPECT_EQ(failure("command.batch", many), "at most 256 steps per batch");
  EXPECT_EQ(node_count(backend), before);
  EXPECT_EQ(failure("command.batch", R"({"steps":{}})"), "`steps` must be an array of {id, params}");
  EXPECT_EQ(failure("command.batch", "{}"), "`steps` must be an array of {id, params}");

  EXPECT_EQ(json_text(*backend.dispatch("command.batch", test::args(R"({"steps":[]})"))),
            R"({"completed":0,"failed":null,"results":[]})");

  // Three steps: a good add, an add of an unknown definition, a good add. Step 0 completes, step 1
  // fails and step 2 does not run, so `completed` is 1, the failed index is 1 and the graph gains
  // one node.
  auto reply = backend.dispatch(
      "command.batch", test::args(R"({"steps":[)" + add + R"(,{"id":"graph.node.add","params":{"def":"no_such"}},)" + add +
                             "]}"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply->get("completed"), Json(1));
  EXPECT_EQ(reply->get("results")->if_array()->size(), 1u);
  const Json* failed = reply->get("failed");
  ASSERT_TRUE(failed != nullptr && failed->is_object());
  EXPECT_EQ(*failed->get("index"), Json(1));
  EXPECT_EQ(*failed->get("id"), Json("graph.node.add"));
  EXPECT_NE(failed->get("error")->if_string()->find("unknown node `no_such`"), std::string::npos)
      << json_text(*failed);
  EXPECT_EQ(node_count(backend), before + 1);

  // A step without an `id` runs as the command with the empty name and fails at index 0, so the
  // step `5` after it is not reported.
  auto unnamed = backend.dispatch("command.batch", test::args(R"({"steps":[{"params":{}},5]})"));
  EXPECT_EQ(json_text(*unnamed->get("failed")), R"({"error":"unknown command ``","id":"","index":0})");
}

TEST(BatchReplyTest, ShapeWithAndWithoutFailure) {
  // `completed` is the number of results: two here, which is also the index of the step that
  // failed.
  EXPECT_EQ(json_text(build_batch_reply({Json(1), Json("a")}, BatchFailure{2, "x.y", "boom"})),
            R"({"completed":2,"failed":{"error":"boom","id":"x.y","index":2},"results":[1,"a"]})");
  EXPECT_EQ(json_text(build_batch_reply({}, std::nullopt)), R"({"completed":0,"failed":null,"results":[]})");
}

}  // namespace headless_dispatch_test
}  // namespace olv
