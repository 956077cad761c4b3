#include <gtest/gtest.h>

#include <cmath>

#include "render/shading.hpp"

namespace olv {
namespace shading_test {

// A square in the XY plane facing +Z, uv following x and y.
TriangleMesh square(float z = 0.0f, float half = 1.0f) {
  TriangleMesh m;
  m.positions = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
  m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

Image pixel(Rgba c) { return new_filled_image(1, 1, true, c); }

// Lighting whose irradiance reads back the shading normal: coefficient 0
// lifts every channel by 1, the band-1 terms put x, y and z into R, G and
// B. No specular levels, so the specular term is black.
EnvironmentLighting normal_probe() {
  EnvironmentLighting l;
  l.irradiance[0] = Vec3{1, 1, 1} / 0.282095f;
  l.irradiance[3] = {1 / 0.488603f, 0, 0};
  l.irradiance[1] = {0, 1 / 0.488603f, 0};
  l.irradiance[2] = {0, 0, 1 / 0.488603f};
  return l;
}

// The shading normal of the hit from a white, non-metallic material.
Vec3 shading_normal(const PreviewMesh& mesh, PreviewMaterialMaps maps, const PreviewRenderSettings& s, Vec3 origin,
                    Vec3 direction) {
  maps.base_color = pixel({1, 1, 1, 1});
  const ShadedSample out = shade_preview_hit(mesh, maps, normal_probe(), s, origin, direction, {});
  EXPECT_TRUE(out.hit);
  return out.colour - Vec3{1, 1, 1};
}

void expect_near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TextureSampling, WrapsAndRejectsNonFinite) {
  ImageBuffer buf(4, 2, true);
  for (std::size_t i = 0; i < buf.float_count(); ++i) buf.data()[i] = static_cast<float>(i % 7) * 0.1f;
  const Image img = std::move(buf).publish();
  const Rgba a = sample_image_wrapped(img, -0.25f, 0.3f), b = sample_image_wrapped(img, 0.75f, 0.3f);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[c], b[c], 1e-6f);
  EXPECT_EQ(sample_image_wrapped(img, std::nanf(""), 0.5f), (Rgba{0, 0, 0, 1}));

  PreviewMaterialMaps maps;
  EXPECT_EQ(sample_opacity(maps, 0.5f, 0.5f), 1.0f);
  maps.base_color = pixel({1, 1, 1, 0.25f});
  EXPECT_EQ(sample_opacity(maps, 0.5f, 0.5f), 0.25f);
  maps.base_color = new_filled_image(1, 1, false, {0.25f, 0, 0, 0});
  EXPECT_EQ(sample_opacity(maps, 0.5f, 0.5f), 1.0f);
  maps.opacity = new_filled_image(1, 1, false, {std::nanf(""), 0, 0, 0});
  EXPECT_EQ(sample_opacity(maps, 0.5f, 0.5f), 1.0f);
  maps.opacity = pixel({2, 2, 2, 1});
  EXPECT_EQ(sample_opacity(maps, 0.5f, 0.5f), 1.0f);
}

TEST(Shading, MissesAndBrokenTriangles) {
  const PreviewMesh mesh = prepare_preview_mesh(square());
  const EnvironmentLighting l = normal_probe();
  PreviewMaterialMaps maps;
  PreviewRenderSettings s;
  EXPECT_FALSE(shade_preview_hit(mesh, maps, l, s, {5, 5, 5}, {0, 0, -1}, {}).hit);

  PreviewMesh broken = mesh;
  TriangleMesh copy = *mesh.mesh;
  copy.uvs.resize(2);  // the hit triangle names a vertex without uv
  broken.mesh = std::make_shared<const TriangleMesh>(copy);
  EXPECT_FALSE(shade_preview_hit(broken, maps, l, s, {0.2f, 0.5f, 5}, {0, 0, -1}, {}).hit);
}

TEST(Shading, NormalFacesTheViewerAndFollowsTheNormalMap) {
  const PreviewMesh mesh = prepare_preview_mesh(square());
  PreviewMaterialMaps maps;
  PreviewRenderSettings s;
  expect_near(shading_normal(mesh, maps, s, {0.3f, 0.2f, 5}, {0, 0, -1}), {0, 0, 1});
  expect_near(shading_normal(mesh, maps, s, {0.3f, 0.2f, -5}, {0, 0, 1}), {0, 0, -1});

  const Vec3 n{0, 0, 1};
  const Vec4 t = mesh.mesh->tangents[0];
  const Vec3 b = cross(n, t.xyz()) * (t.w < 0 ? -1.0f : 1.0f);
  maps.normal = pixel({0.5f, 0.5f, 1, 1});
  expect_near(shading_normal(mesh, maps, s, {0.3f, 0.2f, 5}, {0, 0, -1}), n);
  maps.normal = pixel({0.5f, 0.5f, 0, 1});
  expect_near(shading_normal(mesh, maps, s, {0.3f, 0.2f, 5}, {0, 0, -1}), n);
  maps.normal = pixel({0.5f, 1, 1, 1});
  expect_near(shading_normal(mesh, maps, s, {0.3f, 0.2f, 5}, {0, 0, -1}), normalize_or(n - b, {}));
  s.normal_y_flip = true;
  expect_near(shading_normal(mesh, maps, s, {0.3f, 0.2f, 5}, {0, 0, -1}), normalize_or(n + b, {}));
}

TEST(Shading, AlphaViewAndTransparency) {
  const PreviewMesh mesh = prepare_preview_mesh(square());
  const EnvironmentLighting l = normal_probe();
  PreviewMaterialMaps maps;
  maps.base_color = pixel({1, 0, 0, 0.25f});
  PreviewRenderSettings s;
  ShadedSample out = shade_preview_hit(mesh, maps, l, s, {0, 0, 5}, {0, 0, -1}, {});
  EXPECT_EQ(out.alpha, 1.0f);
  EXPECT_FLOAT_EQ(out.distance, 5.0f);
  s.transparency = true;
  EXPECT_EQ(shade_preview_hit(mesh, maps, l, s, {0, 0, 5}, {0, 0, -1}, {}).alpha, 0.25f);
  s.alpha_view = true;
  out = shade_preview_hit(mesh, maps, l, s, {0, 0, 5}, {0, 0, -1}, {});
  EXPECT_EQ(out.colour, (Vec3{0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(out.alpha, 1.0f);
}

TEST(Shading, DirectLightBrdf) {
  const Vec3 n{0, 0, 1}, v = normalize_or({0, 1, 0.2f}, {}), below = normalize_or({0, 1, -0.1f}, {});
  EXPECT_GT(dot(v, below), 0.0f);
  EXPECT_EQ(direct_light_brdf(n, v, below, {1, 1, 1}, {0.04f, 0.04f, 0.04f}, 0, 0.5f), Vec3{});
  // A rough white diffuse surface lit head-on reflects about 1/π, less Fresnel.
  const Vec3 lit = direct_light_brdf(n, n, n, {1, 1, 1}, {0.04f, 0.04f, 0.04f}, 0, 1.0f);
  EXPECT_GT(lit.x, 0.96f / 3.1416f);
  EXPECT_LT(lit.x, 0.5f);
}

TEST(Shading, AmbientVisibility) {
  const PreviewMesh floor = prepare_preview_mesh(square());
  EXPECT_EQ(ambient_visibility(*floor.bvh, {0, 0, 0.001f}, {0, 0, 1}, 16, 1.0f, {0.3f, 0.7f}), 1.0f);
  // A wide roof close above the point hides every ray.
  TriangleMesh both = square();
  both.append(square(0.1f, 10.0f));
  const PreviewMesh covered = prepare_preview_mesh(both);
  EXPECT_EQ(ambient_visibility(*covered.bvh, {0, 0, 0.001f}, {0, 0, 1}, 16, 10.0f, {0.3f, 0.7f}), 0.0f);
  // Rays reach only 0.3 radius: with radius 1 the grazing ones pass under the roof.
  const float short_reach = ambient_visibility(*covered.bvh, {0, 0, 0.001f}, {0, 0, 1}, 16, 1.0f, {0.3f, 0.7f});
  EXPECT_GT(short_reach, 0.0f);
  EXPECT_LT(short_reach, 1.0f);
}

TEST(Shading, KeyLightNeedsTheFaceTowardsIt) {
  const PreviewMesh mesh = prepare_preview_mesh(square());
  const EnvironmentLighting l = normal_probe();
  PreviewMaterialMaps maps;
  PreviewRenderSettings s;
  const Vec3 o{0.3f, 0.2f, 5}, d{0, 0, -1};
  const ShadedSample ambient = shade_preview_hit(mesh, maps, l, s, o, d, {});
  s.key_light = 2.0f;
  const ShadedSample lit = shade_preview_hit(mesh, maps, l, s, o, d, {{0, 0}, normalize_or({0.3f, 0, 1}, {})});
  EXPECT_GT(lit.colour.x, ambient.colour.x);
  // The normal map tilts the shading normal towards a light behind the face:
  // the face itself does not see it, so nothing is added.
  maps.normal = pixel({1, 0.5f, 0.55f, 1});
  const ShadedSample tilted = shade_preview_hit(mesh, maps, l, s, o, d, {});
  const ShadedSample behind = shade_preview_hit(mesh, maps, l, s, o, d, {{0, 0}, normalize_or({1, 0, -0.05f}, {})});
  EXPECT_EQ(behind.colour, tilted.colour);
}

}  // namespace shading_test
}  // namespace olv
