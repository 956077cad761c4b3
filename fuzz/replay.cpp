// Replays the stored corpus of every harness: fuzz_replay <corpus> [harness...]
// calls each harness's entry point on every file of <corpus>/<harness>, in
// name order. A harness stops the program when one of its checks fails (and
// a sanitizer when it finds an error); the input's path is printed before it
// runs, so the last path printed names the input. Fails as well when a
// harness has no corpus folder or a folder no harness.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/replay.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_replay <corpus> [harness...]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::vector<std::string> only(argv + 2, argv + argc);
  const auto harnesses = olv::fuzz::replay_harnesses();
  int status = 0;

  std::error_code ec;
  for (const fs::directory_entry& d : fs::directory_iterator(root, ec)) {
    const std::string name = d.path().filename().string();
    if (std::none_of(harnesses.begin(), harnesses.end(), [&](const auto& h) { return name == h.name; })) {
      std::fprintf(stderr, "fuzz_replay: %s has no harness\n", d.path().c_str());
      status = 1;
    }
  }
  if (ec) {
    std::fprintf(stderr, "fuzz_replay: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }

  std::size_t total = 0;
  for (const olv::fuzz::ReplayHarness& h : harnesses) {
    if (!only.empty() && std::find(only.begin(), only.end(), h.name) == only.end()) continue;
    const fs::path dir = root / h.name;
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) inputs.push_back(e.path());
    if (ec || inputs.empty()) {
      std::fprintf(stderr, "fuzz_replay: harness %s has no stored inputs in %s\n", h.name, dir.c_str());
      status = 1;
      continue;
    }
    std::sort(inputs.begin(), inputs.end());
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& p : inputs) {
      std::ifstream in(p, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.eof() && !in) {
        std::fprintf(stderr, "fuzz_replay: cannot read %s\n", p.c_str());
        status = 1;
        continue;
      }
      std::fprintf(stderr, "%s\n", p.c_str());
      // A copy of its own, as libFuzzer gives: a read past the end is caught.
      std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
      h.entry(exact.empty() ? nullptr : exact.data(), exact.size());
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz_replay: %s: %zu inputs, %lld ms\n", h.name, inputs.size(), static_cast<long long>(ms));
    total += inputs.size();
  }
  std::printf("fuzz_replay: %zu inputs\n", total);
  return status;
}
