// The whole inspect report of a session whose 3D material shows eight
// 4096 x 4096 channel images (four colour, four grey) that the last cook
// left, against a reference that only takes the means of the same eight
// images (the report's one unavoidable pass over the pixels). The ratio is
// what the rest of the report costs on top.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/support.hpp"
#include "core/usage.hpp"
#include "engine/commands/inspect_commands.hpp"
#include "engine/inspect.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

constexpr std::array<std::string_view, 8> kChannels{"baseColor", "normal",           "roughness", "metallic",
                                                    "height",    "ambientOcclusion", "emissive",  "opacity"};

struct Fixture {
  std::vector<Image> images;
  Session session{PackageDocument("bench"), std::make_shared<SbsLibrary>()};

  Fixture() {
    Graph g("material");
    g.size = {12, 12};
    std::vector<std::pair<NodeId, NodeId>> pairs;
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
      const NodeId source = *g.add_node("uniform", {0.0f, 100.0f * static_cast<float>(i)});
      const NodeId out = *g.add_node("output", {200.0f, 100.0f * static_cast<float>(i)});
      g.find_node(out)->params.insert_or_assign(
          "usage", Value::of_enum(Usage::from_name_ignore_case(kChannels[i]).index));
      (void)g.connect(source, "output", out, "input");
      pairs.emplace_back(source, out);
      images.push_back(bench::test_image(4096, i < 4));
    }
    PackageDocument doc("bench");
    doc.graphs.push_back(std::move(g));
    session.install_package_document(std::move(doc), std::nullopt);
    session.assign_active_graph_material();
    // What a cook of the graph leaves: each output passes its source's image on.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      auto outputs = std::make_shared<std::vector<NodeOutput>>();
      outputs->push_back(images[i]);
      for (NodeId id : {pairs[i].first, pairs[i].second}) session.cook_result.nodes[id].outputs = outputs;
    }
    session.cooked_graph = 0;
    session.cook_pending = false;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SessionInspect(benchmark::State& state) {
  Fixture& f = fixture();
  const Json args = Json(JsonObject{});
  for (auto _ : state) benchmark::DoNotOptimize(handle_session_inspect(f.session, args));
  // The report must have measured all eight channels.
  auto report = handle_session_inspect(f.session, args);
  const Json* channels = report->get("material3d")->get("channels");
  if (channels->if_array()->size() != kChannels.size()) state.SkipWithError("channels not resolved");
  for (const Json& c : *channels->if_array())
    if (c.get("mean")->is_null()) state.SkipWithError("a channel has no image");
}

void BM_ImageMeansReference(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<const Image*> images;
  for (const Image& i : f.images) images.push_back(&i);
  for (auto _ : state) benchmark::DoNotOptimize(image_means(images));
}

}  // namespace

BENCHMARK(BM_SessionInspect)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMeansReference)->UseRealTime()->Unit(benchmark::kMillisecond);
