/*
 * Renders small images and compares their bytes with values worked out by hand or with a second
 * render. Most scenes are a prepared mesh under flat_light or a preset environment, and many
 * images are a single pixel, so that one ray path decides the result. The tests cover size and
 * setting limits, cancellation, the backdrop, alpha view, layering, framing and equal output on
 * different thread counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <tbb/global_control.h>

#include "geom/camera.hpp"
#include "geom/primitives.hpp"
#include "render/preview_render.hpp"

namespace olv {
namespace preview_render_test {

// Lighting with a constant diffuse irradiance of 1 and no specular levels.
EnvironmentLighting flat_light() {
  EnvironmentLighting l;
  // Dividing by the constant basis function's value cancels it in the evaluation, leaving 1 in
  // every direction. With no specular levels the specular part is black, so a non-metal shows just
  // its base colour.
  l.irradiance[0] = Vec3{1, 1, 1} / 0.282095f;
  return l;
}

// Expected display value of a linear colour that is already exposed: a filmic curve clamped to
// 0..1, then sRGB encoding. An input of 1 gives about 0.804 after the curve and 0.908 after
// encoding.
float filmic_srgb(float c) {
  const float t = std::clamp(c * (2.51f * c + 0.03f) / (c * (2.43f * c + 0.59f) + 0.14f), 0.0f, 1.0f);
  return t <= 0.0031308f ? 12.92f * t : 1.055f * std::pow(t, 1.0f / 2.4f) - 0.055f;
}

TEST(PreviewRender, SizeIsClamped) {
  const PreviewMesh empty = prepare_preview_mesh(TriangleMesh{});
  const std::vector<std::uint8_t> img =
      render_preview_image_or_blank(empty, {}, flat_light(), PreviewRenderSettings{}, 0, 5000);
  // The size becomes 1 x 4096, at four bytes a pixel.
  EXPECT_EQ(img.size(), 16384u);
}

TEST(PreviewRender, CancelSetBeforeTheCall) {
  const PreviewMesh sphere = preview_mesh_for_shape("sphere");
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  // A flag that is already set gives no image; the same flag cleared, or a null one, gives the
  // image.
  EXPECT_FALSE(render_preview_image(sphere, {}, flat_light(), PreviewRenderSettings{}, 8, 8, cancel));
  cancel->store(false);
  EXPECT_TRUE(render_preview_image(sphere, {}, flat_light(), PreviewRenderSettings{}, 8, 8, cancel));
  EXPECT_TRUE(render_preview_image(sphere, {}, flat_light(), PreviewRenderSettings{}, 8, 8, nullptr));
}

TEST(PreviewRender, GreyBackdropIsNotExposed) {
  const PreviewMesh empty = prepare_preview_mesh(TriangleMesh{});
  const auto lighting = build_environment_lighting("sunset");
  PreviewRenderSettings s;
  for (float exposure : {0.0f, 3.0f, -2.0f}) {
    s.exposure = exposure;
    const std::vector<std::uint8_t> px = render_preview_image_or_blank(empty, {}, *lighting, s, 1, 1);
    // The backdrop centre is 0.04 linear. The curve makes it about 0.031 and sRGB about 0.194, and
    // times 255 that is 49. Exposure must not enter, so all three values give the same bytes.
    EXPECT_EQ(px, (std::vector<std::uint8_t>{49, 49, 49, 255})) << exposure;
  }
  // The environment behind the mesh is exposed.
  s.show_environment = true;
  s.exposure = 0;
  const std::uint8_t dim = render_preview_image_or_blank(empty, {}, *lighting, s, 1, 1)[0];
  s.exposure = 2;
  EXPECT_GT(render_preview_image_or_blank(empty, {}, *lighting, s, 1, 1)[0], dim);
}

TEST(PreviewRender, AlphaViewShowsOpacityWithoutToneCurve) {
  const PreviewMesh plane = prepare_preview_mesh(build_plane(1, 2.0f));
  PreviewRenderSettings s;
  s.alpha_view = true;
  s.pitch = 89;
  // An exposure of 3 would brighten eightfold; here it must have no effect.
  s.exposure = 3;
  PreviewMaterialMaps maps;
  EXPECT_EQ(render_preview_image_or_blank(plane, maps, flat_light(), s, 1, 1),
            (std::vector<std::uint8_t>{255, 255, 255, 255}));
  // Only the first channel is opacity: 0.5 x 255 = 127.5 rounds up to 128, without the sRGB curve.
  maps.opacity = new_filled_image(1, 1, false, {0.5f, 0, 0, 0});
  EXPECT_EQ(render_preview_image_or_blank(plane, maps, flat_light(), s, 1, 1),
            (std::vector<std::uint8_t>{128, 128, 128, 255}));
}

TEST(PreviewRender, TransparentLayersBlendFrontToBack) {
  // Two squares facing the camera on +Z, the front one reading the left
  // half of the base colour map, the back one the right half.
  TriangleMesh m;
  for (float z : {0.0f, -0.5f}) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    // The map is two texels wide, so u = 0.25 and 0.75 are their centres and each square has a
    // single colour.
    const float u = z == 0.0f ? 0.25f : 0.75f;
    for (Vec3 p : {Vec3{-1, -1, z}, Vec3{1, -1, z}, Vec3{1, 1, z}, Vec3{-1, 1, z}}) {
      m.positions.push_back(p);
      m.uvs.push_back({u, 0.5f});
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  const PreviewMesh layers = prepare_preview_mesh(m);
  ImageBuffer buf(2, 1, true);
  // The fourth value of each texel is its alpha, 0.5. With no opacity map set, it serves as the
  // opacity of the layer.
  const float texels[8] = {0.6f, 0.2f, 0.1f, 0.5f, 0.1f, 0.3f, 0.8f, 0.5f};
  std::copy(texels, texels + 8, buf.data());
  PreviewMaterialMaps maps;
  maps.base_color = std::move(buf).publish();

  PreviewRenderSettings s;
  s.transparency = true;
  s.exposure = 1;
  const std::vector<std::uint8_t> px = render_preview_image_or_blank(layers, maps, flat_light(), s, 1, 1);
  for (int c = 0; c < 3; ++c) {
    // The front layer weighs 0.5 and the back one 0.5 x 0.5 = 0.25, which leaves 0.25 for the
    // backdrop of 0.04. Exposure 1 doubles the layers but not the backdrop: red is 2 x (0.3 +
    // 0.025) + 0.01 = 0.66.
    const float linear = 2.0f * (0.5f * texels[c] + 0.25f * texels[4 + c]) + 0.25f * 0.04f;
    EXPECT_NEAR(px[c], filmic_srgb(linear) * 255.0f, 1.0f) << c;
  }
  EXPECT_EQ(px[3], 255);
}

// 35 degrees span the smaller side: a tall view shows the whole cube across
// its width, as a wide one does across its height.
TEST(PreviewRender, TheMeshFitsAcrossTheSmallerSide) {
  const PreviewMesh cube = preview_mesh_for_shape("cube");
  // The backdrop is a dark vignette, at most 49 (its centre); the lit cube
  // is far brighter.
  const auto backdrop = [](const std::vector<std::uint8_t>& px, std::size_t i) { return px[4 * i] <= 49; };
  for (const auto& [w, h] : {std::pair{18u, 54u}, std::pair{54u, 18u}}) {
    const std::vector<std::uint8_t> px = render_preview_image_or_blank(cube, {}, flat_light(), {}, w, h);
    EXPECT_FALSE(backdrop(px, (h / 2) * w + w / 2)) << w << "x" << h;
    // The edges across the smaller side show only the backdrop.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // In a tall image the smaller side is the width, so the left and right columns are
        // checked; in a wide one, the top and bottom rows.
        const bool edge = w < h ? (x == 0 || x == w - 1) : (y == 0 || y == h - 1);
        if (edge) {
          EXPECT_TRUE(backdrop(px, std::size_t{y} * w + x)) << w << "x" << h << " at " << x << "," << y;
        }
      }
  }
  EXPECT_EQ(vertical_fov_for_smaller_side(35.0f, 2.0f), 35.0f);
  // For an aspect of 0.5 the vertical angle must widen: 2 x atan(tan(17.5°) / 0.5) is about 64.47
  // degrees. A wide view or a NaN aspect keeps 35.
  EXPECT_NEAR(vertical_fov_for_smaller_side(35.0f, 0.5f), 64.471f, 0.001f);
  EXPECT_EQ(vertical_fov_for_smaller_side(35.0f, std::nanf("")), 35.0f);
}

TEST(PreviewRender, SettingsAreClamped) {
  const PreviewMesh ball = preview_mesh_for_shape("material_ball");
  const auto lighting = build_environment_lighting("studio");
  PreviewRenderSettings a, b;
  a.pitch = 120;
  b.pitch = 89;
  // Equal bytes show that a pitch of 120 acts as 89.
  EXPECT_EQ(render_preview_image_or_blank(ball, {}, *lighting, a, 12, 12),
            render_preview_image_or_blank(ball, {}, *lighting, b, 12, 12));
  // Back to the defaults, so the pitch does not carry over. Distance and sample count are then
  // tested in one comparison, against 1.05 and 4.
  a = b = {};
  a.distance = 0.5f;
  b.distance = 1.05f;
  a.samples_per_axis = 9;
  b.samples_per_axis = 4;
  EXPECT_EQ(render_preview_image_or_blank(ball, {}, *lighting, a, 12, 12),
            render_preview_image_or_blank(ball, {}, *lighting, b, 12, 12));
}

TEST(PreviewRender, SameBytesOnAnyThreadCount) {
  const PreviewMesh ball = preview_mesh_for_shape("material_ball");
  const auto lighting = build_environment_lighting("contrast");
  PreviewMaterialMaps maps;
  maps.roughness = new_filled_image(4, 4, false, {0.3f, 0, 0, 0});
  PreviewRenderSettings s;
  s.yaw = 30;
  s.pitch = 20;
  // Supersampling, occlusion rays and the key light are all on, so any sampling pattern that
  // depended on thread or row order would change the bytes.
  s.samples_per_axis = 2;
  s.ao_samples = 4;
  s.key_light = 2.5f;
  s.show_environment = true;
  const std::vector<std::uint8_t> many = render_preview_image_or_blank(ball, maps, *lighting, s, 48, 32);
  std::vector<std::uint8_t> one;
  {
    // The limit to one thread holds for the life of this object, so the inner block confines it to
    // the second render.
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    one = render_preview_image_or_blank(ball, maps, *lighting, s, 48, 32);
  }
  EXPECT_EQ(one, many);
  s.key_light = 0;
  // Guards the comparison above: the key light must really change the image.
  EXPECT_NE(render_preview_image_or_blank(ball, maps, *lighting, s, 48, 32), many);
}

TEST(PreviewRender, CancelFromAnotherThread) {
  const PreviewMesh ball = preview_mesh_for_shape("material_ball");
  const auto lighting = build_environment_lighting("studio");
  PreviewRenderSettings s;
  // Sixteen camera rays for each of about a million pixels, each hit with 16 occlusion rays, keep
  // the render busy well past the 30 ms after which the flag is set.
  s.samples_per_axis = 4;
  s.ao_samples = 16;
  s.key_light = 1;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The lambda holds its own copy of the shared pointer, so the flag lives as long as the thread
  // needs it.
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cancel->store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  const auto image = render_preview_image(ball, {}, *lighting, s, 1024, 1024, cancel);
  // Taken before the join, so waiting for the other thread does not count. The join precedes the
  // checks, as destroying a joinable std::thread ends the program.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_FALSE(image.has_value());
  // The whole frame takes minutes on one core; the remaining rows are skipped.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace preview_render_test
}  // namespace olv
