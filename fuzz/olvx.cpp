// Package archives: entries, limits, archived dependencies and the packages
// inside. What is read is written as an archive again, which reads back.
#include "formats/archive/archive_reader.hpp"
#include "formats/archive/package_files.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  // Small caps: an input of a few kilobytes never inflates more than this.
  const ArchiveLimits limits{.entries = 256, .entry_bytes = 1 << 22, .total_bytes = 1 << 24};
  static_cast<void>(read_archive_entries(fuzz::bytes_of(data, size), limits));
  auto read = read_package_archive(fuzz::bytes_of(data, size), "fuzz.olvx", limits);
  if (!read) return 0;
  auto files = collect_package_files(read->document, "fuzz.olvx", true);
  if (!files) return 0;
  auto archive = write_package_archive(*files);
  if (!archive) return 0;
  auto again = read_package_archive(*archive, "fuzz.olvx");
  fuzz::check(again.has_value(), "a written archive does not read back", again ? "" : again.error().message);
  return 0;
}
