#pragma once
// Shading of one camera ray of the preview renderer: surface attributes at
// the hit, material maps, image-based ambient light with a split-sum fit,
// optional ray-traced ambient occlusion, a shadowed key light and emission.
#include "geom/bvh.hpp"
#include "geom/vec.hpp"
#include "render/environment.hpp"
#include "render/preview_material.hpp"
#include "render/preview_mesh.hpp"

namespace olv {

// Per-sample inputs chosen by the renderer.
struct ShadingSampleInputs {
  Vec2 jitter;           // 0..1, rotates the occlusion ray pattern
  Vec3 light_direction;  // unit, towards the key light (or zero)
};

struct ShadedSample {
  bool hit = false;  // when false the other fields mean nothing
  Vec3 colour;       // linear, before exposure
  float alpha = 1;   // opacity for layering (1 without transparency)
  float distance = 0;
};

ShadedSample shade_preview_hit(const PreviewMesh& mesh, const PreviewMaterialMaps& maps,
                               const EnvironmentLighting& lighting, const PreviewRenderSettings& settings,
                               Vec3 origin, Vec3 direction, const ShadingSampleInputs& inputs) noexcept;

// Cook–Torrance (GGX, Schlick–GGX geometry, Schlick Fresnel) for a light of
// intensity 1, cosine included; black when N·L ≤ 0.
Vec3 direct_light_brdf(Vec3 n, Vec3 v, Vec3 l, Vec3 base_color, Vec3 f0, float metallic, float roughness) noexcept;

// Fraction of `count` cosine-weighted hemisphere rays around `normal` that
// leave `origin` without hitting anything within 0.3 × `radius`.
float ambient_visibility(const Bvh& bvh, Vec3 origin, Vec3 normal, std::uint32_t count, float radius,
                         Vec2 jitter) noexcept;

}  // namespace olv
