// Explorer paste and the cross-package refresh after an edit.
//
//   BM_ExplorerPaste/G/F    pasting a folder of G graphs (each instancing the
//                           next, each showing its own resource) into a
//                           package of F folders, then undoing it. Compare
//                           500/4000 with 50/400: ten times the items should
//                           cost about ten times as much (no quadratic scans
//                           over names, paths or references).
//   BM_EditWithPackages/O/L one recorded edit of the active package with O
//                           open packages (each instancing a library graph)
//                           and L library packages; 1/0 is the reference.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/commands/explorer_clipboard_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace {

using namespace olv;

// Dereferences the result unchecked, so the text must be valid JSON. Here it is given literals
// alone.
Json parse(std::string_view text) { return *parse_json(text); }

// The graph count must be a multiple of 10 for the instances to form a closed ring. With 50
// graphs, G49 lies in Lib/Sub9 and names Lib/Sub0/G0, which is where G0 lies. With 55, G54 would
// name Lib/Sub5/G0, and no graph is there.
PackageDocument source_package(int graphs) {
  PackageDocument doc("source");
  for (int i = 0; i < graphs; ++i) {
    Graph g("G" + std::to_string(i));
    g.folder = "Lib/Sub" + std::to_string(i % 10);
    test::add(g, "bitmap", {{"resource", Value::of_text("r" + std::to_string(i))}});
    const NodeId inst = test::add(g, "graph_instance");
    g.find_node(inst)->instance =
        GraphInstance{"", "Lib/Sub" + std::to_string((i + 1) % 10) + "/G" + std::to_string((i + 1) % graphs), {}, {}, {}, {}};
    doc.graphs.push_back(std::move(g));
    Resource r;
    r.name = "r" + std::to_string(i);
    r.folder = "Resources";
    // One byte keeps the data small, so names and references make up the work. The cast wraps at
    // 256, so r0 and r256 hold the same byte under different names.
    r.data = ResourceData(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
    doc.resources.push_back(std::move(r));
  }
  return doc;
}

PackageDocument target_package(int folders) {
  PackageDocument doc("target");
  // Forty folders share each parent: 400 folders give F0 to F9, 4000 give F0 to F99.
  for (int i = 0; i < folders; ++i) doc.folders.push_back("F" + std::to_string(i / 40) + "/Lib" + std::to_string(i));
  doc.folders.push_back("Dest");
  doc.graphs.push_back(Graph("Main"));
  return doc;
}

void BM_ExplorerPaste(benchmark::State& state) {
  Session s(target_package(static_cast<int>(state.range(1))), std::make_shared<const SbsLibrary>());
  if (!s.add_package(source_package(static_cast<int>(state.range(0))), std::string("/bench/source.sbs"))) return;
  (void)handle_explorer_copy(s, parse(R"({"folder": "Lib"})"));
  (void)s.activate_package(0);
  const Json args = parse(R"({"folder": "Dest"})");
  for (auto _ : state) {
    auto r = handle_explorer_paste(s, args);
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    // The undo is timed with the paste. It takes the pasted items out again, so the next iteration
    // pastes into the same target and not into a Dest that grows with each run.
    s.undo_active();
  }
}
BENCHMARK(BM_ExplorerPaste)->Args({50, 400})->Args({500, 4000})->Unit(benchmark::kMillisecond);

PackageDocument library_package(int i) {
  PackageDocument doc("lib" + std::to_string(i));
  Graph g("L");
  const NodeId u = test::add(g, "uniform");
  const NodeId o = test::add(g, "output", {{"identifier", Value::of_text("out")}});
  (void)g.connect(u, "output", o, "input");
  doc.graphs.push_back(std::move(g));
  return doc;
}

PackageDocument user_package(int i, int libraries) {
  PackageDocument doc("user" + std::to_string(i));
  for (int k = 0; k < 4; ++k) {
    Graph g("g" + std::to_string(k));
    // The blends go in before the instance, so node 0 of each graph is a blend. The timed edit
    // sets the opacity of that node.
    for (int n = 0; n < 50; ++n) test::add(g, "blend");
    // Also keeps the modulo below from dividing by zero. With 20 libraries, the graphs of user 19
    // instance lib19, lib0, lib1 and lib2.
    if (libraries > 0) {
      const NodeId inst = test::add(g, "graph_instance");
      g.find_node(inst)->instance =
          GraphInstance{"sbs://lib" + std::to_string((i + k) % libraries) + ".sbs", "L", {}, {}, {}, {}};
    }
    doc.graphs.push_back(std::move(g));
  }
  return doc;
}

void BM_EditWithPackages(benchmark::State& state) {
  const int open = static_cast<int>(state.range(0));
  const int libraries = static_cast<int>(state.range(1));
  auto library = std::make_shared<SbsLibrary>();
  for (int i = 0; i < libraries; ++i)
    library->packages.emplace("sbs://lib" + std::to_string(i) + ".sbs",
                              std::make_shared<const PackageDocument>(library_package(i)));
  Session s(user_package(0, libraries), library);
  // Starts at 1 because the session already holds user 0, so 64 open packages means 63 added here.
  for (int i = 1; i < open; ++i)
    if (!s.add_package(user_package(i, libraries), "/bench/user" + std::to_string(i) + ".sbs")) return;
  float v = 0.0f;
  for (auto _ : state) {
    // A new value each time, so no edit writes the opacity that is already there.
    v += 1.0f;
    auto r = EditTransaction::run(s, "Set", std::nullopt, [&](PackageState& p) -> EditResult {
      p.document.graphs[0].nodes[0].params.insert_or_assign("opacity", Value::of_float(v));
      return Json();
    });
    benchmark::DoNotOptimize(r);
  }
}
// The 64/20 case holds 64 x 4 = 256 instances, the 1/0 case none. The edited graph has 50 blends
// in both.
BENCHMARK(BM_EditWithPackages)->Args({1, 0})->Args({64, 20})->Unit(benchmark::kMicrosecond);

}  // namespace
