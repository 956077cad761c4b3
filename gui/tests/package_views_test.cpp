// A package file opens on the graph last worked on, with its 3D shape and
// camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/state/ui_view.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace package_views_test {

using testing::AppHarness;

Session three_graphs_at(std::string path) {
  PackageDocument doc("p");
  for (const char* name : {"first", "second", "third"}) doc.graphs.push_back(Graph(name));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.package.path = std::move(path);
  return s;
}

TEST(PackageViews, AReopenedFileShowsItsLastGraphShapeAndCamera) {
  UiState kept;
  {
    AppHarness h(three_graphs_at("/p/a.sbs"), UiState{});
    h.step();
    Session& s = h.app().session;
    ASSERT_TRUE(s.execute_command("graph.open", *parse_json(R"({"graph":2})")));
    ASSERT_TRUE(s.execute_command("view.3d", *parse_json(R"({"scene":"torus","yaw":80,"distance":5,"target":[0.5,0,0]})")));
    h.step();
    kept = h.app().ui_state;
  }
  ASSERT_EQ(kept.package_views.size(), 1u);
  EXPECT_EQ(kept.package_views[0].graph, "third");
  // Through the settings text, as between two runs.
  auto text = ui_state_settings_text(kept);
  ASSERT_TRUE(text);
  const StoredUiState stored = read_stored_ui_state(*text);
  EXPECT_TRUE(stored.reset.empty());
  EXPECT_EQ(stored.state.package_views, kept.package_views);

  AppHarness again(three_graphs_at("/p/a.sbs"), stored.state);
  again.run(2);
  const PackageState& p = again.app().session.package;
  EXPECT_EQ(p.active_graph, 2u);
  EXPECT_EQ(p.view_3d.scene, "torus");
  EXPECT_EQ(p.view_3d.yaw, 80.0f);
  EXPECT_EQ(p.view_3d.distance, 5.0f);
  EXPECT_EQ(p.view_3d.target[0], 0.5f);

  // Another file, or a stored graph that is gone: the package opens as it is.
  for (const char* path : {"/p/b.sbs", "/p/a.sbs"}) {
    UiState other = stored.state;
    other.package_views[0].graph = std::string(path) == "/p/a.sbs" ? "gone" : "third";
    AppHarness h(three_graphs_at(path), other);
    h.run(2);
    EXPECT_EQ(h.app().session.package.active_graph, 0u) << path;
  }
}

}  // namespace package_views_test
}  // namespace olv::gui
