#include "engine/sbs_library.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <mutex>
#include <optional>
#include <utility>

namespace olv {

namespace {

std::string package_warning(std::string_view alias, std::string_view message) {
  return "Library package " + std::string(alias) + ": " + std::string(message);
}

SbsLibrarySlot& process_slot() {
  static SbsLibrarySlot slot;
  return slot;
}

}  // namespace

namespace {

// What one package gives the library, worked out on its own.
struct PackageContribution {
  std::vector<std::string> warnings;
  std::vector<LibraryItem> entries;
  std::optional<LoadedLibraryPackage> loaded;
};

PackageContribution read_package(SbsLibrarySource& source, const std::string& alias) {
  PackageContribution out;
  auto text = source.package_text(alias);
  if (!text) {
    out.warnings.push_back(package_warning(alias, text.error()));
    return out;
  }
  auto groups = source.summary(alias, *text);
  if (!groups) {
    out.warnings.push_back(package_warning(alias, groups.error()));
    return out;
  }
  for (const LibraryGroup& group : *groups) {
    std::optional<std::string> category = source.group_category(group);
    if (!category) continue;
    for (const LibrarySummaryItem& item : group.items) out.entries.push_back(LibraryItem{*category, item});
  }
  if (!out.entries.empty()) return out;
  auto loaded = source.load_package(alias, *text);
  if (!loaded) {
    out.warnings.push_back(package_warning(alias, loaded.error()));
    return out;
  }
  out.loaded = std::move(*loaded);
  return out;
}

}  // namespace

SbsLibrary build_sbs_library(SbsLibrarySource& source, const std::vector<std::string>& aliases) {
  // Packages are read on all cores (every start-up of a program reads the
  // whole folder) and joined in alias order, so the result does not depend
  // on which read ends first.
  std::vector<PackageContribution> read(aliases.size());
  // One package a task: their sizes differ by a hundred times. Isolated, as
  // the build runs under the slot's lock: while it waits for its packages,
  // this thread must not pick up other work that could ask for the library.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, aliases.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i < r.end(); ++i) read[i] = read_package(source, aliases[i]);
        },
        tbb::simple_partitioner());
  });

  SbsLibrary library;
  for (std::size_t i = 0; i < aliases.size(); ++i) {
    PackageContribution& c = read[i];
    for (std::string& w : c.warnings) library.warnings.push_back(std::move(w));
    if (!c.entries.empty()) {
      library.graph_packages.push_back(aliases[i]);
      for (LibraryItem& e : c.entries) library.entries.push_back(std::move(e));
      continue;
    }
    if (!c.loaded) continue;
    for (std::string& w : c.loaded->warnings) library.warnings.push_back(std::move(w));
    for (const auto& [key, package] : c.loaded->document.dependencies) library.packages.try_emplace(key, package);
    library.packages.insert_or_assign(aliases[i],
                                      std::make_shared<const PackageDocument>(std::move(c.loaded->document)));
  }
  return library;
}

void SbsLibrarySlot::set_source(std::shared_ptr<SbsLibrarySource> source) {
  std::lock_guard lock(source_mutex_);
  source_ = std::move(source);
}

std::shared_ptr<const SbsLibrary> SbsLibrarySlot::build() {
  std::shared_ptr<SbsLibrarySource> source;
  {
    std::lock_guard lock(source_mutex_);
    source = source_;
  }
  auto library = std::make_shared<SbsLibrary>();
  if (source) *library = build_sbs_library(*source, source->aliases());
  return library;
}

std::shared_ptr<const SbsLibrary> SbsLibrarySlot::load() {
  std::lock_guard lock(mutex_);
  if (!library_) library_ = build();
  return library_;
}

std::shared_ptr<const SbsLibrary> SbsLibrarySlot::reload() {
  std::shared_ptr<const SbsLibrary> fresh = build();
  std::lock_guard lock(mutex_);
  library_ = fresh;
  return fresh;
}

void set_sbs_library_source(std::shared_ptr<SbsLibrarySource> source) { process_slot().set_source(std::move(source)); }

std::shared_ptr<const SbsLibrary> load_sbs_library() { return process_slot().load(); }

std::shared_ptr<const SbsLibrary> reload_sbs_library() { return process_slot().reload(); }

}  // namespace olv
