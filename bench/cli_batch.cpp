// What one "graph.node.add" step of `olvenic-cli batch` costs against the
// same step run in process on a session without library links.
//
//   BM_CliBatchStep/N   the program's batch entry (cli_run "batch" on a
//                       script file) with N steps and with N/5 steps, the
//                       difference taken per step, so that what a run costs
//                       once (opening the sample, printing the report) drops
//                       out; the same for an in-process session opened as the
//                       program opens it (the library linked), and for one
//                       with no library.
//
// Counters, in microseconds a step: "cli_us", "linked_us" (in process, the
// library linked) and "plain_us" (in process, no library); "ratio" is
// cli_us / plain_us, "linked_ratio" linked_us / plain_us (lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/olvenic-cli/cli.hpp"
#include "automation/headless.hpp"
#include "core/json.hpp"
#include "engine/sbs_library_folder.hpp"
#include "engine/session.hpp"

namespace {

using namespace olv;
using Clock = std::chrono::steady_clock;

constexpr const char* kStep = R"({"id": "graph.node.add", "params": {"def": "levels", "at": [0, 0]}})";

// A batch script of `n` node adds, written under /tmp; its path.
std::string write_script(int n) {
  const std::string path = "/tmp/olvenic-bench-cli-batch-" + std::to_string(n) + ".json";
  std::string text = "[";
  for (int k = 0; k < n; ++k) text += (k ? ",\n" : "\n") + std::string(kStep);
  text += "\n]\n";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

double seconds(auto&& run) {
  const auto t0 = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool run_steps(Session& s, int n, const Json& step) {
  for (int k = 0; k < n; ++k)
    if (!s.execute_command("graph.node.add", step)) return false;
  return true;
}

Session plain_session() {
  PackageDocument doc("plain");
  doc.graphs.push_back(Graph("graph"));
  Session s(std::move(doc), std::make_shared<const SbsLibrary>());
  s.refresh_package_links();
  return s;
}

void BM_CliBatchStep(benchmark::State& state) {
  ::setenv("OLVENIC_SBS_DIR", OLVENIC_SBS_SOURCE, 1);
  use_sbs_library_folder();
  (void)load_sbs_library();  // read once per process, before anything is timed
  const int n = int(state.range(0));
  const int base = n / 5;
  const std::vector<std::string> scripts = {write_script(base), write_script(n)};
  std::FILE* sink = std::fopen("/dev/null", "w");
  const Json step = *parse_json(R"({"def": "levels", "at": [0, 0]})");

  double cli[2] = {0, 0}, linked[2] = {0, 0}, plain[2] = {0, 0};
  bool ok = true;
  for (auto _ : state) {
    for (int which = 0; which < 2 && ok; ++which) {
      const int steps = which == 0 ? base : n;
      const std::vector<std::string> argv = {"batch", scripts[which]};
      cli[which] += seconds([&] { ok &= cli_run(argv, CliIo{sink, sink}) == 0; });
      state.PauseTiming();
      auto backend = std::make_unique<HeadlessBackend>(HeadlessBackend::open_sample(FileAccess::host()));
      auto bare = std::make_unique<Session>(plain_session());
      state.ResumeTiming();
      linked[which] += seconds([&] { ok &= run_steps(backend->session(), steps, step); });
      plain[which] += seconds([&] { ok &= run_steps(*bare, steps, step); });
      state.PauseTiming();
      backend.reset();
      bare.reset();
      state.ResumeTiming();
    }
  }
  std::fclose(sink);
  if (!ok) {
    state.SkipWithError("a batch step failed");
    return;
  }
  const double per = 1e6 / double(state.iterations()) / double(n - base);
  const double cli_us = (cli[1] - cli[0]) * per;
  const double linked_us = (linked[1] - linked[0]) * per;
  const double plain_us = (plain[1] - plain[0]) * per;
  state.counters["cli_us"] = cli_us;
  state.counters["linked_us"] = linked_us;
  state.counters["plain_us"] = plain_us;
  state.counters["ratio"] = plain_us > 0 ? cli_us / plain_us : 0.0;
  state.counters["linked_ratio"] = plain_us > 0 ? linked_us / plain_us : 0.0;
}
BENCHMARK(BM_CliBatchStep)->Arg(2500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
