// Clipboard and deletion commands on large graphs.
//
// Pasting large clips into a graph: N blend nodes with N internal wires (a
// chain, and the first node feeding the last as well), listed last node
// first so that a wire-by-wire cycle search from each destination would walk
// the whole chain built so far.
//
//   BM_PasteClip/N        edit.paste of the clip (as the undoable edit)
//   BM_PasteCyclicClip/N  the same clip with one more wire, from the last node
//                         back to the first (refused): every wire is then
//                         checked one by one, as a hostile clip can demand
//   BM_CopyClip/N         reference: copying the clip's nodes and wires into
//                         a graph, the least any paste has to do
//
// Read BM_PasteClip against BM_CopyClip at the same N, and the growth from
// N = 1000 to N = 10000 (linear work grows by 10).
//
// Deleting the inner N - 2 nodes of a chain of N:
//
//   BM_DeleteRelinkChain/N  edit.deleteRelink, which joins each node's feeder
//                           to what it fed, node after node
//   BM_DeleteChain/N        reference: edit.delete of the same nodes
//
// Reading one edit's arguments (graph.frame.edit with every field given):
//
//   BM_FrameEditArguments       the command's argument record, read by
//                               read_arguments from its field table
//   BM_FrameEditArgumentsByKey  reference: the same fields looked up key by
//                               key and read by hand, one lookup each
#include <benchmark/benchmark.h>

#include <string>

#include "core/value_json.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/annotation_commands.hpp"
#include "engine/commands/edit_commands.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;

Clip chain_clip(int n, bool closed) {
  Clip clip;
  clip.nodes.reserve(n);
  for (int k = 0; k < n; ++k) {
    Node& node = clip.nodes.emplace_back();
    node.id = NodeId(k + 1);
    node.def = "blend";
    node.pos = {float(k % 100) * 150.0f, float(k / 100) * 150.0f};
    node.params.emplace("opacity", Value::of_float(0.5f));
  }
  clip.connections.push_back({NodeId(1), "output", NodeId(n), "background"});
  for (int k = n; k >= 2; --k) clip.connections.push_back({NodeId(k - 1), "output", NodeId(k), "foreground"});
  if (closed) clip.connections.push_back({NodeId(n), "output", NodeId(1), "mask"});
  return clip;
}

Session session_with(Clip clip) {
  PackageDocument doc("bench");
  doc.graphs.push_back(Graph("Mat"));
  auto lib = std::make_shared<SbsLibrary>();
  Session s(std::move(doc), lib);
  s.package.graph_clipboard = std::move(clip);
  s.set_undo_limit(1);
  return s;
}

void paste(benchmark::State& state, bool closed) {
  const int n = int(state.range(0));
  Session s = session_with(chain_clip(n, closed));
  const Json args;
  for (auto _ : state) {
    state.PauseTiming();
    s.package.document.graphs[0] = Graph("Mat");
    state.ResumeTiming();
    auto r = handle_edit_paste(s, args);
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["wires"] = double(std::as_const(s.package.document.graphs)[0].connections.size());
}

void BM_PasteClip(benchmark::State& state) { paste(state, false); }
void BM_PasteCyclicClip(benchmark::State& state) { paste(state, true); }

void BM_CopyClip(benchmark::State& state) {
  const Clip clip = chain_clip(int(state.range(0)), false);
  for (auto _ : state) {
    Graph g("Mat");
    g.nodes = NodeList(clip.nodes);
    g.connections = ConnectionList(clip.connections);
    benchmark::DoNotOptimize(g);
  }
}

Graph chain_graph(int n) {
  Graph g("Mat");
  for (int k = 0; k < n; ++k) (void)g.add_node("levels", {float(k), 0.0f});
  for (int k = 2; k <= n; ++k) g.connections.push_back({NodeId(k - 1), "output", NodeId(k), "input"});
  return g;
}

void remove_inner(benchmark::State& state, CommandHandler handler) {
  const int n = int(state.range(0));
  Session s = session_with(Clip{});
  JsonArray ids;
  for (int k = 2; k < n; ++k) ids.emplace_back(k);
  JsonObject args;
  args.insert_or_assign("ids", Json(std::move(ids)));
  const Json all(std::move(args));
  const Graph chain = chain_graph(n);
  for (auto _ : state) {
    state.PauseTiming();
    s.package.document.graphs[0] = chain;
    state.ResumeTiming();
    auto r = handler(s, all);
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["wires"] = double(std::as_const(s.package.document.graphs)[0].connections.size());
}

void BM_DeleteRelinkChain(benchmark::State& state) { remove_inner(state, handle_edit_delete_relink); }
void BM_DeleteChain(benchmark::State& state) { remove_inner(state, handle_edit_delete); }

Json frame_edit_arguments() {
  auto parsed = parse_json(R"({"id": 7, "title": "Lighting", "titleVisible": false, "description": "the light rig",
                               "rect": [10, 20, 400, 260], "color": [0.1, 0.2, 0.3, 0.5], "merge": true})");
  return parsed ? std::move(*parsed) : Json();
}

void BM_FrameEditArguments(benchmark::State& state) {
  const Json args = frame_edit_arguments();
  for (auto _ : state) {
    auto r = read_arguments<FrameEditArgs>(args);
    benchmark::DoNotOptimize(r);
  }
}

// The fields as handlers read them before they had records.
struct FrameFieldsByKey {
  std::optional<std::uint64_t> id;
  std::optional<std::string> title;
  std::optional<bool> titleVisible;
  std::optional<std::string> description;
  std::optional<Float4> rect;
  std::optional<Float4> color;
};
std::optional<std::string> text_by_key(const Json& args, std::string_view key) {
  const Json* v = args.get(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(*v->if_string());
}

void BM_FrameEditArgumentsByKey(benchmark::State& state) {
  const Json args = frame_edit_arguments();
  for (auto _ : state) {
    FrameFieldsByKey f;
    f.id = read_unsigned_id(args.get("id"));
    f.title = text_by_key(args, "title");
    if (const Json* v = args.get("titleVisible"); v != nullptr && v->is_bool()) f.titleVisible = v->bool_unchecked();
    f.description = text_by_key(args, "description");
    f.rect = read_frame_rect(args.get("rect"));
    if (const Json* v = args.get("color")) f.color = parse_color_value(*v);
    benchmark::DoNotOptimize(f);
  }
}

BENCHMARK(BM_PasteClip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteCyclicClip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyClip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRelinkChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameEditArguments);
BENCHMARK(BM_FrameEditArgumentsByKey);

}  // namespace
