// Package archives, structure-aware: the members of a valid ZIP archive
// (fuzz/members.hpp) are what is mutated, so the package files, entry
// reading and archived dependencies behind the ZIP layer are reached. What
// is read is written as an archive again, which reads back with as many
// graphs and resources, and saved as a loose SBS file with its resources
// beside it, none of which lands outside the package's folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "formats/archive/adjacent_resources.hpp"
#include "formats/archive/archive_reader.hpp"
#include "formats/archive/package_files.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/members.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& work_folder() {
  static const fs::path dir = [] {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("olvenic-fuzz-olvx-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  // Registered once the path is made, so it runs before the path is gone.
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ec;
    fs::remove_all(work_folder(), ec);
  }) == 0;
  static_cast<void>(removed_at_exit);
  return dir;
}

void save_loose(const olv::PackageDocument& doc) {
  auto files = olv::collect_package_files(doc, "fuzz.sbs", false);
  if (!files) return;
  const fs::path dir = work_folder();
  fs::create_directories(dir / "package");
  static_cast<void>(olv::write_adjacent_resources(dir / "package" / "fuzz.sbs", *files));
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    olv::fuzz::check(e.path().filename() == "package", "a resource was saved outside the package's folder",
                     e.path().native());
  fs::remove_all(dir / "package", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const auto zip = fuzz::zip_members(fuzz::read_members(fuzz::bytes_of(data, size)));
  if (!zip) return 0;
  const ArchiveLimits limits{.entries = 256, .entry_bytes = 1 << 22, .total_bytes = 1 << 24};
  static_cast<void>(read_archive_entries(*zip, limits));
  auto read = read_package_archive(*zip, "fuzz.olvx", limits);
  if (!read) return 0;
  save_loose(read->document);
  auto files = collect_package_files(read->document, "fuzz.olvx", true);
  if (!files) return 0;
  auto archive = write_package_archive(*files);
  if (!archive) return 0;
  auto again = read_package_archive(*archive, "fuzz.olvx");
  fuzz::check(again.has_value(), "a written archive does not read back", again ? "" : again.error().message);
  fuzz::check(again->document.graphs.size() == read->document.graphs.size(), "an archive reads back with other graphs");
  fuzz::check(again->document.resources.size() == read->document.resources.size(),
              "an archive reads back with other resources");
  return 0;
}
