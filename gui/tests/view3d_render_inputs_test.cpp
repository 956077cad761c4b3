/*
 * Checks when the 3D view's inputs count as changed: the render key, the relief key, the preview
 * mesh's key and the material outputs that the caches keep. Most tests build a Session, take a
 * base key or a cached value, change one thing and compare again. No picture is rendered here; the
 * tests call the key and job functions directly. The caches matter as much as the session: a kept
 * value has to outlive repeated reads, yet give way once the session announces a change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/package_links.hpp"
#include "engine/session.hpp"
#include "geom/mesh.hpp"
#include "gui/view3d/render_inputs.hpp"
#include "gui/testing/material_fixture.hpp"

namespace olv::gui {
namespace view3d_render_inputs_test {

// One triangle, loaded as the custom mesh under `name`.
void load_custom_mesh(Session& s, std::string name) {
  TriangleMesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
  mesh.indices = {0, 1, 2};
  // Each call allocates a new mesh object, so two calls with one name and equal triangles still
  // count as two loads.
  s.preview_mesh = CustomPreviewMesh{std::move(name), std::make_shared<const TriangleMesh>(std::move(mesh))};
}

TEST(View3dRenderKey, ChangesWithWhatThePictureShowsOnly) {
  Session s = Session::new_untitled();
  View3dInputCaches caches;
  // Reads the material outputs afresh and passes no relief key, so a moved key comes from the
  // view, the size or the caches.
  const auto key = [&](float w = 300.f, float h = 200.f) { return compute_render_key(caches, s, material_outputs(s), w, h, std::nullopt); };
  const std::uint64_t base = key();
  EXPECT_EQ(key(), base);
  // Whole points only: a display scale change alone keeps the picture.
  EXPECT_EQ(key(300.6f, 200.2f), base);

  // A reference into the session: what a case changes through it is what compute_render_key reads
  // next.
  View3dState& v = s.package.view_3d;
  struct Case {
    const char* name;
    void (*change)(View3dState&, View3dInputCaches&);
    bool changes;
  };
  const Case cases[] = {
      {"axis", [](View3dState& v, View3dInputCaches&) { v.showAxis = !v.showAxis; }, false},
      {"grid", [](View3dState& v, View3dInputCaches&) { v.showGrid = !v.showGrid; }, false},
      {"background", [](View3dState&, View3dInputCaches& c) { c.environment_background = true; }, true},
      {"normal y flip", [](View3dState& v, View3dInputCaches&) { v.normalYFlip = !v.normalYFlip; }, true},
      {"yaw", [](View3dState& v, View3dInputCaches&) { v.yaw += 1.f; }, true},
      {"target z", [](View3dState& v, View3dInputCaches&) { v.target[2] = 0.5f; }, true},
      {"height level", [](View3dState& v, View3dInputCaches&) { v.heightLevel = 0.5f; }, true},
      {"environment", [](View3dState& v, View3dInputCaches&) { v.environment = "night"; }, true},
      {"alpha view", [](View3dState& v, View3dInputCaches&) { v.alphaView = !v.alphaView; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const View3dState saved = v;
    // The background flag lives in the caches, not in the view, so each case gets its own and
    // cannot pass it on to the next. The axis and grid cases also show that empty caches give the
    // same key as the used ones behind base.
    View3dInputCaches fresh;
    c.change(v, fresh);
    const std::uint64_t changed = compute_render_key(fresh, s, material_outputs(s), 300.f, 200.f, std::nullopt);
    // Checks both directions: a setting that shows must move the key, and one marked false must
    // leave it equal to base.
    EXPECT_EQ(changed != base, c.changes);
    v = saved;
  }
  // One whole point more is another picture, whereas 300.6 above was cut to 300 and kept the key.
  EXPECT_NE(key(301.f), base);
  // The relief key is part of the render key: having one differs from having none, and 5 differs
  // from 6. This is how the picture is renewed when a relief arrives.
  EXPECT_NE(compute_render_key(caches, s, material_outputs(s), 300.f, 200.f, 5u), base);
  EXPECT_NE(compute_render_key(caches, s, material_outputs(s), 300.f, 200.f, 5u), compute_render_key(caches, s, material_outputs(s), 300.f, 200.f, 6u));
}

TEST(View3dRenderKey, AnotherFileUnderTheSameNameIsAnotherMesh) {
  Session s = Session::new_untitled();
  View3dInputCaches caches;
  s.package.view_3d.scene = "custom";
  // No mesh loaded: the key is the scene id and the shape the rounded box.
  const CurrentPreviewMesh none = current_preview_mesh(caches, s);
  EXPECT_EQ(none.key, "custom");
  EXPECT_EQ(none.mesh->mesh->vertex_count(), preview_mesh_for_shape("rounded_cube").mesh->vertex_count());
  EXPECT_EQ(current_preview_mesh(caches, s).mesh, none.mesh);  // cached

  load_custom_mesh(s, "a#1.obj");
  const std::uint64_t first_render = compute_render_key(caches, s, material_outputs(s), 100.f, 100.f, std::nullopt);
  const CurrentPreviewMesh first = current_preview_mesh(caches, s);
  // The number at the end counts loads, not lookups: the render key was computed before this call
  // and the mesh is still number 1. The name has a # of its own, which stays in the key as it is.
  EXPECT_EQ(first.key, "custom:a#1.obj#1");
  EXPECT_EQ(first.mesh->mesh->triangle_count(), 1u);
  EXPECT_EQ(current_preview_mesh(caches, s).mesh, first.mesh);

  load_custom_mesh(s, "a#1.obj");
  const CurrentPreviewMesh second = current_preview_mesh(caches, s);
  EXPECT_EQ(second.key, "custom:a#1.obj#2");
  EXPECT_NE(second.mesh, first.mesh);
  // The new load number reaches the render key too, so a file loaded again under its old name is
  // drawn again.
  EXPECT_NE(compute_render_key(caches, s, material_outputs(s), 100.f, 100.f, std::nullopt), first_render);
}

TEST(View3dReliefKey, NeedsAHeightImageAScaleAndAHeightOutput) {
  Session s = Session::new_untitled();
  // No height output in the material: no relief, whatever the slots say.
  EXPECT_FALSE(compute_relief_key(s, material_outputs(s), "rounded_cube", false, true));
  EXPECT_FALSE(compute_relief_key(s, material_outputs(s), "rounded_cube", false, false));
  s.package.view_3d.heightScale = 0.f;
  EXPECT_FALSE(compute_relief_key(s, material_outputs(s), "rounded_cube", true, true));

  View3dInputCaches caches;
  // A recorded key alone is not enough, since a build that gave no mesh records its key as well.
  // The key is in use only when a relief mesh is there and the wanted key equals the recorded one.
  caches.relief_key = 9;
  EXPECT_FALSE(relief_key_in_use(caches, 9u));  // no relief mesh yet
  // An empty mesh will do, as only its presence is asked for.
  caches.relief_mesh = std::make_shared<const PreviewMesh>();
  EXPECT_EQ(relief_key_in_use(caches, 9u), 9u);
  EXPECT_FALSE(relief_key_in_use(caches, 8u));
  EXPECT_FALSE(relief_key_in_use(caches, std::nullopt));
}

using testing::assign_cooked_height;

TEST(View3dReliefKey, ChangesWithTheMeshTheHeightImageAndTheReliefSettings) {
  Session s = Session::new_untitled();
  assign_cooked_height(s);
  const PreviewMaterialMaps maps = collect_preview_material_maps(s, material_outputs(s));
  // The fixture supplies a height image and no normal map, so a relief key can exist at all.
  ASSERT_TRUE(maps.height.has_value());
  EXPECT_FALSE(maps.normal.has_value());
  const std::optional<std::uint64_t> base = compute_relief_key(s, material_outputs(s), "cube", false, true);
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(compute_relief_key(s, material_outputs(s), "cube", false, true), base);
  EXPECT_NE(compute_relief_key(s, material_outputs(s), "plane", false, true), base);
  EXPECT_NE(compute_relief_key(s, material_outputs(s), "cube", true, true), base);
  View3dState& v = s.package.view_3d;
  // Each field is moved by 0.25 and put back from the saved copy, not by subtraction, so rounding
  // cannot disturb the next comparison with base.
  for (float View3dState::*field : {&View3dState::heightScale, &View3dState::heightLevel, &View3dState::tiling}) {
    const float saved = v.*field;
    v.*field = saved + 0.25f;
    EXPECT_NE(compute_relief_key(s, material_outputs(s), "cube", false, true), base);
    v.*field = saved;
  }
  // A newly cooked image of the height output is a new relief.
  s.cook_result.nodes.begin()->second.key = 2;
  EXPECT_NE(compute_relief_key(s, material_outputs(s), "cube", false, true), base);
  // Nothing else of the view is in it.
  s.cook_result.nodes.begin()->second.key = 1;
  // The image key is back at 1 and the three settings are restored, so only yaw and exposure could
  // now make the result differ from base.
  v.yaw += 30.f;
  v.exposure = 2.f;
  EXPECT_EQ(compute_relief_key(s, material_outputs(s), "cube", false, true), base);
}

// The kept outputs are those a walk of the graph finds now, after an
// instance refresh (graph 0 changes only through the instance data of an
// edit in graph 1), its undo and redo, an assignment change and package
// switches; between changes they are kept, not found again.
TEST(View3dMaterialOutputs, KeptOnlyUntilTheDocumentsOrTheAssignmentChange) {
  PackageDocument doc("p");
  Graph main("main");
  const NodeId instance = *main.add_node("graph_instance", {0.0f, 0.0f});
  main.find_node(instance)->params.insert_or_assign("graph", Value::of_text("target"));
  const NodeId out = *main.add_node("output", {1.0f, 0.0f});
  main.connections.push_back({instance, "output", out, "input"});
  doc.graphs.push_back(std::move(main));
  // The target graph starts empty, so the instance in graph 0 has nothing to offer the output node
  // it is connected to.
  doc.graphs.push_back(Graph("target"));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.package.path = "/nonexistent/p.sbs";
  s.refresh_package_links();
  View3dInputCaches caches;
  const auto run = [&](std::string_view id, std::string_view text) {
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    auto r = s.execute_command(id, parse_json(text).value());
    ASSERT_TRUE(r) << id << ": " << r.error().text();
  };
  const auto slots = [&] {
    // Each call also compares the kept outputs with a fresh walk, so a stale cache fails here even
    // when the count happens to be right.
    const MaterialOutputs& kept = material_outputs(caches, s);
    EXPECT_EQ(kept, material_outputs(s));
    return kept.size();
  };
  ASSERT_EQ(slots(), 0u);  // the instance has no output yet

  // Makes the command edit the target graph; graph 0 gains its slot only through the instance.
  s.package.active_graph = 1;
  run("graph.node.add", R"({"def": "output"})");
  EXPECT_EQ(slots(), 1u);
  run("edit.undo", "{}");
  EXPECT_EQ(slots(), 0u);
  run("edit.redo", "{}");
  ASSERT_EQ(slots(), 1u);

  // Written behind the session's back, the document is not walked again:
  // the outputs are kept until the session hears of a change.
  Node* o = s.package.document.graphs[0].find_node(out);
  o->params.insert_or_assign("usage", Value::of_int(1));
  // Reads the caches directly, because slots() would fail its comparison while the kept outputs
  // are deliberately out of date.
  const PreviewSlot first = material_outputs(caches, s).begin()->first;
  EXPECT_NE(material_outputs(s).begin()->first, first);
  s.refresh_package_links();
  EXPECT_EQ(slots(), 1u);
  EXPECT_NE(material_outputs(caches, s).begin()->first, first);

  // No refresh is called here: a change of the assignment is noticed on the next read by itself.
  s.package.material_assignment.graph.reset();
  EXPECT_EQ(slots(), 0u);
  s.package.material_assignment.graph = 0;
  EXPECT_EQ(slots(), 1u);

  // Taken before the new package becomes the active one, as the id is needed to switch back.
  const std::uint64_t first_package = s.package.document_id;
  run("file.newPackage", "{}");
  EXPECT_NE(slots(), 1u);  // the new package's own material
  run("package.activate", R"({"document": )" + std::to_string(first_package) + "}");
  EXPECT_EQ(slots(), 1u);
}

TEST(View3dRenderJob, CarriesTheViewAndCachesTheLighting) {
  Session s = Session::new_untitled();
  View3dInputCaches caches;
  s.package.view_3d.yaw = 12.f;
  s.package.view_3d.environment = "night";
  const View3dRenderJob job = build_view3d_render_job(caches, s, 2);
  EXPECT_EQ(job.yaw, 12.f);
  EXPECT_EQ(job.samples_per_axis, 2u);
  ASSERT_TRUE(job.environment);
  EXPECT_EQ(job.environment->id, "night");
  // The job takes the mesh the caches hold, not one of its own.
  EXPECT_EQ(job.mesh, caches.mesh);
  EXPECT_FALSE(job.maps.base_color);
  // The same preset again is not rebuilt.
  EXPECT_EQ(build_view3d_render_job(caches, s, 1).environment, job.environment);
}

// A job (one a frame while the view is dragged) takes the material's outputs
// as the caches keep them: a document written behind the session's back is
// not walked again.
TEST(View3dRenderJob, TakesTheKeptMaterialOutputs) {
  PackageDocument doc("p");
  Graph g("g");
  const NodeId out = *g.add_node("output", {0.0f, 0.0f});
  g.find_node(out)->params.insert_or_assign("usage", Value::of_int(1));
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.package.material_assignment.graph = 0;
  NodeResult r;
  r.outputs = std::make_shared<const std::vector<NodeOutput>>(
      std::vector<NodeOutput>{Image::from_pixel_fn(2, 2, true, [](std::uint32_t, std::uint32_t) {
        return Rgba{0.5f, 0.5f, 0.5f, 1.f};
      })});
  r.key = 3;
  // The result is stored under the output node's id, which is how the cooked image is matched to
  // the material output.
  s.cook_result.nodes.insert_or_assign(out, std::move(r));
  s.cooked_graph = 0;
  View3dInputCaches caches;
  // A copy, not a reference, so the comparison below is with the outputs as they were before the
  // edit.
  const MaterialOutputs kept = material_outputs(caches, s);
  ASSERT_EQ(kept.size(), 1u);
  const PreviewMaterialMaps before = build_view3d_render_job(caches, s, 1).maps;
  s.package.document.graphs[0].find_node(out)->params.insert_or_assign("usage", Value::of_int(0));
  // Proves that the edit matters: if a fresh walk gave the same outputs, the checks below would
  // pass without showing anything.
  ASSERT_NE(material_outputs(s), kept);
  const PreviewMaterialMaps after = build_view3d_render_job(caches, s, 1).maps;
  EXPECT_EQ(after.base_color.has_value(), before.base_color.has_value());
  EXPECT_EQ(after.normal.has_value(), before.normal.has_value());
  // At least one map must be there, or the two comparisons above would only match empty with
  // empty.
  EXPECT_TRUE(before.base_color || before.normal);
}

}  // namespace view3d_render_inputs_test
}  // namespace olv::gui
