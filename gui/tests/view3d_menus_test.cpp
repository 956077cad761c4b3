// The 3D view's menu bar and the small menu bodies: what each menu shows
// from the session and the exact commands its items send.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/view3d/menu_bodies.hpp"
#include "gui/view3d/view3d_menus.hpp"
#include "vrell-libs/dialogs/file_dialog.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {
namespace view3d_menus_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
using Labels = std::vector<std::string>;

// One captured engine command. The arguments are kept as JSON text, so the tests compare key order
// and number format too: "25.0" and "25" would differ.
struct Sent {
  std::string id;
  std::string args;
};

// A package with one "pbr" graph whose outputs feed the material.
PackageDocument pbr_document() {
  PackageDocument doc("p");
  auto graph = build_template_graph("pbr", "Material", 8);
  EXPECT_TRUE(graph.has_value());
  // EXPECT_TRUE records a failure but carries on, so this check is what keeps an empty result from
  // being dereferenced.
  if (graph) doc.graphs.push_back(std::move(*graph));
  return doc;
}

// Records the dialogs asked for; none ever answers.
class SilentDialogs : public vrell::DialogPlatform {
 public:
  // Gets one entry per make_job call, so its size is the number of dialogs that were really
  // requested.
  std::vector<vrell::PlatformDialogOptions> shown;
  vrell::DialogJob make_job(vrell::FileDialogKind, vrell::PlatformDialogOptions options) override {
    shown.push_back(std::move(options));
    return [] { return vrell::DialogAnswer::none(); };
  }
  // Workers are kept, never run: the dialog stays open.
  std::vector<std::move_only_function<void()>> bodies;
  // Takes the worker out of the caller's hands and returns true as if a thread had started. Since
  // the body is only stored, the job from make_job doesn't run.
  bool start_thread(std::string_view, std::move_only_function<void()>& body) override {
    bodies.push_back(std::move(body));
    return true;
  }
};

// The menu bar over a real application object.
struct Bar {
  tk::testing::Harness h{{1200.f, 900.f}};
  OlvenicApp app{Session{pbr_document(), std::make_shared<SbsLibrary>()}, UiState{}};
  // Passed to view3d_menu_bar by reference. It lives beside the app, not in the session's package,
  // so package commands don't reach it.
  bool environment_background = false;
  std::vector<Sent> sent;
  // Shared with the app's dialog runner, which lets a test read the requests after the runner has
  // been set up.
  std::shared_ptr<SilentDialogs> dialogs = std::make_shared<SilentDialogs>();

  Bar() {
    // The lambda holds this, so a Bar has to stay where it was constructed. The id is a view and
    // is copied into a string because the record outlives the call. Recording doesn't replace
    // execution: the session still changes, as the camera and reset tests check.
    app.on_engine_command = [this](std::string_view id, const Json& args) {
      sent.push_back({std::string(id), json_text(args)});
    };
    app.file_dialog = make_file_dialog_runner(app.dialog_wake, dialogs);
  }
  // The default script is one step without input, so frame() just redraws. The menu bar is built
  // anew from app inside the callback, so a session edit made between frames shows on the next
  // one.
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      view3d_menu_bar(app, root, environment_background);
    });
  }
  // Returns the first match in access order, or null. Pass a role when a caption and its control
  // share the same text. The pointer refers to the harness's current nodes, so look it up again
  // after running a frame.
  const tk::AccessNode* node(std::string_view label, std::optional<tk::AccessRole> role = std::nullopt) const {
    // A label publishes its text as its value.
    for (const tk::AccessNode& n : h.access().nodes)
      if ((n.label == label || (n.role == tk::AccessRole::Label && n.value == label)) && (!role || n.role == *role))
        return &n;
    return nullptr;
  }
  tk::Vec2 at(std::string_view label) const {
    const tk::AccessNode* n = node(label);
    // Non-fatal, so the test goes on and clicks near the bottom right corner of the 1200 x 900
    // window instead of dereferencing null.
    if (n == nullptr) ADD_FAILURE() << "no node " << label;
    return n ? n->rect.center() : tk::Vec2{1190.f, 890.f};
  }
  void open(std::string_view menu) {
    // The first frame lays out the bar so at() can find the menu title, the second delivers the
    // click, and the third draws the opened menu so its items can be looked up.
    frame();
    frame(script::click(at(menu)));
    frame();
  }
  void click(std::string_view label) {
    frame(script::click(at(label)));
    // The extra frame lets the effect of the click, such as a closed popup, settle before
    // is_open() or node() is asked.
    frame();
  }
  bool is_open() { return h.ctx().any_popup_open(); }
  Labels items_beside(std::string_view first) const {
    const tk::AccessNode* f = node(first);
    // A missing anchor gives a one-entry list such as "<no Cube>", so the failed comparison names
    // the label that wasn't found.
    if (f == nullptr) return {"<no " + std::string(first) + ">"};
    Labels out;
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.parent == f->parent && !n.label.empty()) out.push_back(n.label);
    return out;
  }
  std::string last(std::string_view id) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->id == id) return it->args;
    return "<none>";
  }
};

TEST(View3dMenuBar, SixMenusInOrder) {
  Bar b;
  b.frame();
  EXPECT_EQ(b.items_beside("Material"), (Labels{"Material", "Scene", "Camera", "Environment", "Display", "Renderer"}));
}

TEST(View3dMenuBar, CameraPresetsSendAnglesDistanceAndTargetAndClose) {
  const std::pair<const char*, const char*> cases[] = {
      {"Default", R"({"distance":3.2,"pitch":25.0,"target":[0.0,0.0,0.0],"yaw":35.0})"},
      {"Front", R"({"distance":3.2,"pitch":0.0,"target":[0.0,0.0,0.0],"yaw":0.0})"},
      {"Top", R"({"distance":3.2,"pitch":89.0,"target":[0.0,0.0,0.0],"yaw":0.0})"},
      {"Side", R"({"distance":3.2,"pitch":0.0,"target":[0.0,0.0,0.0],"yaw":90.0})"},
  };
  for (const auto& [label, args] : cases) {
    // A fresh Bar per case, so last() can't return the command of an earlier preset.
    Bar b;
    b.open("Camera");
    b.click(label);
    EXPECT_EQ(b.last("view.3d"), args) << label;
    EXPECT_FALSE(b.is_open()) << label;
  }
  Bar b;
  // Starts away from the preset's yaw, so reading 0 afterwards shows that the command reached the
  // session and wasn't merely sent.
  b.app.session.package.view_3d.yaw = 200.f;
  b.open("Camera");
  b.click("Top");
  EXPECT_EQ(b.app.session.package.view_3d.yaw, 0.f);
  EXPECT_EQ(b.app.session.package.view_3d.pitch, 89.f);
}

TEST(View3dMenuBar, MaterialLinesNameGraphAndNodeOrUnassigned) {
  Bar b;
  const std::array<std::string, 8> lines = material_slot_lines(b.app.session);
  EXPECT_TRUE(lines[0].starts_with("Base color: Material / ")) << lines[0];
  EXPECT_EQ(lines[7], "Opacity: Unassigned");

  EXPECT_TRUE(material_slots_assigned(b.app.session));

  // Clear closes the menu and sends {}.
  b.open("Material");
  // Fatal, because the next line dereferences the node.
  ASSERT_NE(b.node("Clear material assignments"), nullptr);
  EXPECT_TRUE(b.node("Clear material assignments")->enabled);
  // Cleared first, so a true value afterwards can only come from what the click set off.
  b.app.session.cook_pending = false;
  b.click("Clear material assignments");
  EXPECT_EQ(b.last("view.3d.clear"), "{}");
  EXPECT_FALSE(b.is_open());
  EXPECT_TRUE(b.app.session.cook_pending);
  EXPECT_FALSE(material_slots_assigned(b.app.session));

  // With all eight lines "Unassigned" (here after the clear, below with the
  // graph's outputs deleted) there is nothing to clear: the item is greyed
  // out and a click on it sends nothing.
  for (const auto stale : {false, true}) {
    SCOPED_TRACE(stale);
    Bar s;
    if (stale) {
      // Only the nodes are erased; the material assignment keeps pointing at them, which makes its
      // slots stale rather than empty.
      Graph& g = s.app.session.package.document.graphs[0];
      erase_if(g.nodes, [](const Node& n) { return n.def == "output"; });
    } else {
      s.app.session.package.material_assignment = {};
    }
    // A stale slot (its node deleted) reads "Unassigned", not a failure.
    for (const std::string& line : material_slot_lines(s.app.session))
      EXPECT_TRUE(line.ends_with(": Unassigned")) << line;
    EXPECT_FALSE(material_slots_assigned(s.app.session));
    s.open("Material");
    EXPECT_NE(s.node("Normal: Unassigned"), nullptr);
    ASSERT_NE(s.node("Clear material assignments"), nullptr);
    EXPECT_FALSE(s.node("Clear material assignments")->enabled);
    s.click("Clear material assignments");
    EXPECT_EQ(s.last("view.3d.clear"), "<none>");
  }
}

TEST(View3dMenuBar, SceneEntriesAndResetKeepTheBackgroundFlag) {
  Bar b;
  b.open("Scene");
  EXPECT_EQ(b.items_beside("Cube"), (Labels{"Cube", "Cylinder", "Plane", "Sphere", "Mat ball", "Rounded cube", "Torus",
                                            "Load mesh...", "Reset scene"}));
  // A session with untouched view settings starts on the rounded cube.
  EXPECT_EQ(b.node("Rounded cube")->selected, std::optional<bool>(true));
  b.click("Torus");
  EXPECT_EQ(b.last("view.3d"), R"({"scene":"torus"})");
  EXPECT_FALSE(b.is_open());

  // A loaded mesh is listed by its file name after "Load mesh...".
  b.app.session.preview_mesh = CustomPreviewMesh{"rock.obj", nullptr};
  b.open("Scene");
  const Labels with_mesh = b.items_beside("Cube");
  // The nine fixed entries plus the mesh. "Load mesh..." is at index 7, so the file name lands at
  // 8 and "Reset scene" moves to 9.
  ASSERT_EQ(with_mesh.size(), 10u);
  EXPECT_EQ(with_mesh[8], "rock.obj");
  b.click("rock.obj");
  EXPECT_EQ(b.last("view.3d"), R"({"scene":"custom"})");

  // Both values are moved off their defaults. The reset returns tiling from 3 to 1 because it is
  // part of the package, while the flag has to stay true.
  b.environment_background = true;
  b.app.session.package.view_3d.tiling = 3.f;
  b.open("Scene");
  b.click("Reset scene");
  EXPECT_EQ(b.last("view.3d.reset"), "{}");
  EXPECT_EQ(b.app.session.package.view_3d.tiling, 1.f);
  EXPECT_TRUE(b.environment_background);
}

TEST(View3dMenuBar, LoadMeshAsksForMeshFilesOnce) {
  Bar b;
  b.open("Scene");
  b.click("Load mesh...");
  EXPECT_FALSE(b.is_open());
  // The click only queues the request; this call starts it. Without it nothing would reach
  // SilentDialogs.
  start_queued_file_dialog(b.app);
  // A second request while the first dialog is open is dropped.
  b.open("Scene");
  b.click("Load mesh...");
  start_queued_file_dialog(b.app);
  // The stored worker never finished, so the first dialog still counts as open and the second
  // request must not add an entry.
  ASSERT_EQ(b.dialogs->shown.size(), 1u);
  ASSERT_FALSE(b.dialogs->shown[0].filters.empty());
  EXPECT_EQ(b.dialogs->shown[0].filters[0].name, "Meshes");
  EXPECT_TRUE(b.sent.empty());
}

TEST(View3dMenuBar, DisplayCheckboxesSendTheirKeyAndBackgroundSendsNothing) {
  Bar b;
  b.open("Display");
  // The menu stays open after a checkbox click, so the next checkbox can be clicked without
  // opening it again.
  b.frame(script::click(b.at("Show alpha channel")));
  EXPECT_EQ(b.last("view.3d"), R"({"alphaView":true})");
  EXPECT_TRUE(b.is_open());
  b.frame(script::click(b.at("Transparency (alpha)")));
  // A checkbox sends the toggled value: transparency starts on, so the first click sends false,
  // while the other two start off and send true.
  EXPECT_EQ(b.last("view.3d"), R"({"transparency":false})");
  b.frame(script::click(b.at("Flip normal map Y (DirectX)")));
  EXPECT_EQ(b.last("view.3d"), R"({"normalYFlip":true})");
  // Emptied so that the check below covers the background click alone.
  b.sent.clear();
  b.frame(script::click(b.at("Environment background")));
  EXPECT_TRUE(b.environment_background);
  EXPECT_TRUE(b.sent.empty());
  EXPECT_TRUE(b.is_open());
}

TEST(View3dMenuBar, PreviewSizeComboSendsTheSize) {
  Bar b;
  b.open("Display");
  b.frame(script::click(b.at("Preview resolution")));
  // The first click drops the list down; this frame draws its rows so "Full size" can be found.
  b.frame();
  b.frame(script::click(b.at("Full size")));
  // Full size is sent as 0, not as a pixel count.
  EXPECT_EQ(b.last("view.previewSize"), R"({"size":0})");
}

TEST(View3dMenuBar, SlidersSendTheirValueHeightDepthAsAFraction) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Renderer", "Height depth (% of the mesh size)", R"({"heightScale":0.2})"},
      {"Renderer", "Tiling", R"({"tiling":8.0})"},
      {"Renderer", "Height level (0 = rises out of the surface)", R"({"heightLevel":1.0})"},
      {"Environment", "Exposure", R"({"exposure":4.0})"},
      {"Environment", "Rotation", R"({"envRotation":360.0})"},
  };
  for (const auto& [menu, label, args] : cases) {
    Bar b;
    b.open(menu);
    // The role filter matters here: a label node with the same text could otherwise be returned
    // and its rectangle clicked instead of the track.
    const tk::AccessNode* track = b.node(label, tk::AccessRole::Slider);
    ASSERT_NE(track, nullptr) << label;
    // One pixel inside the right edge still hits the track and gives the value at its end. Height
    // depth reads 20 percent there and is sent as 20 / 100 = 0.2.
    b.frame(script::click({track->rect.max.x - 1.f, track->rect.center().y}));
    EXPECT_EQ(b.last("view.3d"), args) << label;
    EXPECT_TRUE(b.is_open()) << label;
  }
  Bar b;
  b.open("Renderer");
  // The slider shows percent, so 4.0 here stands for a stored fraction of 0.04.
  EXPECT_EQ(b.node("Height depth (% of the mesh size)", tk::AccessRole::Slider)->value, "4.0");
}

TEST(View3dMenuBar, EnvironmentMarksTheCurrentPreset) {
  Bar b;
  b.open("Environment");
  EXPECT_EQ(b.node("Studio")->selected, std::optional<bool>(true));
  // Compared with an optional holding false, so an item that reports no selected state at all
  // would fail as well.
  EXPECT_EQ(b.node("Night")->selected, std::optional<bool>(false));
  b.click("Night");
  EXPECT_EQ(b.last("view.3d"), R"({"environment":"night"})");
  EXPECT_FALSE(b.is_open());
}

// ---- menu bodies

struct BodyHost {
  tk::testing::Harness h{{1000.f, 700.f}};
  // Must be set before open(), since calling an empty std::function throws. It runs again on each
  // frame the menu is drawn, so variables it captures by reference can change while the menu stays
  // open.
  std::function<void(tk::Ui&)> contents;
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      tk::menu_button(root, "Host", [this](tk::Ui& menu) { contents(menu); });
    });
  }
  void open() {
    frame();
    frame(script::click(h.access().find_by_label("Host")->rect.center()));
    frame();
  }
  Labels menu_labels() const {
    Labels out;
    const tk::AccessNode* host = h.access().find_by_label("Host");
    for (const tk::AccessNode& n : h.access().nodes)
      if (&n != host && !n.label.empty() && n.role == tk::AccessRole::MenuItem) out.push_back(n.label);
    // The host button is left out by address, whatever role it has.
    return out;
  }
};

TEST(MenuBodies, SubmenuItemsListTheRowsOfOneSubmenu) {
  Session session{pbr_document(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  BodyHost host;
  std::string name = "New";
  // name is captured by reference: assigning it and drawing one frame swaps the rows without
  // reopening the menu.
  host.contents = [&](tk::Ui& m) { submenu_items(m, app, name); };
  host.open();
  EXPECT_EQ(host.menu_labels(), (Labels{"Graph...", "Function Graph...", "Empty package"}));
  name = "Preview size";
  host.frame();
  EXPECT_EQ(host.menu_labels(), (Labels{"256 px", "512 px", "1024 px", "2048 px", "Full size"}));
  name = "No such submenu";
  host.frame();
  // An unknown name gives an empty menu, not an error.
  EXPECT_EQ(host.menu_labels(), Labels{});
}

TEST(MenuBodies, ExplorerEntriesOnlyForTheActivePackageAndLaterChoiceWins) {
  Session session{pbr_document(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  const Graph& g = session.package.document.graphs[0];
  const auto out = std::ranges::find_if(g.nodes, [](const Node& n) { return n.def == "output"; });
  ASSERT_NE(out, g.nodes.end());
  // One past the active package's id, so it can't match and the entries must be absent.
  std::uint64_t document = session.package.document_id + 1;
  std::optional<Json> pending;
  BodyHost host;
  // out is an iterator into the graph's nodes and is read on each draw, so the node list must not
  // change while the host is in use.
  host.contents = [&](tk::Ui& m) { explorer_view_in_3d_entries(m, app, document, 0, out->id, pending); };
  host.open();
  EXPECT_EQ(host.h.access().find_by_label("View in 3D view"), nullptr);
  document = session.package.document_id;
  host.frame();
  ASSERT_NE(host.h.access().find_by_label("View in 3D view"), nullptr);

  // Starts out holding an empty object, so the final check shows that a choice replaces an earlier
  // one.
  pending = Json(JsonObject{});
  const auto choose = [&](const char* section, const char* channel) {
    const tk::Vec2 p = host.h.access().find_by_label(section)->rect.center();
    // Hovers over the section so its submenu opens; the last, empty step draws it. Only then can
    // the channel be found for the click.
    host.frame({script::move(p + tk::Vec2{1.f, 1.f}), script::move(p), {}});
    host.frame(script::click(host.h.access().find_by_label(channel)->rect.center()));
  };
  choose("Reset and view in 3D view", "Roughness");
  ASSERT_TRUE(pending.has_value());
  // The graph index and node id are the ones handed to the body, and "reset":true comes from
  // choosing in the reset section.
  EXPECT_EQ(json_text(*pending), R"({"channel":"roughness","graph":0,"node":)" + std::to_string(out->id) +
                                     R"(,"port":"output","reset":true})");
}

}  // namespace view3d_menus_test
}  // namespace olv::gui
