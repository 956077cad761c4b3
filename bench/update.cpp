// The self-updater's share of a frame and its release-list reader.
//
// Idle frame: `Updater::poll` and `Updater::start_install` with no job, no
// offer and no pending restart, as every frame of a normal run calls them;
// the target is at most 50 ns for both, and no allocation (the counter
// "allocs" must stay 0).
//
// Release list: `parse_release_list` over a 16 MiB answer of many releases
// against core's plain parse of the same text; the target is at most 1.5
// times the plain parse.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/counting_allocator.hpp"
#include "core/json.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/update/release.hpp"
#include "vrell-libs/update/updater.hpp"

namespace {

namespace upd = vrell::update;

const upd::AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic",
                                 .developer = "Tamsel"};

std::string fill(std::string_view templ, const upd::TextPairs& pairs) {
  return upd::fill_update_placeholders(templ, pairs);
}

void BM_UpdaterIdleFrame(benchmark::State& state) {
  vrell::tk::Context ctx;
  upd::Updater updater(kIdentity, "0.4.1", fill);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    updater.poll(ctx);
    upd::UpdateRequest r = updater.start_install(ctx, true);
    benchmark::DoNotOptimize(r);
  }
  const std::uint64_t allocs = g_allocations.load() - before;
  state.counters["allocs"] = static_cast<double>(allocs);
  if (allocs != 0) state.SkipWithError("the idle frame allocated");
}

// About 16 MiB: releases of the product's shape, newest first, each with
// its files and notes.
const std::string& big_release_list() {
  static const std::string text = [] {
    std::string out = "[";
    const std::string page = "https://github.com/orrisk/olvenic/releases";
    const std::string notes(2048, 'n');
    for (int i = 0; out.size() < (16u << 20) - 8192; ++i) {
      if (i > 0) out += ",";
      const std::string version = "1." + std::to_string(i / 100) + "." + std::to_string(i % 100);
      const std::string tag = "v" + version;
      out += R"({"tag_name":")" + tag + R"(","name":"Olvenic )" + version +
             R"(","draft":false,"prerelease":false,"html_url":")" + page + "/tag/" + tag + R"(","body":")" + notes +
             R"(","published_at":"2026-01-02T03:04:05Z","assets":[)";
      for (const char* kind : {"linux-x86_64.tar.gz", "linux-x86_64.AppImage", "linux-x86_64.deb", "linux-x86_64.rpm"}) {
        const std::string file = "olvenic-" + version + "-" + kind;
        if (out.back() == '}') out += ",";
        out += R"({"name":")" + file + R"(","browser_download_url":")" + page + "/download/" + tag + "/" + file +
               R"(","size":123456789,"digest":"sha256:)" + std::string(64, 'a') + R"("})";
      }
      out += "]}";
    }
    return out + "]";
  }();
  return text;
}

void BM_ReleaseList16MiB(benchmark::State& state) {
  const std::string& text = big_release_list();
  for (auto _ : state) {
    auto r = upd::parse_release_list(text, "orrisk/olvenic", false);
    if (!r || !*r) state.SkipWithError("no release read");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_CorePlainParse16MiB(benchmark::State& state) {
  const std::string& text = big_release_list();
  for (auto _ : state) {
    auto r = olv::parse_json(text);
    if (!r) state.SkipWithError("not JSON");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_UpdaterIdleFrame);
BENCHMARK(BM_ReleaseList16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorePlainParse16MiB)->Unit(benchmark::kMillisecond);
