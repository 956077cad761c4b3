#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/widgets/template_previews.hpp"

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

}  // namespace template_previews_test
}  // namespace olv::gui
