/*
 * Renders a prepared mesh to RGBA bytes by casting a grid of rays per pixel and compositing the
 * surfaces each ray meets over a backdrop. Camera, light and environment rotation are worked out
 * once, then rows run in parallel, each writing only its own slice of the pixel buffer. Shading
 * itself is left to shade_preview_hit; the code here handles layering, exposure, averaging and
 * conversion to display values. A cancel flag is polled at the start of each row and once more at
 * the end.
 */
#include "render/preview_render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/numeric.hpp"
#include "core/parallel.hpp"
#include "geom/camera.hpp"
#include "render/shading.hpp"

namespace olv {
namespace {

// Upper bound on surfaces composited along one ray, so stacked transparent geometry cannot make a
// sample arbitrarily slow.
constexpr int kMaxLayers = 8;

// A side of 0 becomes 1, so the aspect ratio never divides by zero, and the buffer stays at 64 MiB
// or less.
std::uint32_t clamp_side(std::uint32_t side) noexcept { return std::clamp<std::uint32_t>(side, 1, 4096); }

// Fitted filmic curve, then the sRGB transfer.
float tone_map(float c) noexcept {
  // An input of 1 gives 2.54 / 3.16, about 0.80, before the transfer. Very bright input approaches
  // 2.51 / 2.43, just over 1, hence the clamp.
  const float t = fclamp_num(c * (2.51f * c + 0.03f) / (c * (2.43f * c + 0.59f) + 0.14f), 0.0f, 1.0f);
  return t <= 0.0031308f ? 12.92f * t : 1.055f * std::pow(t, 1.0f / 2.4f) - 0.055f;
}

std::uint8_t to_byte(float c) noexcept {
  return static_cast<std::uint8_t>(fclamp_num(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Occlusion pattern rotation of a sample, from an integer hash of its
// position: the same on every render and every thread.
Vec2 sample_jitter(std::uint32_t x, std::uint32_t y) noexcept {
  std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // The low and high 16 bits give two values in 0..1, with 1 excluded.
  return {static_cast<float>(h & 0xFFFFu) / 65536.0f, static_cast<float>(h >> 16) / 65536.0f};
}

}  // namespace

// Returns nothing when cancelled, so a partly filled image never reaches the caller. A null flag
// means the render cannot be cancelled.
std::optional<std::vector<std::uint8_t>> render_preview_image(const PreviewMesh& mesh, const PreviewMaterialMaps& maps,
                                                              const EnvironmentLighting& lighting,
                                                              const PreviewRenderSettings& settings,
                                                              std::uint32_t width, std::uint32_t height,
                                                              const RenderCancelFlag& cancel) {
  width = clamp_side(width);
  height = clamp_side(height);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);

  OrbitCamera camera;
  camera.target = mesh.centre + settings.target * mesh.radius;
  if (!is_finite(camera.target)) camera.target = mesh.centre;
  camera.yaw = settings.yaw * kPi / 180.0f;
  camera.pitch = fclamp_num(settings.pitch, -89.0f, 89.0f) * kPi / 180.0f;
  // Measured in mesh radii, so framing does not depend on model size. The lower limit keeps the
  // camera outside the bounding sphere while the target is the mesh centre.
  camera.distance = fclamp_num(settings.distance, 1.05f, 50.0f) * mesh.radius;
  // 35 degrees across the smaller side: a tall view fits the mesh as a
  // square one does.
  camera.fov_degrees = vertical_fov_for_smaller_side(35.0f, aspect);
  camera.scene_radius = mesh.radius;
  camera.orthographic = false;

  // The key light comes from above, left and behind the viewer.
  const Vec3 forward = camera_ray(camera, 0.0f, 0.0f, aspect).direction;
  const Vec3 right = normalize_or(cross(forward, Vec3{0, 1, 0}), {1, 0, 0});
  const Vec3 up = cross(right, forward);
  // Built from the view axes, so the light turns with the camera instead of staying fixed to the
  // mesh.
  const Vec3 light = normalize_or(up * 0.75f - right * 0.6f - forward * 0.5f, {});

  // Uses a blurred level as backdrop: level 3, or the last one if there are fewer. It is null
  // without levels, which selects the grey gradient below.
  const EnvironmentMap* background =
      lighting.specular_levels.empty()
          ? nullptr
          : &lighting.specular_levels[std::min<std::size_t>(3, lighting.specular_levels.size() - 1)];
  const float gain = std::exp2(settings.exposure);
  // The lookup direction is turned the opposite way instead of rotating the map. At 90 degrees, a
  // ray along +X reads the map at +Z.
  const float rho = -settings.env_rotation * kPi / 180.0f;
  const float cr = std::cos(rho), sr = std::sin(rho);
  const std::uint32_t n = std::clamp<std::uint32_t>(settings.samples_per_axis, 1, 4);
  const auto sample_count = static_cast<float>(n * n);
  // Proportional to the radius, so the step past a surface suits tiny and huge meshes alike.
  const float step_on = 0.0001f * mesh.radius;

  const CameraRays rays(camera, aspect);
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);
  par::for_each_index(height, [&](std::size_t row) {
    if (cancel && cancel->load(std::memory_order_acquire)) return;
    const auto py = static_cast<std::uint32_t>(row);
    std::uint8_t* out = pixels.data() + std::size_t{width} * 4 * row;
    for (std::uint32_t px = 0; px < width; ++px, out += 4) {
      Vec3 sum;
      for (std::uint32_t j = 0; j < n; ++j)
        for (std::uint32_t i = 0; i < n; ++i) {
          // Samples sit at the centres of their sub-cells: with width 2 and one sample, x is -0.5
          // and 0.5. The y below is flipped, as row 0 is the top.
          const float x = 2.0f * ((static_cast<float>(i) + 0.5f) / static_cast<float>(n) + static_cast<float>(px)) /
                              static_cast<float>(width) -
                          1.0f;
          const float y = 1.0f - 2.0f *
                                     ((static_cast<float>(j) + 0.5f) / static_cast<float>(n) + static_cast<float>(py)) /
                                     static_cast<float>(height);
          const Ray ray = rays(x, y);

          Vec3 backdrop;
          if (settings.show_environment && background != nullptr) {
            const Vec3 d = ray.direction;
            backdrop = sample_environment(*background, {cr * d.x + sr * d.z, d.y, cr * d.z - sr * d.x}) * gain;
          } else {
            // Smoothstep from grey 0.04 at the centre to 0.012 towards the corners. Exposure gain
            // is not applied here, unlike the environment backdrop.
            const float t = std::min(1.0f, 0.75f * std::sqrt(x * x + y * y));
            const float s = t * t * (3.0f - 2.0f * t);
            const float grey = 0.04f * (1.0f - s) + 0.012f * s;
            backdrop = {grey, grey, grey};
          }
          const ShadingSampleInputs inputs{sample_jitter(n * px + i, n * py + j), light};

          if (settings.alpha_view) {
            const ShadedSample hit = shade_preview_hit(mesh, maps, lighting, settings, ray.origin, ray.direction, inputs);
            // The mean is written without tone mapping in this view, so the backdrop is mapped
            // here and the hit colour is taken as a display value. Only the first surface counts.
            sum += hit.hit ? hit.colour : Vec3{tone_map(backdrop.x), tone_map(backdrop.y), tone_map(backdrop.z)};
            continue;
          }
          // Share of light still passing through the layers so far. Alphas of 0.25 and then 1 add
          // the two colours with weights 0.25 and 0.75, leaving 0 and ending the loop.
          float transmit = 1.0f;
          Vec3 colour;
          Vec3 origin = ray.origin;
          bool done = false;
          for (int layer = 0; layer < kMaxLayers && !done; ++layer) {
            const ShadedSample hit = shade_preview_hit(mesh, maps, lighting, settings, origin, ray.direction, inputs);
            if (!hit.hit) {
              colour += backdrop * transmit;
              done = true;
              break;
            }
            colour += hit.colour * (gain * hit.alpha * transmit);
            transmit *= 1.0f - hit.alpha;
            if (transmit < 0.001f) done = true;
            // Restarts just beyond the hit, so the next cast does not find the same surface again.
            origin = origin + ray.direction * (hit.distance + step_on);
          }
          // Reached with layers used up: the remaining share goes to the backdrop, so the weights
          // still add up to 1.
          if (!done) colour += backdrop * transmit;
          sum += colour;
        }
      const Vec3 mean = sum / sample_count;
      if (settings.alpha_view) {
        out[0] = to_byte(mean.x);
        out[1] = to_byte(mean.y);
        out[2] = to_byte(mean.z);
      } else {
        // Tone mapping follows averaging, so samples are mixed as linear light.
        out[0] = to_byte(tone_map(mean.x));
        out[1] = to_byte(tone_map(mean.y));
        out[2] = to_byte(tone_map(mean.z));
      }
      out[3] = 255;
    }
  });
  // Checked again because skipped rows leave zeros in the buffer.
  if (cancel && cancel->load(std::memory_order_acquire)) return std::nullopt;
  return pixels;
}

// Passes a flag that stays false. The fallback buffer has the same clamped size as a render, but
// is zero throughout, alpha included.
std::vector<std::uint8_t> render_preview_image_or_blank(const PreviewMesh& mesh, const PreviewMaterialMaps& maps,
                                                        const EnvironmentLighting& lighting,
                                                        const PreviewRenderSettings& settings, std::uint32_t width,
                                                        std::uint32_t height) {
  const auto never = std::make_shared<std::atomic<bool>>(false);
  if (auto image = render_preview_image(mesh, maps, lighting, settings, width, height, never)) return *std::move(image);
  return std::vector<std::uint8_t>(std::size_t{clamp_side(width)} * clamp_side(height) * 4, 0);
}

}  // namespace olv
