/*
 * Runs the view commands against a small session and checks the stored settings, the replies and
 * the refusal texts. Most tests go through the fixture's `execute` or through `run`, which yields
 * text to compare with a message, and then look at the session's own fields. Settings persist from
 * one command to the next within a test, so several rows and later checks depend on what ran
 * before them. Tests that confirm the document is untouched look at the undo history and the
 * modified flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "core/json_record.hpp"
#include "engine/commands/view_settings_commands.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "engine/tests/package_fixtures.hpp"

namespace olv {
namespace view_settings_test {

using test::args;
using test::run;

// Each test gets a new fixture, and with it a new session, so settings never leak from one test
// into another.
struct ViewSettings : ::testing::Test {
  Session s{document(), std::make_shared<SbsLibrary>()};

  // Builds one graph with two nodes, which the 2D view test addresses as 1 and 2. Node 9 and graph
  // 5 are used there as ones that do not exist.
  static PackageDocument document() {
    PackageDocument doc("views");
    Graph g("g");
    (void)g.add_node("uniform", {0.0f, 0.0f});
    (void)g.add_node("blend", {100.0f, 0.0f});
    doc.graphs.push_back(std::move(g));
    return doc;
  }

  std::expected<Json, EngineError> execute(std::string_view id, std::string_view text) {
    return s.execute_command(id, args(text));
  }
  // None of these commands touches the document or its history.
  void expect_document_untouched() {
    // View settings are not undoable edits: a command that added an undo step or marked the
    // package as modified would fail here.
    EXPECT_TRUE(s.package.history.undo.empty());
    EXPECT_FALSE(s.package.modified);
  }
};

TEST_F(ViewSettings, PreviewSizeIsClampedAndZeroMeansFullSize) {
  // Sizes other than zero are rounded and held between 64 and 8192: 1 becomes 64, 100.5 becomes
  // 101 and 100000 becomes 8192. Negative zero counts as zero and so means full size, while -1 is
  // refused further down.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"size": 0})", R"({"previewSize": null})"},      {R"({"size": 1})", R"({"previewSize": 64})"},
      {R"({"size": 100})", R"({"previewSize": 100})"},     {R"({"size": 100.5})", R"({"previewSize": 101})"},
      {R"({"size": 100000})", R"({"previewSize": 8192})"}, {R"({"size": -0.0})", R"({"previewSize": null})"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    // Cleared before each row, since the flag left by the previous row would otherwise hide a
    // command that fails to set it.
    s.cook_pending = false;
    auto r = execute("view.previewSize", in);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, args(out));
    EXPECT_TRUE(s.cook_pending) << "the preview cooks again at the new size";
  }
  // The last row was -0.0, so full size is stored as no value rather than as the number 0.
  EXPECT_EQ(s.preview_size, std::nullopt);
  // A negative size, a text, a missing size and null all get the same message.
  for (const char* bad : {R"({"size": -1})", R"({"size": "64"})", "{}", R"({"size": null})"})
    EXPECT_EQ(run(s, "view.previewSize", bad), "`view.previewSize`: `size` is required") << bad;
  EXPECT_EQ(s.preview_size, std::nullopt);
  expect_document_untouched();
}

TEST_F(ViewSettings, View3dStoresEachSettingWithinItsRange) {
  // `in` is the argument text, `key` the member of the reply to look at and `stored` its expected
  // value. The two names can differ: `axis` is stored as `showAxis` and `grid` as `showGrid`.
  struct Case {
    const char* in;
    const char* key;
    Json stored;
  };
  // Angles such as yaw wrap into one turn: -90 becomes 270, and 725 less two turns is 5. Pitch
  // stops at 89 either way instead of wrapping. The rows share one session, and the ignored inputs
  // rely on it: exposure is still 10 from the row before, and the grid is still on.
  const Case cases[] = {
      {R"({"yaw": -90})", "yaw", Json(270.0f)},
      {R"({"yaw": 725})", "yaw", Json(5.0f)},
      {R"({"pitch": 120})", "pitch", Json(89.0f)},
      {R"({"pitch": -120.5})", "pitch", Json(-89.0f)},
      {R"({"distance": 0})", "distance", Json(1.2f)},
      {R"({"heightScale": 2})", "heightScale", Json(0.5f)},
      {R"({"heightLevel": -1})", "heightLevel", Json(0.0f)},
      {R"({"tiling": 0})", "tiling", Json(0.1f)},
      {R"({"envRotation": -450})", "envRotation", Json(270.0f)},
      {R"({"exposure": 11})", "exposure", Json(10.0f)},
      {R"({"exposure": -1e300})", "exposure", Json(10.0f)},  // not finite as a float: ignored
      {R"({"axis": true})", "showAxis", Json(true)},
      {R"({"grid": true})", "showGrid", Json(true)},
      {R"({"grid": 1})", "showGrid", Json(true)},  // not a boolean: ignored
      {R"({"scene": 3})", "scene", Json("rounded_cube")},  // not a text: ignored
      {R"({"scene": "torus", "environment": "night"})", "environment", Json("night")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = execute("view.3d", c.in);
    ASSERT_TRUE(r) << r.error().text();
    // The reply is the whole 3D state, not just the setting that was sent.
    EXPECT_EQ(*r, to_json(s.package.view_3d));
    EXPECT_EQ(*r->get(c.key), c.stored);
  }
  // The last row set two members at once but compared only `environment`, so the scene is checked
  // here.
  EXPECT_EQ(s.package.view_3d.scene, "torus");
  expect_document_untouched();
}

TEST_F(ViewSettings, View3dTargetStaysWithinThePanLimit) {
  // The limit applies to each coordinate on its own: 100 is cut to 2, while 0 and -0.5 are already
  // inside.
  s.pan_limit = 2.0f;
  ASSERT_TRUE(execute("view.3d", R"({"target": [100, 0, -0.5]})"));
  EXPECT_EQ(s.package.view_3d.target, (Float3{2.0f, 0.0f, -0.5f}));
  // A limit that is not a usable number gives way to 5, so -100 becomes -5, 7 becomes 5 and 1
  // stays.
  for (float limit : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()}) {
    s.pan_limit = limit;
    ASSERT_TRUE(execute("view.3d", R"({"target": [-100, 7, 1]})"));
    EXPECT_EQ(s.package.view_3d.target, (Float3{-5.0f, 5.0f, 1.0f})) << limit;
  }
}

TEST_F(ViewSettings, View3dRefusalsChangeNothing) {
  const View3dState before = s.package.view_3d;
  // Several rows pair a bad member with a good one, such as `yaw` or `grid`, to show that nothing
  // is stored unless the whole call is accepted. A coordinate of 1e300 refuses the call, whereas
  // an exposure that large is merely ignored.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"target": [1, 2], "yaw": 10})", "`view.3d`: `target` is [x, y, z]"},
      {R"({"target": [1, 2, "3"]})", "`view.3d`: `target` is [x, y, z]"},
      {R"({"target": [1, 2, 1e300]})", "`view.3d`: `target` is [x, y, z]"},
      {R"({"target": null})", "`view.3d`: `target` is [x, y, z]"},
      {R"({"environment": "Studio", "pitch": 3})", "`view.3d`: unknown environment `Studio`"},
      {R"({"scene": "Cube", "grid": true})", "`view.3d`: unknown scene `Cube`"},
      {R"({"scene": "custom"})", "`view.3d`: no mesh is loaded: use view.3d.loadMesh"},
  };
  for (const auto& [in, message] : cases) EXPECT_EQ(run(s, "view.3d", in), message) << in;
  EXPECT_EQ(s.package.view_3d, before);
}

TEST_F(ViewSettings, View2dChoosesTheShownNodeAndChannel) {
  auto r = execute("view.2d", R"({"node": 2, "port": 3, "tiled": true, "channel": "a", "histogram": true})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, args(R"({"node": 2, "port": 3, "tiled": true, "channel": "a", "histogram": true})"));
  // A node without a port shows its first output; the port is not checked.
  r = execute("view.2d", R"({"node": 1.4})");
  // 1.4 is taken as node 1, and the port falls back from the earlier 3 to 0 because the call names
  // a node without one.
  EXPECT_EQ(*r->get("node"), Json(1));
  EXPECT_EQ(*r->get("port"), Json(0));
  r = execute("view.2d", R"({"port": 99, "tiled": "yes"})");
  EXPECT_EQ(*r->get("port"), Json(99));
  // The text "yes" is no boolean, so the earlier true stays and the call still succeeds.
  EXPECT_EQ(*r->get("tiled"), Json(true));

  const View2dState before = s.package.view_2d;
  // Port 1 is valid here, yet it must not be stored when the channel beside it is refused.
  EXPECT_EQ(run(s, "view.2d", R"({"channel": "rgb", "port": 1})"), "`view.2d`: `channel` is rgba, r, g, b or a");
  EXPECT_EQ(run(s, "view.2d", R"({"node": 9, "channel": "r"})"), "`view.2d`: no node 9");
  EXPECT_EQ(*execute("view.2d", "[1]"), to_json(before));  // arguments that are no object read the state
  EXPECT_EQ(s.package.view_2d, before);
  s.package.active_graph = 5;
  // The handler is called directly here, and its message has no command name in front.
  EXPECT_EQ(handle_view_2d(s, args(R"({"node": 1})")).error().text(), "no graph 5");
  EXPECT_EQ(s.package.view_2d, before);
  expect_document_untouched();
}

TEST_F(ViewSettings, LoadMeshShowsTheFileAsTheCustomScene) {
  test::TempFolder dir;
  // The extension is in capitals on purpose: the format is recognised regardless of case, and the
  // reply keeps the file's own spelling. The single face gives one triangle.
  const std::string tri = dir.write("meshes/tri.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  s.package.view_3d.scene = "sphere";
  auto r = execute("view.3d.loadMesh", R"({"path": ")" + tri + R"("})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, args(R"({"name": "tri.OBJ", "triangles": 1})"));
  EXPECT_EQ(s.package.view_3d.scene, "custom");
  ASSERT_TRUE(execute("view.3d", R"({"scene": "cube"})"));
  ASSERT_TRUE(execute("view.3d", R"({"scene": "custom"})")) << "a loaded mesh makes the custom scene available";

  // Failures keep the mesh and the scene as they were.
  s.package.view_3d.scene = "plane";
  const std::string flat = dir.write("flat.obj", "v 0 0 0\n");
  // The content is the same as in the good file, so only the extension can be the reason for the
  // refusal.
  const std::string stl = dir.write("tri.stl", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const std::string missing = dir / "missing.obj";
  // File system errors carry the command name and the path, while the complaints about the mesh
  // itself carry neither.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"path": ")" + missing + R"("})", "`view.3d.loadMesh`: " + missing + ": No such file or directory (os error 2)"},
      {R"({"path": ")" + dir.path().string() + R"("})",
       "`view.3d.loadMesh`: " + dir.path().string() + ": Is a directory (os error 21)"},
      {R"({"path": ")" + flat + R"("})", "the mesh has no triangles"},
      {R"({"path": ")" + stl + R"("})", "unsupported mesh format `stl` (OBJ, glTF or GLB)"},
      {R"({"path": 3})", "`view.3d.loadMesh`: `path` is required"},
      {"{}", "`view.3d.loadMesh`: `path` is required"},
  };
  for (const auto& [in, message] : cases) EXPECT_EQ(run(s, "view.3d.loadMesh", in), message) << in;
  // The mesh loaded first must survive the failed loads, and the scene stays `plane` rather than
  // going to `custom`.
  EXPECT_EQ(s.preview_mesh->name, "tri.OBJ");
  EXPECT_EQ(s.package.view_3d.scene, "plane");
  expect_document_untouched();
}

}  // namespace view_settings_test
}  // namespace olv
