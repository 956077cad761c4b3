// The 3D view panel in the application once its picture is shown: an idle
// frame must render and upload nothing ("renders" and "uploads" stay 0).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/testing/app_harness.hpp"

namespace {

using olv::gui::testing::AppHarness;

olv::PackageDocument pbr_package() {
  olv::PackageDocument doc("p");
  if (auto graph = olv::build_template_graph("pbr", "Material", 8)) doc.graphs.push_back(std::move(*graph));
  return doc;
}

void BM_View3dIdleFrame(benchmark::State& state) {
  AppHarness h{olv::Session{pbr_package(), std::make_shared<olv::SbsLibrary>()}, olv::gui::UiState{}};
  int renders = 0;
  h.app().view3d.start_thread = [&](std::string_view, std::move_only_function<void()>& body) {
    ++renders;
    body();
    return 0;
  };
  // Until the final picture is shown and nothing more is due.
  for (int i = 0; i < 200 && !(h.app().view3d.shown_final.value_or(false) && !h.app().view3d.render_job &&
                               !h.app().view3d.relief_job && !h.app().cooking);
       ++i) {
    h.toolkit().clock().advance(0.05);
    h.step();
  }
  if (!h.app().view3d.shown_final.value_or(false)) state.SkipWithError("no final picture");
  h.run(3);
  renders = 0;
  std::size_t uploads = 0;
  for (auto _ : state) {
    const auto& out = h.step();
    uploads += out.textures_delta.set.size();
  }
  state.counters["renders"] = renders;
  state.counters["uploads"] = static_cast<double>(uploads);
}
BENCHMARK(BM_View3dIdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
