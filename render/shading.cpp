/*
 * Turns one camera ray into a linear colour, an opacity and a distance. shade_preview_hit finds
 * the closest triangle, interpolates its attributes, reads the material maps and sums environment
 * light, key light and emission. Rays for ambient_visibility and for the key light's shadow start
 * from one point lifted off the surface; the first scales the environment light, the second
 * decides whether direct_light_brdf is added. No state is kept here between calls.
 */
#include "render/shading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/numeric.hpp"

namespace olv {
namespace {

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

Vec3 mul(Vec3 a, Vec3 b) noexcept { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Truncation rounds towards zero, so this is the fractional part only for x ≥ 0: 1.25 gives 0.25,
// but -0.25 stays -0.25.
float fract(float x) noexcept { return x - std::trunc(x); }


bool occluded(const Bvh& bvh, Vec3 origin, Vec3 direction, float tmax) noexcept {
  return bvh_closest_hit(bvh, origin, direction, true, nullptr, tmax, accept_every_triangle).hit;
}

}  // namespace

Vec3 direct_light_brdf(Vec3 n, Vec3 v, Vec3 l, Vec3 c, Vec3 f0, float m, float r) noexcept {
  const float cos_l = dot(n, l);
  // Written as a negation so that a NaN cosine also gives black; below, cos_l is positive and can
  // be divided by.
  if (!(cos_l > 0.0f)) return {};
  const float cos_v = fmax_num(dot(n, v), 1e-4f);
  const Vec3 h = normalize_or(l + v, {});
  const float cos_h = fmax_num(dot(n, h), 0.0f);
  const float cos_vh = fmax_num(dot(v, h), 0.0f);
  const float r2 = r * r;
  // The floor takes over below roughness 0.1, as 0.1^4 = 1e-4. Without it, r = 0 and cos_h = 1
  // would make d 0 / 0.
  const float a2 = fmax_num(r2 * r2, 1e-4f);
  const float q0 = (a2 - 1.0f) * cos_h * cos_h + 1.0f;
  const float d = a2 / (kPi * q0 * q0);
  const float q = (r + 1.0f) * (r + 1.0f) / 8.0f;
  const float g = cos_l / (cos_l * (1.0f - q) + q) * (cos_v / (cos_v * (1.0f - q) + q));
  const float w = 1.0f - cos_vh;
  const float w5 = w * w * w * w * w;
  const Vec3 f{f0.x + (1.0f - f0.x) * w5, f0.y + (1.0f - f0.y) * w5, f0.z + (1.0f - f0.z) * w5};
  const float spec = d * g / (4.0f * cos_v * cos_l);
  const float diffuse = (1.0f - m) / kPi;
  return Vec3{(1.0f - f.x) * diffuse * c.x + spec * f.x, (1.0f - f.y) * diffuse * c.y + spec * f.y,
              (1.0f - f.z) * diffuse * c.z + spec * f.z} *
         cos_l;
}

float ambient_visibility(const Bvh& bvh, Vec3 origin, Vec3 g, std::uint32_t count, float radius,
                         Vec2 jitter) noexcept {
  if (count == 0) return 1.0f;
  // Orthonormal basis around g without a branch on the axis (Duff et al.).
  const float sigma = g.z >= 0.0f ? 1.0f : -1.0f;
  // sigma has the sign of g.z, so the sum is at least 1 in size: g.z = -1 gives -2 and e = 0.5,
  // where 1 + g.z would divide by zero.
  const float e = -1.0f / (sigma + g.z);
  const float f = g.x * g.y * e;
  const Vec3 t{1.0f + sigma * g.x * g.x * e, sigma * f, -sigma * g.x};
  const Vec3 b{f, sigma + g.y * g.y * e, -g.y};
  const float reach = 0.3f * radius;
  std::uint32_t open = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // For count 4, i / count runs 0, 0.25, 0.5, 0.75 while the reversed bits give 0, 0.5, 0.25,
    // 0.75. The jitter shifts the whole pattern and fract wraps it.
    const float xi1 = fract(static_cast<float>(i) / static_cast<float>(count) + jitter.x);
    const float xi2 = fract(static_cast<float>(reverse_bits(i)) * 0x1p-32f + jitter.y);
    const float rho = std::sqrt(xi1), phi = 2.0f * kPi * xi2;
    // A disc point at radius sqrt(xi1), lifted to height sqrt(1 - xi1), has cosine density, so
    // open rays can be counted without weights.
    const Vec3 d = t * (rho * std::cos(phi)) + b * (rho * std::sin(phi)) + g * std::sqrt(fmax_num(0.0f, 1.0f - xi1));
    if (!occluded(bvh, origin, d, reach)) ++open;
  }
  return static_cast<float>(open) / static_cast<float>(count);
}

ShadedSample shade_preview_hit(const PreviewMesh& pm, const PreviewMaterialMaps& maps,
                               const EnvironmentLighting& lighting, const PreviewRenderSettings& settings,
                               Vec3 origin, Vec3 direction, const ShadingSampleInputs& inputs) noexcept {
  ShadedSample out;
  const RayHit hit = bvh_closest_hit(*pm.bvh, origin, direction, false, nullptr, kNoLimit, accept_every_triangle);
  if (!hit.hit) return out;
  const TriangleMesh& mesh = *pm.mesh;
  const std::size_t first = std::size_t{hit.triangle} * 3;
  if (first + 2 >= mesh.indices.size()) return out;
  const std::uint32_t i0 = mesh.indices[first], i1 = mesh.indices[first + 1], i2 = mesh.indices[first + 2];
  // The shortest array sets the limit: a mesh without uvs reports misses instead of reading out of
  // range.
  const std::size_t attribute_count = std::min({mesh.normals.size(), mesh.tangents.size(), mesh.uvs.size()});
  if (i0 >= attribute_count || i1 >= attribute_count || i2 >= attribute_count) return out;

  const float b1 = hit.u, b2 = hit.v, b0 = 1.0f - b1 - b2;
  Vec3 n = normalize_or(mesh.normals[i0] * b0 + mesh.normals[i1] * b1 + mesh.normals[i2] * b2, {});
  // Faces n towards the viewer, so back faces are lit too; g is later turned to the same side.
  if (dot(n, direction) > 0.0f) n = -n;
  const Vec4 t0 = mesh.tangents[i0];
  Vec3 t = normalize_or(t0.xyz() * b0 + mesh.tangents[i1].xyz() * b1 + mesh.tangents[i2].xyz() * b2, {});
  t = normalize_or(t - n * dot(n, t), {});
  const Vec3 bitangent = cross(n, t) * (t0.w < 0.0f ? -1.0f : 1.0f);
  const Vec2 uv = (mesh.uvs[i0] * b0 + mesh.uvs[i1] * b1 + mesh.uvs[i2] * b2) * settings.tiling;

  const float opacity = sample_opacity(maps, uv.x, uv.y);
  out.hit = true;
  out.distance = hit.t;
  // Returns with alpha still 1: opacity becomes the grey value here, not the layering weight.
  if (settings.alpha_view) {
    out.colour = {opacity, opacity, opacity};
    return out;
  }

  Vec3 c{0.5f, 0.5f, 0.5f};
  if (maps.base_color) {
    const Rgba s = sample_image_wrapped(*maps.base_color, uv.x, uv.y);
    c = {s[0], s[1], s[2]};
  }
  const float r = fclamp_num(sample_scalar_map(maps.roughness, 0.5f, uv.x, uv.y), 0.02f, 1.0f);
  const float m = fclamp_num(sample_scalar_map(maps.metallic, 0.0f, uv.x, uv.y), 0.0f, 1.0f);
  const float ao = fclamp_num(sample_scalar_map(maps.ambient_occlusion, 1.0f, uv.x, uv.y), 0.0f, 1.0f);

  Vec3 nn = n;
  if (maps.normal) {
    const Rgba s = sample_image_wrapped(*maps.normal, uv.x, uv.y);
    const float nx = 2.0f * s[0] - 1.0f;
    float ny = 2.0f * s[1] - 1.0f;
    if (settings.normal_y_flip) ny = -ny;
    // The floor keeps the mapped normal from lying in the surface, as a blue of 0.5 (nz = 0) would
    // make it.
    const float nz = fmax_num(2.0f * s[2] - 1.0f, 0.05f);
    nn = normalize_or(t * nx - bitangent * ny + n * nz, {});
    if (dot(nn, direction) > 0.0f) nn = n;
  }

  const Vec3 v = -direction;
  const float cos_v = fclamp_num(dot(v, nn), 1e-4f, 1.0f);
  const Vec3 refl = normalize_or(direction - nn * (2.0f * dot(direction, nn)), {});
  const Vec3 f0 = Vec3{0.04f, 0.04f, 0.04f} * (1.0f - m) + c * m;
  const Vec3 cd = c * (1.0f - m);

  // Split-sum environment factors from an analytic fit.
  const float r1 = 1.0f - r;
  const float a = fmin_num(r1 * r1, std::exp2(-9.28f * cos_v)) * r1 + 0.0425f - 0.0275f * r;
  const float scale = 1.04f - 0.572f * r - 1.04f * a;
  const float bias = 0.022f * r - 0.04f + 1.04f * a;

  // The lookup directions turn about Y by the negated angle, not the maps: with env_rotation 90, a
  // +X direction reads the environment at +Z. light_direction is used as passed.
  const float rho = -settings.env_rotation * kPi / 180.0f;
  const float cr = std::cos(rho), sr = std::sin(rho);
  auto rotate = [&](Vec3 d) { return Vec3{cr * d.x + sr * d.z, d.y, cr * d.z - sr * d.x}; };

  const Vec3 specular = mul(sample_specular(lighting.specular_levels, rotate(refl), r),
                            Vec3{f0.x * scale + bias, f0.y * scale + bias, f0.z * scale + bias});
  const Vec3 diffuse = mul(cd, evaluate_irradiance(lighting, rotate(nn)));
  Vec3 colour = (diffuse + specular) * ao;

  if (settings.ao_samples > 0 || settings.key_light > 0.0f) {
    const std::size_t position_count = mesh.positions.size();
    // out.hit is already true, so a fresh sample is needed to report a miss.
    if (i0 >= position_count || i1 >= position_count || i2 >= position_count) return ShadedSample{};
    const Vec3 p0 = mesh.positions[i0];
    Vec3 g = normalize_or(cross(mesh.positions[i1] - p0, mesh.positions[i2] - p0), {});
    if (dot(g, n) < 0.0f) g = -g;
    const Vec3 point = origin + direction * hit.t;
    // The lift keeps new rays from hitting the triangle they start on; scaling by the radius suits
    // it to the mesh size.
    const Vec3 o = point + g * (0.0002f * pm.radius);
    if (settings.ao_samples > 0)
      colour = colour * ambient_visibility(*pm.bvh, o, g, settings.ao_samples, pm.radius, inputs.jitter);
    const Vec3 l = inputs.light_direction;
    // The cheap tests come first, so the shadow ray is traced only for a light that is on and
    // above the triangle's plane. A zero direction fails the second test.
    if (settings.key_light > 0.0f && dot(g, l) > 0.0f && !occluded(*pm.bvh, o, l, kNoLimit))
      colour += direct_light_brdf(nn, v, l, c, f0, m, r) * (settings.key_light * ao);
  }

  // Added after ao and visibility, so that neither darkens emission.
  if (maps.emissive) {
    const Rgba s = sample_image_wrapped(*maps.emissive, uv.x, uv.y);
    colour += Vec3{s[0], s[1], s[2]};
  }
  out.colour = colour;
  out.alpha = settings.transparency ? opacity : 1.0f;
  return out;
}

}  // namespace olv
