#include "engine/sbs_library.hpp"

#include <mutex>
#include <utility>

namespace olv {

namespace {

std::string package_warning(std::string_view alias, std::string_view message) {
  return "Library package " + std::string(alias) + ": " + std::string(message);
}

// The process's source and library slot.
struct LibrarySlot {
  std::mutex source_mutex;
  std::shared_ptr<SbsLibrarySource> source;
  std::mutex mutex;
  std::shared_ptr<const SbsLibrary> library;
};

LibrarySlot& slot() {
  static LibrarySlot s;
  return s;
}

std::shared_ptr<SbsLibrarySource> current_source() {
  LibrarySlot& s = slot();
  std::lock_guard lock(s.source_mutex);
  return s.source;
}

std::shared_ptr<const SbsLibrary> build_from_source() {
  auto library = std::make_shared<SbsLibrary>();
  if (std::shared_ptr<SbsLibrarySource> source = current_source())
    *library = build_sbs_library(*source, source->aliases());
  return library;
}

}  // namespace

SbsLibrary build_sbs_library(SbsLibrarySource& source, const std::vector<std::string>& aliases) {
  SbsLibrary library;
  for (const std::string& alias : aliases) {
    auto text = source.package_text(alias);
    if (!text) {
      library.warnings.push_back(package_warning(alias, text.error()));
      continue;
    }
    auto groups = source.summary(alias, *text);
    if (!groups) {
      library.warnings.push_back(package_warning(alias, groups.error()));
      continue;
    }
    bool contributed = false;
    for (const LibraryGroup& group : *groups) {
      std::optional<std::string> category = source.group_category(group);
      if (!category) continue;
      for (const LibrarySummaryItem& item : group.items) {
        library.entries.push_back(LibraryItem{*category, item});
        contributed = true;
      }
    }
    if (contributed) {
      library.graph_packages.push_back(alias);
      continue;
    }
    auto loaded = source.load_package(alias, *text);
    if (!loaded) {
      library.warnings.push_back(package_warning(alias, loaded.error()));
      continue;
    }
    for (std::string& w : loaded->warnings) library.warnings.push_back(std::move(w));
    for (const auto& [key, package] : loaded->document.dependencies) library.packages.try_emplace(key, package);
    library.packages.insert_or_assign(alias, std::make_shared<const PackageDocument>(std::move(loaded->document)));
  }
  return library;
}

void set_sbs_library_source(std::shared_ptr<SbsLibrarySource> source) {
  LibrarySlot& s = slot();
  std::lock_guard lock(s.source_mutex);
  s.source = std::move(source);
}

std::shared_ptr<const SbsLibrary> load_sbs_library() {
  LibrarySlot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.library) s.library = build_from_source();
  return s.library;
}

std::shared_ptr<const SbsLibrary> reload_sbs_library() {
  std::shared_ptr<const SbsLibrary> fresh = build_from_source();
  LibrarySlot& s = slot();
  std::lock_guard lock(s.mutex);
  s.library = fresh;
  return fresh;
}

}  // namespace olv
