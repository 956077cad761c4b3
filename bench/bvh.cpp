// Bounding-volume hierarchy: building over 1.2 million triangles on one
// thread and on all threads (threads argument 0 = all), and nearest-hit and
// any-hit queries in rays per second on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support.hpp"
#include "geom/bvh.hpp"
#include "geom/camera.hpp"

namespace {

// A bumpy torus of 1000 x 600 quads: 1.2 million triangles of uneven sizes.
const olv::TriangleMesh& big_mesh() {
  // The function-local static is built on the first call and then shared by reference, so the
  // build and both query benchmarks work on the same mesh and none pays for generating it twice.
  static const olv::TriangleMesh mesh = [] {
    constexpr std::uint32_t kMajor = 1000, kMinor = 600;
    olv::TriangleMesh m;
    // One extra column and row repeat the start of each turn, 1001 x 601 vertices in all, so the
    // quads below can use i + 1 and c + 1 without wrapping around.
    m.positions.reserve((kMajor + 1) * (kMinor + 1));
    for (std::uint32_t c = 0; c <= kMinor; ++c) {
      const float theta = static_cast<float>(c) / kMinor * 6.2831853f;
      for (std::uint32_t i = 0; i <= kMajor; ++i) {
        const float phi = static_cast<float>(i) / kMajor * 6.2831853f;
        // The whole-number frequencies 37 and 11 make the bumps meet at the seams. The tube radius
        // stays within 0.32 to 0.38, so ring lies between 0.62 and 1.38 and never reaches the
        // axis.
        const float r = 0.35f + 0.03f * std::sin(37.0f * phi) * std::cos(11.0f * theta);
        const float ring = 1.0f + r * std::cos(theta);
        m.positions.push_back({ring * std::cos(phi), -r * std::sin(theta), -ring * std::sin(phi)});
      }
    }
    m.indices.reserve(std::size_t{kMajor} * kMinor * 6);
    for (std::uint32_t c = 0; c < kMinor; ++c)
      for (std::uint32_t i = 0; i < kMajor; ++i) {
        const std::uint32_t g = c * (kMajor + 1) + i;
        // Two triangles share the diagonal from g to g + kMajor + 2; for c = 0, i = 0 they are (0,
        // 1001, 1002) and (0, 1002, 1).
        for (std::uint32_t v : {g, g + kMajor + 1, g + kMajor + 2, g, g + kMajor + 2, g + 1}) m.indices.push_back(v);
      }
    return m;
  }();
  return mesh;
}

const olv::Bvh& big_bvh() {
  static const olv::Bvh bvh = olv::build_bvh(big_mesh());
  return bvh;
}

void BM_BuildBvh(benchmark::State& state) {
  const olv::TriangleMesh& mesh = big_mesh();
  const auto limit = olv::bench::thread_limit(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(olv::build_bvh(mesh));
  // The total over all iterations is divided by the measured time: 10 builds in 2 s would give 12
  // / 2 = 6 MTri/s.
  state.counters["MTri/s"] = benchmark::Counter(static_cast<double>(mesh.triangle_count()) *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
// Wall time is needed here, as the main thread's processor time would leave out work done on other
// threads.
BENCHMARK(BM_BuildBvh)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Primary rays of a 256 x 256 view of the torus from an orbit camera.
std::vector<olv::Ray> camera_rays() {
  olv::OrbitCamera cam;
  cam.yaw = 0.5f;
  cam.pitch = 0.6f;
  cam.distance = 3.5f;
  cam.scene_radius = 1.4f;
  std::vector<olv::Ray> rays;
  // Rays go through pixel centres, mapped to -1..1 with y pointing up: x = 0 gives -0.996, x = 255
  // gives 0.996, and y = 0 gives 0.996.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      rays.push_back(olv::camera_ray(cam, (x + 0.5f) / 128.0f - 1.0f, 1.0f - (y + 0.5f) / 128.0f, 1.0f));
  return rays;
}

void set_rays(benchmark::State& state, std::size_t rays) {
  state.counters["MRays/s"] = benchmark::Counter(
      static_cast<double>(rays) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_NearestHit(benchmark::State& state) {
  // Tree and rays are fetched ahead of the loop, which keeps their construction out of the timing.
  const olv::Bvh& bvh = big_bvh();
  const std::vector<olv::Ray> rays = camera_rays();
  for (auto _ : state)
    for (const olv::Ray& r : rays)
      benchmark::DoNotOptimize(olv::bvh_closest_hit(bvh, r.origin, r.direction, false, nullptr,
                                                    std::numeric_limits<float>::max(),
                                                    olv::accept_every_triangle));
  set_rays(state, rays.size());
}
BENCHMARK(BM_NearestHit)->Unit(benchmark::kMillisecond);

// Shadow rays from the visible points toward a light, bounded at 4 units.
void BM_AnyHit(benchmark::State& state) {
  const olv::Bvh& bvh = big_bvh();
  std::vector<olv::Ray> shadow;
  for (const olv::Ray& r : camera_rays()) {
    const olv::RayHit h = olv::bvh_closest_hit(bvh, r.origin, r.direction, false, nullptr,
                                               std::numeric_limits<float>::max(), olv::accept_every_triangle);
    // Rays that miss the torus cast no shadow ray, so the rate is taken from shadow.size() and not
    // from the 65536 camera rays.
    if (!h.hit) continue;
    // Stopping slightly short of the hit keeps the origin off the surface, where the shadow ray
    // could hit its own triangle at once.
    const olv::Vec3 p = r.origin + r.direction * (h.t * 0.9999f);
    // The direction has unit length, so the bound of 4 is in scene units, more than the torus
    // measures across (about 2.8).
    const olv::Vec3 to_light = olv::Vec3{0.3f, 1.0f, 0.6f} / olv::length(olv::Vec3{0.3f, 1.0f, 0.6f});
    shadow.push_back({p, to_light});
  }
  for (auto _ : state)
    for (const olv::Ray& r : shadow)
      benchmark::DoNotOptimize(
          olv::bvh_closest_hit(bvh, r.origin, r.direction, true, nullptr, 4.0f, olv::accept_every_triangle));
  set_rays(state, shadow.size());
}
BENCHMARK(BM_AnyHit)->Unit(benchmark::kMillisecond);

}  // namespace
