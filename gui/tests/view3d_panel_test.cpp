// The 3D view panel: camera gestures, the double-click reset, graph drops,
// the scene bar and what the panel paints over the driver's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "geom/mesh.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/view3d/view3d_panel.hpp"
#include "render/preview_mesh.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace view3d_panel_test {

namespace tk = vrell::tk;
using testing::AppHarness;

TEST(View3dGestures, OrbitWrapsYawAndStopsPitch) {
  View3dState v;
  orbit_view3d(v, 100.f, 0.f);
  EXPECT_FLOAT_EQ(v.yaw, 355.f);
  v.yaw = 10.f;
  orbit_view3d(v, -875.f, 1000.f);  // 10 + 350 = 360 reads 0
  EXPECT_EQ(v.yaw, 0.f);
  EXPECT_EQ(v.pitch, 89.f);
  orbit_view3d(v, 0.f, -10000.f);
  EXPECT_EQ(v.pitch, -89.f);

  rotate_view3d_environment(v, -20.f);
  EXPECT_FLOAT_EQ(v.envRotation, 350.f);
}

TEST(View3dGestures, WheelZoomsWithinItsRange) {
  View3dState v;
  EXPECT_FALSE(zoom_view3d(v, 0.f));
  EXPECT_EQ(v.distance, 3.2f);
  EXPECT_TRUE(zoom_view3d(v, 100.f));
  EXPECT_NEAR(v.distance, 3.2f * std::exp(-0.2f), 1e-5f);
  zoom_view3d(v, -100.f);
  EXPECT_NEAR(v.distance, 3.2f, 1e-5f);
  zoom_view3d(v, 100000.f);
  EXPECT_EQ(v.distance, 1.2f);
  zoom_view3d(v, -100000.f);
  EXPECT_EQ(v.distance, 20.f);
}

TEST(View3dGestures, PanKeepsTheTargetWithinTheLimit) {
  PreviewMesh mesh;
  mesh.centre = {1.f, 2.f, 3.f};
  mesh.radius = 2.f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  View3dState v;
  pan_view3d(v, mesh, 100.f, 0.f, 200.f, 1.f, 0.f);
  EXPECT_EQ(v.target, (Float3{0.f, 0.f, 0.f}));

  // A drag to the right moves the target left of the eye; sideways only
  // at pitch 0 and yaw 0.
  v.pitch = 0.f;
  v.yaw = 0.f;
  pan_view3d(v, mesh, 100.f, 0.f, 200.f, 1.f, 5.f);
  EXPECT_LT(v.target[0], 0.f);
  EXPECT_NEAR(v.target[1], 0.f, 1e-5f);

  // A huge drag stops at the limit; a limit not a number or negative is 5.
  for (float limit : {nan, -1.f, std::numeric_limits<float>::infinity()}) {
    View3dState w;
    pan_view3d(w, mesh, 1e6f, 1e6f, 100.f, 1.f, limit);
    for (float t : w.target) EXPECT_LE(std::abs(t), 5.f) << limit;
    EXPECT_EQ(std::abs(w.target[1]), 5.f) << limit;
  }
  // A stored target not finite pans from the centre.
  View3dState w;
  w.target = {nan, 0.f, 0.f};
  pan_view3d(w, mesh, 0.f, 0.f, 100.f, 1.f, 5.f);
  EXPECT_EQ(w.target, (Float3{0.f, 0.f, 0.f}));
}

TEST(View3dPanelTexts, MeshNamesAndRenderTime) {
  Session s{PackageDocument("p"), std::make_shared<SbsLibrary>()};
  const std::pair<const char*, const char*> names[] = {
      {"cube", "Cube"},       {"material_ball", "Mat ball"}, {"rounded_cube", "Rounded cube"},
      {"torus", "Torus"},     {"custom", "custom"},          {"other", "other"},
  };
  for (const auto& [id, name] : names) {
    s.package.view_3d.scene = id;
    EXPECT_EQ(mesh_display_name(s), name) << id;
  }
  s.preview_mesh = CustomPreviewMesh{"rock.obj", nullptr};
  s.package.view_3d.scene = "custom";
  EXPECT_EQ(mesh_display_name(s), "rock.obj");
  EXPECT_EQ(render_time_text(42.4f), "Render time: 42 ms");
  EXPECT_EQ(render_time_text(0.f), "Render time: 0 ms");
}

// ---- the panel in the application

PackageDocument pbr_document() {
  PackageDocument doc("p");
  auto graph = build_template_graph("pbr", "Material", 6);
  EXPECT_TRUE(graph.has_value());
  if (graph) doc.graphs.push_back(std::move(*graph));
  return doc;
}

struct Panel {
  AppHarness h{Session{pbr_document(), std::make_shared<SbsLibrary>()}, UiState{}, {900.f, 700.f}};
  Panel() {
    // Renders run in the frame that starts them.
    h.app().view3d.start_thread = [](std::string_view, std::move_only_function<void()>& body) {
      body();
      return 0;
    };
    // A cube without relief keeps the renders cheap.
    h.app().session.package.view_3d.scene = "cube";
    h.app().session.package.view_3d.heightScale = 0.f;
    h.run(3);
  }
  // The widget of `role` named `label` (a menu shares some names).
  const tk::AccessNode* node(std::string_view label, tk::AccessRole role) {
    for (const tk::AccessNode& n : h.toolkit().access().nodes)
      if (n.label == label && n.role == role) return &n;
    return nullptr;
  }
  tk::Rect view() {
    const tk::AccessNode* n = node("3D view", tk::AccessRole::Image);
    if (n == nullptr) {
      ADD_FAILURE() << "no 3D view";
      return {};
    }
    return n->rect;
  }
  View3dState& state() { return h.app().session.package.view_3d; }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id + " " + json_text(c.args));
    return out;
  }
};

TEST(View3dPanel, DragOrbitsWithoutACommandAndDoubleClickResets) {
  Panel p;
  const tk::Rect v = p.view();
  const tk::Vec2 from{v.center().x - 50.f, v.center().y};
  p.h.toolkit().move(from).press(from);
  p.h.step();
  for (int i = 1; i <= 4; ++i) {
    p.h.toolkit().move(from + tk::Vec2{25.f * static_cast<float>(i), 0.f});
    p.h.step();
  }
  p.h.toolkit().release(from + tk::Vec2{100.f, 0.f});
  p.h.step();
  EXPECT_NEAR(p.state().yaw, 355.f, 1e-3f);
  EXPECT_EQ(p.state().pitch, 25.f);
  EXPECT_TRUE(p.sent().empty());

  for (int i = 0; i < 2; ++i) {
    p.h.toolkit().press(v.center());
    p.h.step();
    p.h.toolkit().release(v.center());
    p.h.step();
  }
  EXPECT_EQ(p.sent(), (std::vector<std::string>{
                          R"(view.3d {"distance":3.2,"pitch":25.0,"target":[0.0,0.0,0.0],"yaw":35.0})"}));
  EXPECT_EQ(p.state().yaw, 35.f);
}

TEST(View3dPanel, WheelZoomsOverTheView) {
  Panel p;
  const tk::Rect v = p.view();
  p.h.toolkit().move(v.center());
  p.h.step();
  p.h.toolkit().push(tk::ev::MouseWheel{{0.f, 100.f}});
  p.h.step();
  EXPECT_NEAR(p.state().distance, 3.2f * std::exp(-0.2f), 1e-4f);
}

TEST(View3dPanel, GraphOfAnotherPackageActivatesItFirst) {
  Panel p;
  Session& s = p.h.app().session;
  const std::uint64_t first = s.package.document_id;
  ASSERT_TRUE(s.execute_command("file.newPackage", Json(JsonObject{})));
  p.h.step();
  p.h.clear_commands();
  const tk::Rect v = p.view();
  p.h.toolkit().move(v.center()).press(v.center());
  p.h.step();
  p.h.ctx().set_drag_payload(GraphDragPayload{"Material", first});
  p.h.toolkit().move(v.center() + tk::Vec2{4.f, 4.f});
  p.h.step();
  p.h.toolkit().release(v.center() + tk::Vec2{4.f, 4.f});
  p.h.step();
  EXPECT_EQ(p.sent(), (std::vector<std::string>{"package.activate {\"document\":" + std::to_string(first) + "}",
                                                R"(view.3d.outputs {"graph":"Material"})"}));
  EXPECT_EQ(s.package.document_id, first);

  // A graph of the active package only assigns (no double click either).
  p.h.clear_commands();
  p.h.toolkit().clock().advance(1.0);
  p.h.toolkit().press(v.center());
  p.h.step();
  p.h.ctx().set_drag_payload(GraphDragPayload{"Material", first});
  p.h.step();
  p.h.toolkit().release(v.center());
  p.h.step();
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(view.3d.outputs {"graph":"Material"})"}));
}

constexpr const char* kNoMaterialHint =
    "Assign an image with View in 3D view, or connect Output nodes with material usages";

TEST(View3dPanel, SceneBarAlphaToggleAndPictureFromTheDriver) {
  Panel p;
  const tk::AccessNode* scene = p.node("Scene", tk::AccessRole::ComboBox);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->value, "Cube");
  const tk::AccessNode* alpha = p.node("Show alpha channel", tk::AccessRole::Button);
  ASSERT_NE(alpha, nullptr);
  // The node lives in this frame's tree only: keep the point, not the node.
  const tk::Vec2 at = alpha->rect.center();
  p.h.toolkit().move(at).press(at);
  p.h.step();
  p.h.toolkit().release(at);
  p.h.step();
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(view.3d {"alphaView":true})"}));
  EXPECT_TRUE(p.state().alphaView);

  // Within a few frames the driver has shown a picture of the view.
  for (int i = 0; i < 40 && !p.h.app().view3d.last_image; ++i) {
    p.h.toolkit().clock().advance(0.05);
    p.h.step();
  }
  EXPECT_TRUE(p.h.app().view3d.texture.has_value());
  EXPECT_TRUE(p.h.app().view3d.last_image.has_value());
  // The cooked material's images are shown: no hint of how to get them.
  EXPECT_TRUE(p.h.app().view3d.material_shown);
  EXPECT_FALSE(p.h.toolkit().find_text(kNoMaterialHint).has_value());
}

TEST(View3dPanel, HintForNoMaterialIsWrappedInsideANarrowView) {
  // No material outputs: the view says how to get a picture, and in a view
  // narrower than the sentence every word of it stays inside.
  AppHarness h{Session{PackageDocument("p"), std::make_shared<SbsLibrary>()}, UiState{}, {900.f, 700.f}};
  h.app().view3d.start_thread = [](std::string_view, std::move_only_function<void()>& body) {
    body();
    return 0;
  };
  h.run(3);
  tk::Rect view;
  for (const tk::AccessNode& n : h.toolkit().access().nodes)
    if (n.label == "3D view" && n.role == tk::AccessRole::Image) view = n.rect;
  const std::string hint = kNoMaterialHint;
  ASSERT_GT(tk::FixedAdvanceText::advance(tk::FontId{11.f}) * static_cast<float>(hint.size()), view.width());
  const std::optional<tk::PaintRecord> text = h.toolkit().find_text(hint);
  ASSERT_TRUE(text.has_value());
  EXPECT_GE(text->rect.min.x, view.min.x);
  EXPECT_LE(text->rect.max.x, view.max.x);
  EXPECT_GT(text->rect.height(), tk::FixedAdvanceText{}.row_height(tk::FontId{11.f}));
  EXPECT_EQ(text->fill, tk::Color32::rgb(150, 150, 150));
}

}  // namespace view3d_panel_test
}  // namespace olv::gui
