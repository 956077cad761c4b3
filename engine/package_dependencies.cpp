/*
 * Walks the package references of a document's graphs with a stack and fills its dependency map,
 * turning what cannot be loaded into warning text. Each reference goes to the library when it has
 * the alias prefix and to the caller's loader when it names a file. A package that was read has
 * its own references rebased before they are collected, so the texts that go on the stack no
 * longer depend on the referring package's folder. Links to resources inside a package take a
 * separate loader, built for that package and handed to the reader.
 */
#include "engine/package_dependencies.hpp"

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "engine/package_paths.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_references.hpp"

namespace olv {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

ReferenceLoader host_reference_loader() {
  return [](std::string_view folder,
            std::string_view reference) -> std::expected<std::vector<std::uint8_t>, std::string> {
    fs::path path{std::string(reference)};
    // With folder "/pkgs", "lib/a.sbs" becomes "/pkgs/lib/a.sbs", while "/x/a.sbs" is used as it
    // stands.
    if (!reference.starts_with('/') && !folder.empty()) path = fs::path(std::string(folder)) / path;
    auto bytes = read_regular_file(path);
    if (!bytes) return std::unexpected(read_failure_text(path, bytes.error()));
    return text_bytes(*bytes);
  };
}

SbsResourceLoader package_resource_loader(std::string reference, std::optional<fs::path> folder,
                                          ReferenceLoader loader) {
  return [reference = std::move(reference), folder = std::move(folder),
          loader = std::move(loader)](std::string_view link) -> std::expected<std::vector<std::uint8_t>, std::string> {
    // An empty error text means the link is missing or not served here; the last return instead
    // passes on the loader's own reason.
    const auto missing = [] { return std::unexpected(std::string()); };
    std::string alias;
    if (link.starts_with(kSbsAliasPrefix)) {
      alias = std::string(link);
    } else if (reference.starts_with(kSbsAliasPrefix)) {
      // A link without the prefix inside a library package is resolved against that package's
      // alias, so it never reaches the file loader.
      auto resolved = resolve_sbs_library_reference(reference, link);
      if (!resolved) return missing();
      alias = std::move(*resolved);
    }
    if (!alias.empty()) {
      auto text = load_sbs_library_package(alias);
      if (!text) return missing();
      return text_bytes(*text);
    }
    if (!folder || !loader || is_url_reference(link)) return missing();
    auto bytes = loader(path_text(*folder), link);
    if (bytes) return std::move(*bytes);
    // A file that is there but cannot be read (a device, a FIFO, a folder,
    // no permission) is said to be so; only one that is not there is
    // missing.
    std::error_code ec;
    const fs::path at = link.starts_with('/') ? fs::path(std::string(link)) : *folder / std::string(link);
    if (!fs::exists(at, ec)) return missing();
    return std::unexpected(std::move(bytes.error()));
  };
}

void rebase_document_references(PackageDocument& document, std::string_view base) {
  for (Resource& r : document.resources)
    if (!r.source_reference.empty()) r.source_reference = resolve_dependency_reference(base, r.source_reference);
  DependencyNameMap rebased;
  for (const std::string& reference : collect_package_references(document.graphs)) {
    // Several instances may name the same package, and one map entry serves them all.
    if (rebased.contains(reference)) continue;
    std::string resolved = resolve_dependency_reference(base, reference);
    if (resolved != reference) rebased.emplace(reference, std::move(resolved));
  }
  // Only references whose text changes enter the map, so graphs that are already absolute are not
  // rewritten.
  if (!rebased.empty()) rewrite_package_references(document.graphs, rebased);
}

std::vector<std::string> load_package_dependencies(PackageDocument& document, const ReferenceLoader& loader) {
  std::vector<std::string> pending = collect_package_references(document.graphs);
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> warnings;
  while (!pending.empty()) {
    const std::string r = std::move(pending.back());
    pending.pop_back();
    // Marking a reference before it is loaded ends cycles, such as two packages that refer to each
    // other, and limits a failing reference to one warning.
    if (!seen.insert(r).second) continue;
    if (const auto it = document.dependencies.find(r); it != document.dependencies.end()) {
      // An entry may hold a null package; it is then neither followed nor loaded again.
      if (it->second) {
        std::vector<std::string> more = collect_package_references(it->second->graphs);
        pending.insert(pending.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      }
      continue;
    }
    std::expected<std::vector<std::uint8_t>, std::string> bytes;
    if (r.starts_with(kSbsAliasPrefix)) {
      auto text = load_sbs_library_package(r);
      if (text)
        bytes = text_bytes(*text);
      else
        bytes = std::unexpected(std::move(text.error()));
    } else if (is_url_reference(r)) {
      // Archive URLs and unresolved references are no files to read.
      bytes = std::unexpected("the package is not available");
    } else if (!loader) {
      bytes = std::unexpected("reading files is not allowed");
    } else {
      // The folder is empty because rebasing has already applied it to references found in
      // dependencies.
      bytes = loader("", r);
    }
    if (!bytes) {
      warnings.push_back("Could not resolve " + r + ": " + bytes.error());
      continue;
    }
    const PackagePath where = resolve_package_path(r);
    auto read = read_sbs_package(*bytes, r, package_resource_loader(r, where.directory, loader));
    if (!read) {
      warnings.push_back("Could not resolve " + r + ": " + read.error().display());
      continue;
    }
    warnings.insert(warnings.end(), std::make_move_iterator(read->warnings.begin()),
                    std::make_move_iterator(read->warnings.end()));
    // This must come before the collection below, which would otherwise queue references relative
    // to this package's folder.
    rebase_document_references(read->document, r);
    std::vector<std::string> more = collect_package_references(read->document.graphs);
    pending.insert(pending.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    // The document is moved into the map last, after its references have been collected from it.
    document.dependencies.emplace(r, std::make_shared<const PackageDocument>(std::move(read->document)));
  }
  return warnings;
}

}  // namespace olv
