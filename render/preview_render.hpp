#pragma once
// The CPU preview renderer: a material on a mesh under the procedural
// environment, seen from an orbit camera, tone-mapped into 8-bit RGBA
// (rows top first, A always 255, no row padding).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/environment.hpp"
#include "render/preview_material.hpp"
#include "render/preview_mesh.hpp"

namespace olv {

// Set by the caller to abandon a render; read once per row.
using RenderCancelFlag = std::shared_ptr<std::atomic<bool>>;

// Width and height are clamped to 1..4096. Nothing when the cancel flag is
// set once all rows are done (a null flag is never set).
std::optional<std::vector<std::uint8_t>> render_preview_image(const PreviewMesh& mesh, const PreviewMaterialMaps& maps,
                                                              const EnvironmentLighting& lighting,
                                                              const PreviewRenderSettings& settings,
                                                              std::uint32_t width, std::uint32_t height,
                                                              const RenderCancelFlag& cancel);

// The same without cancellation: always an image of the clamped size.
std::vector<std::uint8_t> render_preview_image_or_blank(const PreviewMesh& mesh, const PreviewMaterialMaps& maps,
                                                        const EnvironmentLighting& lighting,
                                                        const PreviewRenderSettings& settings, std::uint32_t width,
                                                        std::uint32_t height);

}  // namespace olv
