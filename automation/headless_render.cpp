// The headless render: the 3D preview of the session's material, or one
// node's cooked output, as a PNG.
#include <algorithm>
#include <cmath>

#include "automation/headless.hpp"
#include "automation/headless_caches.hpp"
#include "engine/material_outputs.hpp"
#include "engine/session.hpp"
#include "formats/codecs/export_image.hpp"
#include "geom/primitives.hpp"
#include "render/preview_render.hpp"

namespace olv {

namespace {

// 5 MiB, compared in render with the encoded PNG and not with the raw pixels, which for a
// 4096x4096 picture already take 64 MiB.
constexpr std::size_t kMaxPngBytes = 5242880;

constexpr std::uint32_t kSmallestSide = 16;
// Wording for the error messages only. preview_primitive decides what is accepted, so a change to
// the shapes there has to be repeated here by hand.
constexpr std::string_view kSceneNames = "rounded_cube, cube, sphere, cylinder, plane, torus, material_ball";

// The picture size for a requested one: sides within 16 .. `largest`, scaled
// together so the aspect stays; a request whose aspect cannot fit is refused.
std::expected<std::pair<std::uint32_t, std::uint32_t>, AutomationError> fit_render_size(std::uint32_t w,
                                                                                        std::uint32_t h,
                                                                                        std::uint32_t largest) {
  const auto refuse = [&] {
    return std::unexpected(AutomationError::request(
        "a " + std::to_string(w) + "x" + std::to_string(h) + " render cannot keep its aspect within " +
        std::to_string(kSmallestSide) + " to " + std::to_string(largest) + " pixels a side"));
  };
  // A zero side has no aspect to keep, and as the short side it would be the divisor of the scale
  // below.
  if (w == 0 || h == 0) return refuse();
  const std::uint32_t long_side = std::max(w, h), short_side = std::min(w, h);
  double scale = 1.0;
  // A long side over the limit decides the scale before a short side under the minimum is looked
  // at. With `largest` at 2048, 8192x4096 scales by 0.25 to 2048x1024, and 8x32 scales by 2 to
  // 16x64.
  if (long_side > largest) scale = static_cast<double>(largest) / long_side;
  else if (short_side < kSmallestSide) scale = static_cast<double>(kSmallestSide) / short_side;
  const auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::clamp(std::round(v * scale), 1.0, static_cast<double>(largest)));
  };
  const std::uint32_t fw = side(w), fh = side(h);
  // Shrinking can push the short side under the minimum: 4096x20 with a `largest` of 2048 scales
  // by 0.5 to 2048x10 and is refused.
  if (std::min(fw, fh) < kSmallestSide || std::max(fw, fh) > largest) return refuse();
  return std::pair{fw, fh};
}

// A request number that is not finite counts as absent.
std::optional<float> finite(std::optional<float> v) {
  return v && std::isfinite(*v) ? v : std::nullopt;
}

// Four bytes a pixel with no row padding, so `pixels` holds width * height * 4 bytes.
struct Rgba8 {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::expected<Rgba8, AutomationError> render_2d(const Session& s, const RenderRequest& request, std::uint32_t largest) {
  std::optional<Image> image;
  if (request.node) {
    // A node without a stored result, a port past the last output and an output that is not an
    // Image all leave `image` empty and end in the same error. The image is copied out, so nothing
    // below depends on the stored result.
    const NodeResult* result = stored_node_result(s, s.package.active_graph, *request.node);
    const std::size_t port = request.port.value_or(0);
    if (result != nullptr && result->outputs && port < result->outputs->size())
      if (const Image* img = std::get_if<Image>(&(*result->outputs)[port])) image = *img;
    if (!image)
      return std::unexpected(
          AutomationError::request("node " + std::to_string(*request.node) + " has no cooked output"));
  } else {
    image = s.view_2d_image().image;
    if (!image)
      return std::unexpected(AutomationError::request("nothing to show: the graph has no outputs; pass `node`"));
  }
  // Each side falls back on its own: asking for width 512 alone on a 1024x1024 image requests
  // 512x1024, and that becomes the aspect to keep.
  auto fitted = fit_render_size(request.width.value_or(image->width()), request.height.value_or(image->height()),
                                largest);
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  const auto [w, h] = *fitted;
  DisplayBytes bytes = image_to_rgba8(resample_image(*image, w, h, false));
  return Rgba8{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), w, h};
}

// Sorts the material's images into the renderer's slots by their usage. An image whose usage has
// no preview slot is dropped, and when two images share a slot the later one wins. A slot without
// a case in the switch would leave its map unset.
PreviewMaterialMaps material_maps(const Session& s) {
  PreviewMaterialMaps maps;
  for (auto& [usage, image] : material_images(s)) {
    auto slot = preview_slot_from_usage(usage);
    if (!slot) continue;
    switch (*slot) {
      case PreviewSlot::BaseColor: maps.base_color = image; break;
      case PreviewSlot::Normal: maps.normal = image; break;
      case PreviewSlot::Roughness: maps.roughness = image; break;
      case PreviewSlot::Metallic: maps.metallic = image; break;
      case PreviewSlot::Height: maps.height = image; break;
      case PreviewSlot::AmbientOcclusion: maps.ambient_occlusion = image; break;
      case PreviewSlot::Emissive: maps.emissive = image; break;
      case PreviewSlot::Opacity: maps.opacity = image; break;
    }
  }
  return maps;
}

// Settles the shape, refreshes the two caches, lays the request over the saved view and then
// draws. The caches are filled before the size is checked, so a request refused for its size still
// leaves them ready for the next one.
std::expected<Rgba8, AutomationError> render_3d(const Session& s, const RenderRequest& request, std::uint32_t largest,
                                                HeadlessRenderCaches& caches) {
  const View3dState& view = s.package.view_3d;
  std::string key = request.scene.value_or(view.scene);
  const TriangleMesh* custom = nullptr;
  // A loaded mesh is cached under its name, `rock` as `custom:rock`, so going from it to a
  // built-in shape and back rebuilds the entry. Only a scene named by the request is checked
  // below; the view's own scene goes to preview_mesh_for_shape as it is.
  if (s.preview_mesh && s.preview_mesh->mesh && key == "custom") {
    key = "custom:" + s.preview_mesh->name;
    custom = s.preview_mesh->mesh.get();
  } else if (request.scene && !preview_primitive(key)) {
    // A misspelt scene is an error, not the default shape.
    if (key == "custom")
      return std::unexpected(AutomationError::request("no custom mesh is loaded: load one with view.3d.loadMesh, "
                                                      "or give a `scene` of " + std::string(kSceneNames)));
    return std::unexpected(
        AutomationError::request("unknown scene `" + key + "` (" + std::string(kSceneNames) + ")"));
  }
  if (!caches.mesh || caches.mesh->first != key) {
    // The cache holds one mesh. Dropping the old one first means the two are not in memory
    // together, and a build that throws leaves the cache empty instead of holding a mesh under the
    // wrong key.
    caches.mesh.reset();
    caches.mesh.emplace(key, custom != nullptr ? prepare_preview_mesh(*custom) : preview_mesh_for_shape(key));
    ++caches.mesh_builds;
  }
  // One environment is kept in the same way, keyed by its name, so changes of camera or material
  // reuse the lighting.
  if (!caches.lighting || caches.lighting->first != view.environment) {
    caches.lighting.reset();
    caches.lighting.emplace(view.environment, build_environment_lighting(view.environment));
    ++caches.lighting_builds;
  }

  PreviewRenderSettings settings;
  settings.yaw = finite(request.yaw).value_or(view.yaw);
  settings.pitch = finite(request.pitch).value_or(view.pitch);
  settings.distance = view.distance;
  settings.target = Vec3{view.target[0], view.target[1], view.target[2]};
  settings.tiling = std::clamp(finite(request.tiling).value_or(view.tiling), 0.1f, 64.0f);
  // std::clamp passes NaN through because its comparisons are all false, so a NaN tiling from the
  // view arrives here and becomes 1. An infinite one has already been clamped to an end of the
  // range.
  if (!std::isfinite(settings.tiling)) settings.tiling = 1.0f;
  settings.exposure = view.exposure;
  settings.env_rotation = view.envRotation;
  settings.normal_y_flip = view.normalYFlip;
  settings.transparency = view.transparency;
  settings.alpha_view = view.alphaView;
  // `hq` drives these three values and the triangle budget further down; when it is absent it
  // counts as false.
  settings.samples_per_axis = request.hq.value_or(false) ? 3 : 2;
  settings.ao_samples = request.hq.value_or(false) ? 8 : 0;
  settings.key_light = request.hq.value_or(false) ? 2.5f : 0.0f;
  float displacement = finite(request.displacement).value_or(view.heightScale);
  // Written as a negated comparison so that NaN from the view turns into 0 along with negative
  // values.
  if (!(displacement > 0.0f)) displacement = 0.0f;

  auto fitted = fit_render_size(request.width.value_or(1024), request.height.value_or(768), largest);
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  const auto [w, h] = *fitted;
  const PreviewMaterialMaps maps = material_maps(s);
  const PreviewMesh& cached = caches.mesh->second;
  const std::shared_ptr<const EnvironmentLighting>& lighting = caches.lighting->second;
  // Without a mesh or lighting the call still succeeds, with a fully transparent picture of the
  // fitted size.
  if (!cached.mesh || !lighting) return Rgba8{std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0), w, h};

  // The displaced mesh lives only for this call. The cached one stays flat, so the next request
  // can displace it afresh with other settings.
  std::optional<PreviewMesh> displaced;
  const float depth = std::min(displacement, 0.5f);
  if (maps.height && depth > 0.0f) {
    DisplacementSettings d;
    d.max_triangles = request.hq.value_or(false) ? 1200000 : 500000;
    // Depth is a fraction of the mesh radius, capped at 0.5: a displacement of 0.8 on a mesh of
    // radius 2 gives a scale of 1.
    d.scale = depth * cached.radius;
    d.level = view.heightLevel;
    d.tiling = settings.tiling;
    d.recompute_normals = !maps.normal.has_value();
    displaced = build_displaced_preview_mesh(*cached.mesh, *maps.height, d);
  }
  return Rgba8{render_preview_image_or_blank(displaced ? *displaced : cached, maps, *lighting, settings, w, h), w, h};
}

}  // namespace

std::expected<RenderedPng, AutomationError> HeadlessBackend::render(const RenderRequest& request) {
  const std::uint32_t largest = access_.kind() == FileAccess::Kind::Host ? 4096 : 2048;
  Session& s = *session_;
  // Puts the preview size back on every way out of render, the error returns included. It marks
  // the graph for cooking instead of cooking at once, so the cost of returning to preview size
  // falls on the next cook.
  struct FullSize {
    Session& s;
    // The outer optional tells whether there is anything to restore. The inner one is the saved
    // preview size, which may itself be empty.
    std::optional<std::optional<std::uint32_t>> saved;
    ~FullSize() {
      if (!saved) return;
      s.preview_size = *saved;
      s.cook_pending = true;
    }
  } full{s, std::nullopt};
  if (request.full.value_or(false)) {
    full.saved = s.preview_size;
    s.preview_size = std::nullopt;
    s.cook_pending = true;
  }
  // Cooking has to come after the size change above and before either view reads results. An
  // unknown view is therefore reported only after the cook.
  if (s.cook_pending) s.cook_active_graph();
  const std::string view = request.view.value_or("3d");
  std::expected<Rgba8, AutomationError> pixels;
  if (view == "2d")
    pixels = render_2d(s, request, largest);
  else if (view == "3d")
    pixels = render_3d(s, request, largest, *caches_);
  else
    return std::unexpected(AutomationError::request("unknown view `" + view + "` (3d or 2d)"));
  if (!pixels) return std::unexpected(std::move(pixels.error()));
  auto png = encode_rgba8_png(pixels->pixels, pixels->width, pixels->height);
  if (!png) return std::unexpected(AutomationError::internal("cannot encode the render: " + png.error()));
  // The size can be judged only after encoding, since it depends on how well the picture
  // compresses.
  if (png->size() > kMaxPngBytes)
    return std::unexpected(AutomationError::request("PNG is " + std::to_string(png->size()) + " bytes, over the " +
                                                    std::to_string(kMaxPngBytes) + "-byte limit; render smaller"));
  return RenderedPng{std::move(*png), pixels->width, pixels->height};
}

}  // namespace olv
