// The library panel's commands on a full library. The entry list is built
// afresh on every call, so each figure includes one build of it.
//
//   BM_LibraryEntries         build_library_entries alone: the reference
//   BM_LibraryTree/F          library.tree, the whole tree (F = 0) or filtered
//                             by "blur" (F = 1); the reply's JSON is most of
//                             the cost beyond the reference
//   BM_NodeAdd                graph.node.add of a blur, then undo
//   BM_LibraryAdd             library.add of the same node, then undo; the
//                             difference to BM_NodeAdd is one entry build and
//                             lookup
//
// The library: 40 packages of 60 graphs each, every graph listed under one of
// the library's categories, plus one package of 200 functions.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/library_categories.hpp"
#include "engine/library_entries.hpp"
#include "engine/session.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace {

using namespace olv;

Json parse(std::string_view text) { return *parse_json(text); }

constexpr int kPackages = 40;
constexpr int kGraphsPerPackage = 60;
constexpr int kFunctions = 200;

std::shared_ptr<const SbsLibrary> full_library() {
  static const char* const kCategories[] = {"Filters/Blurs", "Filters/Adjustments", "Texture generators/Noises",
                                            "Material filters/Effects", "PBR materials/Wood"};
  auto library = std::make_shared<SbsLibrary>();
  for (int p = 0; p < kPackages; ++p) {
    const std::string alias = "sbs://pack" + std::to_string(p) + ".sbs";
    auto doc = std::make_shared<PackageDocument>("pack" + std::to_string(p));
    for (int g = 0; g < kGraphsPerPackage; ++g) {
      Graph graph("graph_" + std::to_string(p) + "_" + std::to_string(g));
      graph.folder = "Lib";
      graph.attributes.description = "A library graph.";
      test::add(graph, "output", {{"identifier", Value::of_text("out")}});
      library->entries.push_back(LibraryItem{kCategories[(p + g) % 5],
                                             {LibrarySummaryItem::Kind::Graph, alias, graph.path(), {}}});
      doc->graphs.push_back(std::move(graph));
    }
    library->graph_packages.push_back(alias);
    library->packages.emplace(alias, std::move(doc));
  }
  auto functions = std::make_shared<PackageDocument>("functions");
  for (int f = 0; f < kFunctions; ++f) {
    Graph graph("fn_" + std::to_string(f));
    graph.folder = "Maths";
    graph.attributes.tags = f % 2 == 0 ? "Maths" : "Color;Easings";
    graph.function = FunctionGraph{};
    graph.function->output = graph.function->add_node("const_float1", {}, Value::of_float(1.0f));
    functions->graphs.push_back(std::move(graph));
  }
  library->packages.emplace(std::string(kFunctionsLibraryKey), std::move(functions));
  return library;
}

Session library_session() {
  PackageDocument doc("bench");
  doc.graphs.push_back(Graph("main"));
  return Session(std::move(doc), full_library());
}

void BM_LibraryEntries(benchmark::State& state) {
  Session s = library_session();
  for (auto _ : state) {
    auto entries = build_library_entries(*s.library, s.package.document.dependencies, library_entry_rules());
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(
      build_library_entries(*s.library, s.package.document.dependencies, library_entry_rules()).size());
}
BENCHMARK(BM_LibraryEntries)->Unit(benchmark::kMillisecond);

void BM_LibraryTree(benchmark::State& state) {
  Session s = library_session();
  const Json args = parse(state.range(0) == 0 ? "{}" : R"({"filter": "blur"})");
  for (auto _ : state) {
    auto r = s.execute_command("library.tree", args);
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LibraryTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void run_and_undo(benchmark::State& state, std::string_view command, const Json& args) {
  Session s = library_session();
  for (auto _ : state) {
    auto r = s.execute_command(command, args);
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
    s.undo_active();
  }
}

void BM_NodeAdd(benchmark::State& state) {
  run_and_undo(state, "graph.node.add", parse(R"({"def": "blur", "at": [10, 20]})"));
}
BENCHMARK(BM_NodeAdd)->Unit(benchmark::kMillisecond);

void BM_LibraryAdd(benchmark::State& state) {
  run_and_undo(state, "library.add", parse(R"({"entry": "node:blur", "at": [10, 20]})"));
}
BENCHMARK(BM_LibraryAdd)->Unit(benchmark::kMillisecond);

}  // namespace
