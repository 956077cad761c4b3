#pragma once
// Rendered previews of the graph templates, for the cards of the Home
// window. Each template is built from scratch in a private engine session
// (the process's library, a new empty package holding only the template
// graph at 256 x 256 pixels), cooked there with a preview size limit of
// 256, and its cooked outputs are rendered as a material on the preview
// mesh: a 96 x 96 RGBA image whatever the view settings say. Nothing of the
// GUI thread's session is used, so this runs on any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "core/package.hpp"
#include "render/environment.hpp"
#include "render/preview_material.hpp"
#include "render/preview_mesh.hpp"

namespace olv::gui {

inline constexpr std::uint32_t kTemplatePreviewSide = 96;

// One rendered template: its id and 96 x 96 RGBA bytes (rows from the top,
// no padding, every alpha 255).
struct TemplatePreview {
  std::string id;
  std::vector<std::uint8_t> rgba;
};

// The material a template's private session cooks: its output images by
// usage; none when the template builder does not know the id.
std::optional<PreviewMaterialMaps> template_preview_material(const std::string& template_id);

// The material of a package's graph cooked the same way, in a private
// session over the document: the graph named `graph` (the one the 3D view
// showed), else (no such material graph, or no name) the first graph. Its
// cooked outputs go into the material's slots by their usages.
std::optional<PreviewMaterialMaps> package_preview_material(PackageDocument document, std::string_view graph = {});

// The 96 x 96 preview of the graph named `graph` (as above) of the package
// in a package archive (an autosave); none when it does not read.
std::optional<std::vector<std::uint8_t>> archive_preview(const std::filesystem::path& archive, std::string_view graph,
                                                         const PreviewMesh& mesh, const EnvironmentLighting& lighting,
                                                         const PreviewRenderSettings& view);

// The preview of the next template from `position` on that the template
// builder knows, `position` moved past it; ids it does not know are skipped
// without a message. None once the list is exhausted.
std::optional<TemplatePreview> next_template_preview(std::span<const std::string> template_ids, std::size_t& position,
                                                     const PreviewMesh& mesh, const EnvironmentLighting& lighting,
                                                     const PreviewRenderSettings& view);

// One preview per template id, in the order of the ids, handed to `yield`
// as soon as it is made; an id the template builder does not know is
// skipped without a message. Stops early when `yield` returns false.
void template_previews(std::span<const std::string> template_ids, const PreviewMesh& mesh,
                       const EnvironmentLighting& lighting, const PreviewRenderSettings& view,
                       const std::function<bool(TemplatePreview)>& yield);

// The view the template previews are rendered with: yaw 35, pitch 25,
// distance 2.7 mesh radii at the mesh centre, tiling 1, exposure 0, no
// environment rotation or background, transparency on, two samples per
// pixel axis.
PreviewRenderSettings template_preview_view();

// Starts the thread "olvenic-templates" (named "olvenic-templat": Linux
// keeps 15 bytes): it prepares the sphere, the
// "studio" lighting and `template_preview_view()`, renders the previews of
// `template_ids`, sends them as one batch and calls `wake` (a repaint of the
// GUI); a failure on the way sends nothing. False when the thread cannot
// start. The Home window's preview cache
// takes a starter of this shape.
bool start_template_preview_worker(std::vector<std::string> template_ids, Sender<std::vector<TemplatePreview>> batch,
                                   std::function<void()> wake);

// A package archive to picture, and the graph of it to show (empty: the
// first).
struct ArchivePicture {
  std::filesystem::path archive;
  std::string graph;
};

// Starts a thread "olvenic-recovery" (named "olvenic-recover")
// like the one above for package archives: it sends one batch of previews,
// each under its archive's path (one that does not read is left out), then
// calls `wake`. False when the thread cannot start. Joined with the others.
bool start_archive_preview_worker(std::vector<ArchivePicture> archives,
                                  Sender<std::vector<TemplatePreview>> batch, std::function<void()> wake);

// Asks every worker started so far to stop after the template it is on and
// waits for each to end; a stopped worker sends no batch. The program calls
// this before it ends, while the engine's statics still exist.
void finish_template_preview_workers();

}  // namespace olv::gui
