#pragma once
// Rendered previews of the graph templates, for the cards of the Home
// window. Each template is built from scratch in a private engine session
// (the process's library, a new empty package holding only the template
// graph at 256 x 256 pixels), cooked there with a preview size limit of
// 256, and its cooked outputs are rendered as a material on the preview
// mesh: a 96 x 96 RGBA image whatever the view settings say. Nothing of the
// GUI thread's session is used, so this runs on any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "render/environment.hpp"
#include "render/preview_material.hpp"
#include "render/preview_mesh.hpp"

namespace olv::gui {

inline constexpr std::uint32_t kTemplatePreviewSide = 96;

struct TemplatePreview {
  std::string template_id;
  std::uint32_t width = kTemplatePreviewSide;
  std::uint32_t height = kTemplatePreviewSide;
  std::vector<std::uint8_t> rgba;  // rows from the top, no padding
};

// The material a template's private session cooks: its output images by
// usage; none when the template builder does not know the id.
std::optional<PreviewMaterialMaps> template_preview_material(const std::string& template_id);

// One preview per template id, in the order of the ids, handed to `yield`
// as soon as it is made; an id the template builder does not know is
// skipped without a message. Stops early when `yield` returns false.
void template_previews(std::span<const std::string> template_ids, const PreviewMesh& mesh,
                       const EnvironmentLighting& lighting, const PreviewRenderSettings& view,
                       const std::function<bool(TemplatePreview)>& yield);
// The same, collected.
std::vector<TemplatePreview> template_previews(std::span<const std::string> template_ids, const PreviewMesh& mesh,
                                               const EnvironmentLighting& lighting,
                                               const PreviewRenderSettings& view);

// The view the template cards are rendered with: the 3D view's default
// orbit (yaw 35, pitch 25, distance 3.2), two samples per axis.
PreviewRenderSettings template_preview_view();

// Starts the thread "olvenic-templates", which prepares the sphere, the
// "studio" lighting and `template_preview_view()`, then sends the previews
// of `template_ids` one by one, calling `wake` after each (a repaint of the
// GUI). The thread ends after the last one, or early once the receiver is
// dropped. None when the thread cannot start.
std::optional<Receiver<TemplatePreview>> start_template_preview_worker(std::vector<std::string> template_ids,
                                                                        std::function<void()> wake);

}  // namespace olv::gui
