/*
 * Runs the 3D view commands on a session by name and compares their reply text, which is the
 * result as JSON or the error message. The state under test is the package's material assignment,
 * mapping a material channel to a graph, node and port, together with the flag that asks for a new
 * cook. Commands that change the assignment are checked against a stored copy, and refusals must
 * leave both it and the flag alone. Further tests cover resetting the camera and scene, and which
 * commands remain usable with no package open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace material_preview_commands_test {

using test::args;
using test::run;

// The atomic sample (nodes: 1 input value, 2 value processor, 3 pixel
// processor, 4 FX-map, 5 blend, 6 blur, 7 output "height", 8 output of the
// value processor), then a second material graph and a Function Graph.
Session sample_session() {
  // The order of the graphs matters: the tests address the sample as 0, "second" as 1 and "fn" as
  // 2. "second" holds one uniform node and no output node, so it offers no material usage to find.
  auto doc = build_atomic_sample_graph();
  EXPECT_TRUE(doc);
  Graph second("second");
  (void)second.add_node("uniform", {0, 0});
  doc->graphs.push_back(std::move(second));
  Graph function("fn");
  function.function = FunctionGraph{};
  doc->graphs.push_back(std::move(function));
  return Session(std::move(*doc), std::make_shared<SbsLibrary>());
}

constexpr std::string_view kAssign = "view.3d.assign";

TEST(MaterialPreview, OutputsByUsage) {
  Session s = sample_session();
  // Cleared first so that the check after the command shows that the command itself asked for a
  // cook.
  s.cook_pending = false;
  EXPECT_EQ(run(s, "view.3d.outputs"),
            R"({"channels":{"height":{"graph":0,"node":7,"port":"output"}},"graph":0})");
  EXPECT_TRUE(s.cook_pending);
  // Assigning material channels is view state: it marks nothing as modified and adds no undo step.
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.package.history.undo.empty());

  // Without reset an explicit channel the graph does not fill stays; with
  // reset the computed channels and the graph replace everything.
  ASSERT_EQ(run(s, "view.3d.assign", R"({"channel": "normal", "node": 6, "reset": true})"),
            R"({"channels":{"normal":{"graph":0,"node":6,"port":"output"}},"graph":null})");
  // Height is filled in beside the explicit normal channel, and the null graph left by the
  // assignment with reset is kept too.
  EXPECT_EQ(run(s, "view.3d.outputs"),
            R"({"channels":{"height":{"graph":0,"node":7,"port":"output"},"normal":{"graph":0,"node":6,"port":"output"}},"graph":null})");
  // The graph may be given by name; the reply holds its index.
  EXPECT_EQ(run(s, "view.3d.outputs", R"({"reset": true, "graph": "Atomic_sample"})"),
            R"({"channels":{"height":{"graph":0,"node":7,"port":"output"}},"graph":0})");

  EXPECT_EQ(run(s, "view.3d.clear"), "null");
  EXPECT_EQ(s.package.material_assignment, MaterialAssignment{});
  EXPECT_EQ(run(s, "view.3d.outputs", R"({"reset": true})"),
            R"({"channels":{"height":{"graph":0,"node":7,"port":"output"}},"graph":0})");

  // Both refusals below are measured against this copy, so a command that cleared the channels
  // before failing would be caught.
  const MaterialAssignment before = s.package.material_assignment;
  EXPECT_EQ(run(s, "view.3d.outputs", R"({"graph": 1})"),
            "`view.3d.outputs`: no image outputs have supported material usages; assign an image to a channel with "
            "View in 3D view");
  EXPECT_EQ(run(s, "view.3d.outputs", R"({"graph": 2})"),
            "`view.3d.outputs`: a Function Graph has no material image outputs");
  EXPECT_EQ(s.package.material_assignment, before);
}

TEST(MaterialPreview, AssignChecksEachArgument) {
  Session s = sample_session();
  // "Diffuse" is accepted as another name for baseColor, and the reply uses the canonical
  // spelling.
  EXPECT_EQ(run(s, "view.3d.assign", R"({"channel": "Diffuse", "node": 6})"),
            R"({"channels":{"baseColor":{"graph":0,"node":6,"port":"output"}},"graph":0})");
  // Channel names ignore case, node 6.5 comes out as node 7, and port index 0 is stored by its
  // name, "output".
  EXPECT_EQ(run(s, "view.3d.assign", R"({"channel": "OPACITY", "node": 6.5, "port": 0})"),
            R"({"channels":{"baseColor":{"graph":0,"node":6,"port":"output"},"opacity":{"graph":0,"node":7,"port":"output"}},"graph":0})");
  // With no node argument the selection decides, and here 7 is taken rather than 5. Reset also
  // drops the two channels assigned before.
  s.package.selection = {5, 7};
  EXPECT_EQ(run(s, "view.3d.assign", R"({"channel": "height", "port": "output", "reset": true})"),
            R"({"channels":{"height":{"graph":0,"node":7,"port":"output"}},"graph":null})");

  const MaterialAssignment before = s.package.material_assignment;
  s.cook_pending = false;
  // Each row spoils one thing. Node 2 is refused because it yields a value, not an image. Port
  // names are case-sensitive, unlike channel names. A null graph counts as given and is refused,
  // while a missing one means the current graph. Another graph needs an explicit node, although
  // nodes 5 and 7 are still selected here.
  const struct {
    const char* args;
    std::string error;
  } failures[] = {
      {R"({"channel": "albedo", "node": 6})", "choose a supported material channel"},
      {R"({"channel": 3, "node": 6})", "choose a supported material channel"},
      {R"({"node": 6})", "choose a supported material channel"},
      {R"({"channel": "normal", "node": -1})", "node must be an ID"},
      {R"({"channel": "normal", "node": "4"})", "node must be an ID"},
      {R"({"channel": "normal", "node": 99})", "no node 99"},
      {R"({"channel": "normal", "node": 2})",
       "the 3D view needs an image, not a scalar, vector or unresolved output"},
      {R"({"channel": "normal", "node": 7, "port": 1})", "no such image output port"},
      {R"({"channel": "normal", "node": 7, "port": "Output"})", "no such image output port"},
      {R"({"channel": "normal", "node": 7, "port": -1})", "no such image output port"},
      {R"({"channel": "normal", "node": 7, "port": [0]})", "no such image output port"},
      {R"({"channel": "normal", "graph": 1})", "node is required for another graph"},
      {R"({"channel": "normal", "graph": null, "node": 6})", "graph must be an index or name"},
      {R"({"channel": "normal", "graph": 99, "node": 6})", "no graph 99"},
      {R"({"channel": "normal", "graph": "nope", "node": 6})", "no graph `nope`"},
      {R"({"channel": "normal", "graph": "fn", "node": 1})", "a Function Graph has no material image outputs"},
  };
  for (const auto& f : failures) {
    const std::string text = run(s, kAssign, f.args);
    // Lookups by number fail with a bare message, without the command name in front. Testing for
    // "no graph 9" rather than "no graph" keeps the row with the name `nope`, which does carry the
    // prefix, out of this group.
    const bool graph_error = f.error.starts_with("no node") || f.error.starts_with("no graph 9");
    EXPECT_EQ(text, graph_error ? f.error : "`view.3d.assign`: " + f.error) << f.args;
  }
  s.package.selection.clear();
  EXPECT_EQ(run(s, kAssign, R"({"channel": "normal"})"), "`view.3d.assign`: select a node or supply its ID");
  // Checked once after the whole run: no refusal in between may have left a trace.
  EXPECT_EQ(s.package.material_assignment, before);
  EXPECT_FALSE(s.cook_pending);
}

TEST(MaterialPreview, ResetRestoresTheSceneAndKeepsTheMaterial) {
  Session s = sample_session();
  // Makes sure that a material exists, since keeping an empty one would prove nothing.
  ASSERT_NE(run(s, "view.3d.outputs", R"({"reset": true})").find("height"), std::string::npos);
  s.package.view_3d.scene = "torus";
  s.package.view_3d.yaw = 90.0f;
  s.package.view_3d.target = {1.0f, 2.0f, 3.0f};
  s.package.view_3d.transparency = false;
  const MaterialAssignment material = s.package.material_assignment;
  s.cook_pending = false;
  EXPECT_EQ(run(s, "view.3d.reset"), "null");
  EXPECT_EQ(s.package.view_3d, View3dState{});
  // The defaults are also spelled out, because the comparison with View3dState{} would follow any
  // change made to them.
  EXPECT_EQ(s.package.view_3d.scene, "rounded_cube");
  EXPECT_EQ(s.package.view_3d.yaw, 35.0f);
  EXPECT_EQ(s.package.view_3d.pitch, 25.0f);
  EXPECT_EQ(s.package.material_assignment, material);
  EXPECT_FALSE(s.cook_pending);
}

TEST(MaterialPreview, AvailabilityWithoutPackage) {
  Session s = sample_session();
  // Leaves the session with no open package, as the first reply below confirms. Reset and clear
  // still succeed in that state, whereas filling channels needs a graph to read.
  s.clear_parked_packages();
  EXPECT_EQ(run(s, "explorer.paste"), "`explorer.paste` is not available: no package is open");
  EXPECT_EQ(run(s, "file.reload"), "`file.reload` is not available: the package has no file to reload");
  EXPECT_EQ(run(s, "view.3d.reset"), "null");
  EXPECT_EQ(run(s, "view.3d.clear"), "null");
  EXPECT_EQ(run(s, "view.3d.outputs"), "`view.3d.outputs` is not available: no graph is open");
}

}  // namespace material_preview_commands_test
}  // namespace olv
