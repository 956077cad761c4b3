// Preview renderer: a 512 x 512 frame of the material ball with all eight
// maps and 4 x 4 supersampling, without and with ambient occlusion (8 rays,
// key light 2.5), on one thread and on all (threads argument 0 = all). The
// reference is the bare work underneath: the frame's primary rays cast
// against the same hierarchy, rows in parallel, nothing shaded. Also the
// time to build an environment's lighting.
#include <benchmark/benchmark.h>

#include <limits>

#include "bench/support.hpp"
#include "core/parallel.hpp"
#include "geom/camera.hpp"
#include "render/preview_render.hpp"

namespace {

constexpr std::uint32_t kSide = 512;

const olv::PreviewMesh& ball() {
  static const olv::PreviewMesh mesh = olv::preview_mesh_for_shape("material_ball");
  return mesh;
}

const olv::PreviewMaterialMaps& all_maps() {
  static const olv::PreviewMaterialMaps maps = [] {
    olv::PreviewMaterialMaps m;
    m.base_color = olv::bench::test_image(1024, true);
    m.normal = olv::bench::test_image(1024, true);
    m.roughness = olv::bench::test_image(1024, false);
    m.metallic = olv::bench::test_image(1024, false);
    m.height = olv::bench::test_image(1024, false);
    m.ambient_occlusion = olv::bench::test_image(1024, false);
    m.emissive = olv::new_filled_image(1024, 1024, true, {0.01f, 0.01f, 0.01f, 1});
    m.opacity = olv::new_filled_image(1024, 1024, false, {1, 1, 1, 1});
    return m;
  }();
  return maps;
}

// Every primary ray of the frame: nearest hit only.
void cast_primary_rays(const olv::PreviewRenderSettings& s) {
  const olv::PreviewMesh& mesh = ball();
  olv::OrbitCamera cam;
  cam.target = mesh.centre;
  cam.yaw = s.yaw * 3.14159265f / 180.0f;
  cam.pitch = s.pitch * 3.14159265f / 180.0f;
  cam.distance = s.distance * mesh.radius;
  cam.scene_radius = mesh.radius;
  const std::uint32_t n = s.samples_per_axis;
  olv::par::for_each_index(kSide, [&](std::size_t row) {
    for (std::uint32_t px = 0; px < kSide; ++px)
      for (std::uint32_t j = 0; j < n; ++j)
        for (std::uint32_t i = 0; i < n; ++i) {
          const float x = 2.0f * ((i + 0.5f) / n + px) / kSide - 1.0f;
          const float y = 1.0f - 2.0f * ((j + 0.5f) / n + row) / kSide;
          const olv::Ray r = olv::camera_ray(cam, x, y, 1.0f);
          benchmark::DoNotOptimize(olv::bvh_closest_hit(*mesh.bvh, r.origin, r.direction, false, nullptr,
                                                        std::numeric_limits<float>::infinity(),
                                                        olv::accept_every_triangle));
        }
  });
}

void BM_RenderMaterialBall(benchmark::State& state) {
  const auto lighting = olv::build_environment_lighting("studio");
  olv::PreviewRenderSettings s;
  s.yaw = 35;
  s.pitch = 20;
  s.samples_per_axis = 4;
  s.ao_samples = static_cast<std::uint32_t>(state.range(1));
  s.key_light = 2.5f;
  const auto limit = olv::bench::thread_limit(state.range(0));
  olv::bench::ratio_row(
      state,
      [&] {
        benchmark::DoNotOptimize(olv::render_preview_image_or_blank(ball(), all_maps(), *lighting, s, kSide, kSide));
      },
      [&] { cast_primary_rays(s); });
}
BENCHMARK(BM_RenderMaterialBall)
    ->ArgNames({"threads", "ao"})
    ->Args({0, 0})
    ->Args({0, 8})
    ->Args({1, 0})
    ->Args({1, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BuildEnvironmentLighting(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(olv::build_environment_lighting("warehouse"));
}
BENCHMARK(BM_BuildEnvironmentLighting)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
