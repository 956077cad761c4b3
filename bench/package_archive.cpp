// Saving and opening a package archive of 64 MB of bitmap resources (stored,
// not deflated), in MB/s of resource bytes, against copying the same bytes
// once and against their CRC-32 alone (the least any ZIP writer or reader
// does with them).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "formats/archive/archive_reader.hpp"
#include "formats/archive/package_files.hpp"

namespace {

constexpr int kResources = 16;
// 4 MiB each, so the 16 resources hold 67,108,864 bytes, which set_mb reports as about 67.1 MB
// because it divides by 1e6.
constexpr std::size_t kResourceBytes = 4u << 20;

olv::PackageDocument synthetic_document() {
  olv::PackageDocument doc("Bench");
  for (int i = 0; i < kResources; ++i) {
    std::vector<std::uint8_t> bytes(kResourceBytes);
    // The xorshift below would stay at zero forever from a zero state, so the seed must not be 0.
    // Adding i gives each resource different bytes, and the fixed base makes every benchmark work
    // on the same data.
    std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(i);
    for (auto& b : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    olv::Resource r;
    r.name = "texture " + std::to_string(i);
    r.folder = "Resources";
    r.file_name = "texture.png";
    r.data = olv::ResourceData(std::move(bytes));
    doc.resources.push_back(std::move(r));
  }
  return doc;
}

// Call after the timing loop, when the iteration count is final: 10 iterations make 671.1 MB,
// which kIsRate divides by the measured time.
void set_mb(benchmark::State& state) {
  state.counters["MB/s"] = benchmark::Counter(double(kResources * kResourceBytes) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_CopyReference(benchmark::State& state) {
  const olv::PackageDocument doc = synthetic_document();
  for (auto _ : state) {
    // Allocated and zero-filled inside the loop, so the reference includes that cost as well as
    // the copy.
    std::vector<std::uint8_t> out(kResources * kResourceBytes);
    std::size_t at = 0;
    for (const auto& r : doc.resources) {
      std::memcpy(out.data() + at, r.data.bytes->data(), r.data.size());
      at += r.data.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  set_mb(state);
}
BENCHMARK(BM_CopyReference)->Unit(benchmark::kMillisecond);

void BM_Crc32Reference(benchmark::State& state) {
  const olv::PackageDocument doc = synthetic_document();
  for (auto _ : state) {
    uLong crc = 0;
    // Each call continues from the previous value, giving one checksum over all resources in
    // order.
    for (const auto& r : doc.resources) crc = crc32(crc, r.data.bytes->data(), static_cast<uInt>(r.data.size()));
    benchmark::DoNotOptimize(crc);
  }
  set_mb(state);
}
BENCHMARK(BM_Crc32Reference)->Unit(benchmark::kMillisecond);

void BM_SavePackageArchive(benchmark::State& state) {
  const olv::PackageDocument doc = synthetic_document();
  for (auto _ : state) {
    // Collecting the files is timed together with writing them; building the document is not.
    auto files = olv::collect_package_files(doc, "bench.olvx", true);
    auto bytes = olv::write_package_archive(*files);
    benchmark::DoNotOptimize(bytes->data());
  }
  set_mb(state);
}
BENCHMARK(BM_SavePackageArchive)->Unit(benchmark::kMillisecond);

void BM_OpenPackageArchive(benchmark::State& state) {
  // Built once before the loop, so only reading is timed. The temporary document lives until the
  // whole statement ends, thus through the write.
  const auto archive = *olv::write_package_archive(*olv::collect_package_files(synthetic_document(), "b.olvx", true));
  for (auto _ : state) {
    auto read = olv::read_package_archive(archive, "/bench/b.olvx");
    benchmark::DoNotOptimize(read->document.resources.data());
  }
  set_mb(state);
}
BENCHMARK(BM_OpenPackageArchive)->Unit(benchmark::kMillisecond);

}  // namespace
