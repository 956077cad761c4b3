// One template preview as the Home window's worker makes it: the template
// built in a private session, cooked at 256 pixels and rendered 96 x 96 on
// the sphere under the studio lighting. One figure per template.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/graph_templates.hpp"
#include "gui/widgets/template_previews.hpp"

namespace {

void BM_TemplatePreview(benchmark::State& state) {
  const std::vector<std::string> ids = {std::string(olv::graph_templates()[state.range(0)].id)};
  state.SetLabel(ids[0]);
  const olv::PreviewMesh mesh = olv::preview_mesh_for_shape("sphere");
  const auto lighting = olv::build_environment_lighting("studio");
  const olv::PreviewRenderSettings view = olv::gui::template_preview_view();
  for (auto _ : state) {
    std::vector<olv::gui::TemplatePreview> previews;
    olv::gui::template_previews(ids, mesh, *lighting, view, [&](olv::gui::TemplatePreview p) {
      previews.push_back(std::move(p));
      return true;
    });
    benchmark::DoNotOptimize(previews.data());
  }
}
BENCHMARK(BM_TemplatePreview)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
