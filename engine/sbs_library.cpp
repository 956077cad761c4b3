#include "engine/sbs_library.hpp"

#include <mutex>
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
