#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/ended_pid.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "gui/widgets/template_previews.hpp"
#include "render/preview_render.hpp"

namespace olv::gui {
namespace template_previews_test {

TEST(TemplatePreviews, EveryKnownTemplateGetsA96PixelRender) {
  const PreviewMesh mesh = preview_mesh_for_shape("sphere");
  const auto lighting = build_environment_lighting("studio");
  ASSERT_TRUE(lighting);
  PreviewRenderSettings view = template_preview_view();
  view.samples_per_axis = 1;
  const std::vector<std::string> ids = {"pbr", "no-such-template", "empty"};
  std::vector<TemplatePreview> previews;
  template_previews(ids, mesh, *lighting, view, [&](TemplatePreview p) {
    previews.push_back(std::move(p));
    return true;
  });
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[0].id, "pbr");
  EXPECT_EQ(previews[1].id, "empty");
  for (const TemplatePreview& p : previews) EXPECT_EQ(p.rgba.size(), 96u * 96u * 4u);

  // The walk stops when asked to.
  int seen = 0;
  template_previews(ids, mesh, *lighting, view, [&](TemplatePreview) { return ++seen < 1; });
  EXPECT_EQ(seen, 1);

  // Step by step: an unknown id is passed over, and the position follows.
  std::size_t position = 1;
  const std::optional<TemplatePreview> next = next_template_preview(ids, position, mesh, *lighting, view);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, "empty");
  EXPECT_EQ(position, 3u);
  EXPECT_FALSE(next_template_preview(ids, position, mesh, *lighting, view));
}

TEST(TemplatePreviews, TheWorkerSendsOneBatchAndWakesTheGui) {
  auto [tx, rx] = make_channel<std::vector<TemplatePreview>>();
  auto [woke, wakes] = make_channel<int>();
  ASSERT_TRUE(start_template_preview_worker({"empty", "no-such-template"}, std::move(tx),
                                            [w = std::move(woke)]() mutable { w.send(1); }));
  const std::optional<std::vector<TemplatePreview>> batch = rx.recv();
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 1u);
  EXPECT_EQ((*batch)[0].id, "empty");
  EXPECT_EQ((*batch)[0].rgba.size(), std::size_t{kTemplatePreviewSide} * kTemplatePreviewSide * 4);
  EXPECT_EQ(wakes.recv(), 1);
}

TEST(TemplatePreviews, TheWorkerRendersEveryTemplateInOrderWithItsMaterial) {
  auto [tx, rx] = make_channel<std::vector<TemplatePreview>>();
  ASSERT_TRUE(start_template_preview_worker({"empty", "pbr", "no-such-template", "atomics"}, std::move(tx), {}));
  const std::optional<std::vector<TemplatePreview>> batch = rx.recv();
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 3u);
  EXPECT_EQ((*batch)[0].id, "empty");
  EXPECT_EQ((*batch)[1].id, "pbr");
  EXPECT_EQ((*batch)[2].id, "atomics");
  for (const TemplatePreview& p : *batch) EXPECT_EQ(p.rgba.size(), 96u * 96u * 4u);
  const PreviewRenderSettings view = template_preview_view();
  EXPECT_EQ(view.distance, 2.7f);
  EXPECT_EQ(view.samples_per_axis, 2u);
  EXPECT_TRUE(view.transparency);
}

TEST(TemplatePreviews, FinishingTheWorkersWaitsForThemToEnd) {
  auto [tx, rx] = make_channel<std::vector<TemplatePreview>>();
  ASSERT_TRUE(start_template_preview_worker({"pbr", "atomics", "empty"}, std::move(tx), {}));
  finish_template_preview_workers();
  // The worker has ended, so its sender is gone: a batch or a closed channel,
  // never one still to come.
  Received<std::vector<TemplatePreview>> got = rx.try_recv();
  if (got.status == RecvStatus::Value) got = rx.try_recv();
  EXPECT_EQ(got.status, RecvStatus::Closed);
}

TEST(TemplatePreviews, TheCookedOutputsAreTheMaterial) {
  // Six uniform colours at the preview size limit of 256 pixels.
  const std::optional<PreviewMaterialMaps> pbr = template_preview_material("pbr");
  ASSERT_TRUE(pbr);
  for (const std::optional<Image>* map : {&pbr->base_color, &pbr->normal, &pbr->roughness, &pbr->metallic,
                                          &pbr->height, &pbr->ambient_occlusion}) {
    ASSERT_TRUE(map->has_value());
    EXPECT_EQ((*map)->width(), 256u);
  }
  EXPECT_FALSE(pbr->emissive || pbr->opacity);
  EXPECT_NEAR(pbr->normal->texel(3, 7, false)[2], 1.0f, 1e-6f);
  // The atomic sample feeds the height slot only.
  const std::optional<PreviewMaterialMaps> atomics = template_preview_material("atomics");
  ASSERT_TRUE(atomics);
  EXPECT_TRUE(atomics->height && !atomics->base_color);
  EXPECT_FALSE(template_preview_material("no-such-template"));
}


// A library package of one graph `name`: a uniform colour into its output.
std::shared_ptr<const PackageDocument> colour_library(const std::string& name, Float4 colour) {
  PackageDocument lib(name);
  Graph g(name);
  const NodeId uniform = *g.add_node("uniform", {0.0f, 0.0f});
  const NodeId output = *g.add_node("output", {200.0f, 0.0f});
  for (Node& n : g.nodes)
    if (n.id == uniform) n.params.insert_or_assign("color", Value::of_float4(colour));
  EXPECT_TRUE(g.connect(uniform, "output", output, "input"));
  lib.graphs.push_back(std::move(g));
  return std::make_shared<const PackageDocument>(std::move(lib));
}

// The mean red and blue over the sphere (where the plain picture is lit).
struct Tint {
  double red = 0, blue = 0;
};
Tint tint(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& plain) {
  double r = 0, b = 0, n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (plain[i] < 60) continue;
    r += rgba[i], b += rgba[i + 2], n += 1;
  }
  return n == 0 ? Tint{} : Tint{r / n, b / n};
}

// The recovery offers' pictures: two never saved packages whose first graph is
// the untouched start-up one and whose second feeds a library graph of its
// own (red, blue) into the base colour, the second shown when the autosave
// was written. Each offer's picture shows its package's material, as the 3D
// view showed it, and restoring the offer opens that graph.
TEST(RecoveryPictures, EachOfferShowsTheMaterialItsPackageShowed) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("olvenic-recovery-pictures-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const PreviewMesh mesh = preview_mesh_for_shape("sphere");
  const auto lighting = build_environment_lighting("studio");
  ASSERT_TRUE(lighting);
  PreviewRenderSettings view = template_preview_view();
  view.samples_per_axis = 1;
  const std::optional<PreviewMaterialMaps> none = package_preview_material(PackageDocument("empty"));
  ASSERT_TRUE(none);
  const std::vector<std::uint8_t> plain =
      render_preview_image_or_blank(mesh, *none, *lighting, view, kTemplatePreviewSide, kTemplatePreviewSide);

  const std::pair<const char*, Float4> colours[] = {{"red", {0.9f, 0.05f, 0.05f, 1.0f}},
                                                    {"blue", {0.05f, 0.05f, 0.9f, 1.0f}}};
  std::vector<fs::path> archives;
  for (const auto& [name, colour] : colours) {
    PackageDocument doc(std::string(name) + " package");
    doc.graphs.push_back(Graph("New_graph"));
    doc.graphs.push_back(Graph("Mine"));
    const std::string key = std::string("sbs://noises/") + name + ".sbs";
    doc.dependencies.insert_or_assign(key, colour_library(name, colour));
    Session s(std::move(doc), std::make_shared<SbsLibrary>());
    ASSERT_TRUE(s.execute_command("graph.open", *parse_json(R"({"graph":1})")));
    ASSERT_TRUE(s.execute_command("graph.instance.add",
                                  *parse_json(R"({"package":")" + key + R"(","graph":")" + name + R"(","at":[0,0]})")));
    ASSERT_TRUE(s.execute_command("graph.node.add", *parse_json(R"({"def":"output","at":[300,0]})")));
    ASSERT_TRUE(s.execute_command("graph.connect", *parse_json(R"({"from":1,"to":2})")));
    s.package.mark_changed();
    AutosaveState state;
    ASSERT_EQ(autosave_now(state, s, folder), 1u) << name;
    archives.push_back(state.files.at(s.package.document_id));
  }
  // Left by a run that has ended.
  const long gone = test::ended_pid();
  for (const fs::path& archive : archives) {
    const fs::path note = autosave_note_path(archive);
    std::ifstream in(note);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string ours = "\"pid\":" + std::to_string(::getpid());
    ASSERT_NE(text.find(ours), std::string::npos) << text;
    text.replace(text.find(ours), ours.size(), "\"pid\":" + std::to_string(gone));
    std::ofstream(note) << text;
  }
  std::vector<AutosaveOffer> offers = find_left_autosaves(folder, ::getpid());
  ASSERT_EQ(offers.size(), 2u);
  std::vector<ArchivePicture> asked;
  for (const AutosaveOffer& o : offers) {
    EXPECT_EQ(o.shown_graph, "Mine");
    asked.push_back({o.file, o.shown_graph});
  }
  // Through the worker the Home window starts.
  auto [tx, rx] = make_channel<std::vector<TemplatePreview>>();
  ASSERT_TRUE(start_archive_preview_worker(asked, std::move(tx), {}));
  const std::optional<std::vector<TemplatePreview>> batch = rx.recv();
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 2u);
  std::map<std::string, Tint> tints;
  for (const TemplatePreview& p : *batch) {
    ASSERT_EQ(p.rgba.size(), plain.size());
    const Tint t = tint(p.rgba, plain);
    tints[p.id] = t;
  }
  // One picture red, the other blue: neither the plain sphere.
  const Tint a = tints.begin()->second, b = std::next(tints.begin())->second;
  const Tint& red = a.red > b.red ? a : b;
  const Tint& blue = a.red > b.red ? b : a;
  EXPECT_GT(red.red, red.blue + 40.0);
  EXPECT_GT(blue.blue, blue.red + 40.0);
  // Restored, the package opens on the graph its picture showed.
  Session running(PackageDocument("other"), std::make_shared<SbsLibrary>());
  AutosaveState restoring;
  ASSERT_TRUE(restore_autosave(restoring, running, offers[0]));
  EXPECT_EQ(running.package.active_graph, 1u);
  fs::remove_all(folder);
}

}  // namespace template_previews_test
}  // namespace olv::gui
