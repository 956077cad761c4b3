// Installing a release archive (header scan, bounded unpack into the
// staging folder, and the staged replacement of every installed file) next
// to plain `tar -xzf` of the same archive: 20,000 files of 10 KB (200 MB)
// below an installed prefix. The ratio is ours over tar's.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/support.hpp"
#include "vrell-libs/update/archive_install.hpp"
#include "vrell-libs/update/unpack.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20'000;
constexpr std::size_t kFileSize = 10'000;

// OLVENIC_BENCH_DIR chooses the file system (a tmpfs leaves the disk out).
fs::path bench_folder() {
  const char* d = std::getenv("OLVENIC_BENCH_DIR");
  return d != nullptr && *d != '\0' ? fs::path(d) : fs::temp_directory_path();
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The archive "olvenic-1.5.0/{bin/olvenic, share/olvenic/dNN/fNNNNN}", made once.
struct Release {
  fs::path dir = bench_folder() / ("olvenic-bench-install-" + std::to_string(::getpid()));
  fs::path archive = dir / "olvenic-1.5.0-linux-x86_64.tar.gz";

  Release() {
    fs::remove_all(dir);
    const fs::path root = dir / "src" / "olvenic-1.5.0";
    fs::create_directories(root / "bin");
    std::ofstream(root / "bin" / "olvenic") << "#!/bin/sh\n";
    std::mt19937 gen(7);
    std::string bytes(kFileSize, '\0');
    for (int i = 0; i < kFiles; ++i) {
      const fs::path folder = root / "share" / "olvenic" / ("d" + std::to_string(i / 200));
      if (i % 200 == 0) fs::create_directories(folder);
      // Text-like data that gzip halves, roughly.
      for (char& c : bytes) c = static_cast<char>('a' + gen() % 20);
      std::ofstream(folder / ("f" + std::to_string(i)), std::ios::binary) << bytes;
    }
    if (run("tar -czf '" + archive.string() + "' -C '" + (dir / "src").string() + "' olvenic-1.5.0") != 0)
      std::abort();
    fs::remove_all(dir / "src");
  }
  ~Release() { fs::remove_all(dir); }

  // A fresh installed prefix and an empty folder for tar.
  void reset() const {
    fs::remove_all(dir / "P");
    fs::remove_all(dir / "tar-out");
    fs::create_directories(dir / "P" / "bin");
    fs::create_directories(dir / "P" / "share" / "olvenic");
    fs::create_directories(dir / "tar-out");
    fs::create_directories(dir / "cache");
    std::ofstream(dir / "P" / "bin" / "olvenic") << "old";
    ::sync();
  }
};

const Release& release_archive() {
  static const Release release;
  return release;
}

void BM_ReleaseArchiveInstallVsTar(benchmark::State& state) {
  const Release& release = release_archive();
  olv::bench::ratio_row(
      state,
      [&] {
        const auto r = vrell::update::install_release_archive("olvenic", release.dir / "cache", release.archive,
                                                              release.dir / "P" / "bin" / "olvenic");
        if (!r) state.SkipWithError(r.error().c_str());
      },
      [&] {
        if (run("tar -xzf '" + release.archive.string() + "' -C '" + (release.dir / "tar-out").string() + "'") != 0)
          state.SkipWithError("tar failed");
      },
      [&] { release.reset(); });
  state.counters["files"] = kFiles;
}
BENCHMARK(BM_ReleaseArchiveInstallVsTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The two passes alone: the header scan, and the unpack into staging.
void BM_ReleaseArchiveScanAndUnpack(benchmark::State& state) {
  const Release& release = release_archive();
  const fs::path staging = release.dir / "cache" / "staging";
  double scan_s = 0.0, unpack_s = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    vrell::update::remove_staging_folder(staging);
    ::sync();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!vrell::update::scan_archive_headers(release.archive)) state.SkipWithError("scan failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (!vrell::update::unpack_archive(release.archive, staging)) state.SkipWithError("unpack failed");
    const auto t2 = std::chrono::steady_clock::now();
    scan_s += std::chrono::duration<double>(t1 - t0).count();
    unpack_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["scan_ms"] = 1e3 * scan_s / static_cast<double>(state.iterations());
  state.counters["unpack_ms"] = 1e3 * unpack_s / static_cast<double>(state.iterations());
  vrell::update::remove_staging_folder(staging);
}
BENCHMARK(BM_ReleaseArchiveScanAndUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
