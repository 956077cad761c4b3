#include "gui/widgets/template_previews.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "core/child_process.hpp"
#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "eval/graph_outputs.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "render/preview_render.hpp"

namespace olv::gui {

namespace template_preview_detail {

constexpr std::int32_t kSizeExponent = 8;  // 256 x 256
constexpr std::uint32_t kPreviewSizeLimit = 256;

PreviewMaterialMaps material_maps_of(const PreviewMaterialSlots& slots) {
  const auto slot = [&](PreviewSlot s) { return slots[static_cast<std::size_t>(s)]; };
  PreviewMaterialMaps maps;
  maps.base_color = slot(PreviewSlot::BaseColor);
  maps.normal = slot(PreviewSlot::Normal);
  maps.roughness = slot(PreviewSlot::Roughness);
  maps.metallic = slot(PreviewSlot::Metallic);
  maps.height = slot(PreviewSlot::Height);
  maps.ambient_occlusion = slot(PreviewSlot::AmbientOcclusion);
  maps.emissive = slot(PreviewSlot::Emissive);
  maps.opacity = slot(PreviewSlot::Opacity);
  return maps;
}

}  // namespace template_preview_detail

std::optional<PreviewMaterialMaps> template_preview_material(const std::string& template_id) {
  using namespace template_preview_detail;
  std::expected<Graph, EngineError> graph = build_template_graph(template_id, "t", kSizeExponent);
  if (!graph) return std::nullopt;
  PackageDocument document;
  document.graphs.push_back(std::move(*graph));
  Session session(std::move(document), load_sbs_library());
  session.preview_size = kPreviewSizeLimit;
  const GraphEvaluation& cooked = session.cook_active_graph();
  std::vector<std::pair<std::string, Image>> outputs;
  for (const GraphOutput& o : collect_graph_outputs(session.package.document.graphs[0], cooked.nodes))
    if (o.image != nullptr) outputs.emplace_back(std::string(o.usage), *o.image);
  return material_maps_of(preview_material_slots(outputs));
}

void template_previews(std::span<const std::string> template_ids, const PreviewMesh& mesh,
                       const EnvironmentLighting& lighting, const PreviewRenderSettings& view,
                       const std::function<bool(TemplatePreview)>& yield) {
  for (const std::string& id : template_ids) {
    std::optional<PreviewMaterialMaps> maps = template_preview_material(id);
    if (!maps) continue;
    TemplatePreview preview{id, {}};
    preview.rgba = render_preview_image_or_blank(mesh, *maps, lighting, view, kTemplatePreviewSide,
                                                 kTemplatePreviewSide);
    if (!yield(std::move(preview))) return;
  }
}

std::vector<TemplatePreview> template_previews(std::span<const std::string> template_ids, const PreviewMesh& mesh,
                                               const EnvironmentLighting& lighting,
                                               const PreviewRenderSettings& view) {
  std::vector<TemplatePreview> out;
  template_previews(template_ids, mesh, lighting, view, [&out](TemplatePreview p) {
    out.push_back(std::move(p));
    return true;
  });
  return out;
}

PreviewRenderSettings template_preview_view() {
  const View3dState defaults;
  PreviewRenderSettings s;
  s.yaw = defaults.yaw;
  s.pitch = defaults.pitch;
  s.distance = defaults.distance;
  s.exposure = defaults.exposure;
  s.samples_per_axis = 2;
  return s;
}

bool start_template_preview_worker(std::vector<std::string> template_ids, Sender<std::vector<TemplatePreview>> batch,
                                   std::function<void()> wake) {
  try {
    std::thread([ids = std::move(template_ids), batch = std::move(batch), wake = std::move(wake)]() mutable {
      set_current_thread_name("olvenic-templates");
      const PreviewMesh mesh = preview_mesh_for_shape("sphere");
      const std::shared_ptr<const EnvironmentLighting> lighting = build_environment_lighting("studio");
      std::vector<TemplatePreview> previews;
      if (lighting) previews = template_previews(ids, mesh, *lighting, template_preview_view());
      // Sent even when empty, so the receiver stops waiting.
      if (batch.send(std::move(previews)) && wake) wake();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace olv::gui
