// What one undoable edit costs on a large graph, run as commands through
// Session::execute_command with the default undo history, on a package with
// a path (so the session also keeps the linked copy of the open package).
//
//   BM_NodeAdd10k       one "graph.node.add" on a graph of 10000 nodes
//   BM_NodeMove10k      one "graph.node.move" of one node of that graph
//   BM_Connect10k       one "graph.connect" into that graph (a chain of
//                       10000 nodes; each edit replaces the wire into the
//                       last node's mask input)
//   BM_Undo10k          "edit.undo" then "edit.redo" of one node add
//   BM_NodeAddBatch/N   N "graph.node.add" steps, one after the other, from
//                       an empty graph: an iteration is the whole batch
//   BM_NodeAddBatchGrowth  the batch of 10000 steps against the batch of
//                       1000, both in each iteration: "ratio" is their
//                       times' ratio (10 when a step's cost does not grow)
//
// An edit's cost should not grow with the document: read the 10k figures in
// microseconds, and the batch against N (linear growth doubles it from 5000
// to 10000). Counters: "heap MiB" is the heap the session holds after the
// run (history included), "peak RSS MiB" the process's high-water mark.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "bench/support.hpp"

namespace {

using namespace olv;

constexpr int kNodes = 10000;

Json args(const std::string& text) { return *parse_json(text); }

Session chain_session(int n) {
  PackageDocument doc("big");
  Graph graph("graph");
  graph.nodes.reserve(std::size_t(n));
  for (int k = 0; k < n; ++k) {
    const NodeId id = *graph.add_node("blend", {float(k % 100) * 150.0f, float(k / 100) * 150.0f});
    if (k > 0) graph.connections.push_back({id - 1, "output", id, "background"});
  }
  doc.graphs.push_back(std::move(graph));
  Session s(std::move(doc), std::make_shared<const SbsLibrary>());
  s.package.path = "/tmp/olvenic-bench-edit-cost.sbs";
  s.refresh_package_links();
  return s;
}

double heap_mib() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void run_each(benchmark::State& state, Session& s, const char* id, auto&& arguments) {
  const double before = heap_mib();
  std::uint64_t i = 0;
  for (auto _ : state) {
    auto r = s.execute_command(id, arguments(i++));
    if (!r) {
      state.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.counters["heap MiB"] = heap_mib() - before;
  state.counters["peak RSS MiB"] = peak_rss_mib();
}

void BM_NodeAdd10k(benchmark::State& state) {
  Session s = chain_session(kNodes);
  const Json a = args(R"({"def": "levels", "at": [0, -300]})");
  run_each(state, s, "graph.node.add", [&](std::uint64_t) -> const Json& { return a; });
}
BENCHMARK(BM_NodeAdd10k)->Unit(benchmark::kMicrosecond);

void BM_NodeMove10k(benchmark::State& state) {
  Session s = chain_session(kNodes);
  s.package.selection = {5000};
  const Json a = args(R"({"id": 5000, "by": [1, 0]})");
  run_each(state, s, "graph.node.move", [&](std::uint64_t) -> const Json& { return a; });
}
BENCHMARK(BM_NodeMove10k)->Unit(benchmark::kMicrosecond);

void BM_Connect10k(benchmark::State& state) {
  Session s = chain_session(kNodes);
  std::vector<Json> list;
  for (int k = 0; k < 100; ++k)
    list.push_back(args(R"({"from": )" + std::to_string(1 + k * 50) +
                        R"(, "fromPort": "output", "to": 10000, "toPort": "mask"})"));
  run_each(state, s, "graph.connect", [&](std::uint64_t i) -> const Json& { return list[i % list.size()]; });
}
BENCHMARK(BM_Connect10k)->Unit(benchmark::kMicrosecond);

void BM_Undo10k(benchmark::State& state) {
  Session s = chain_session(kNodes);
  (void)s.execute_command("graph.node.add", args(R"({"def": "levels"})"));
  const Json none = args("{}");
  for (auto _ : state) {
    auto u = s.execute_command("edit.undo", none);
    auto r = s.execute_command("edit.redo", none);
    if (!u || !r) {
      state.SkipWithError("undo or redo failed");
      break;
    }
  }
}
BENCHMARK(BM_Undo10k)->Unit(benchmark::kMicrosecond);

void BM_NodeAddBatch(benchmark::State& state) {
  const int n = int(state.range(0));
  const Json a = args(R"({"def": "levels", "at": [0, 0]})");
  double heap = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Session>(chain_session(0));
    const double before = heap_mib();
    state.ResumeTiming();
    for (int k = 0; k < n; ++k) {
      auto r = s->execute_command("graph.node.add", a);
      if (!r) {
        state.SkipWithError(r.error().text().c_str());
        break;
      }
    }
    state.PauseTiming();
    heap = heap_mib() - before;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["heap MiB"] = heap;
  state.counters["peak RSS MiB"] = peak_rss_mib();
}
BENCHMARK(BM_NodeAddBatch)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NodeAddBatchGrowth(benchmark::State& state) {
  const Json a = args(R"({"def": "levels", "at": [0, 0]})");
  std::unique_ptr<Session> big, small;
  bool ok = true;
  auto batch = [&](std::unique_ptr<Session>& s, int n) {
    for (int k = 0; k < n && ok; ++k) ok = s->execute_command("graph.node.add", a).has_value();
  };
  // Fresh sessions for each iteration, made and dropped untimed.
  auto prepare = [&] {
    big = std::make_unique<Session>(chain_session(0));
    small = std::make_unique<Session>(chain_session(0));
  };
  olv::bench::ratio_row(state, [&] { batch(big, 10000); }, [&] { batch(small, 1000); }, prepare);
  if (!ok) state.SkipWithError("a node add failed");
}
BENCHMARK(BM_NodeAddBatchGrowth)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
