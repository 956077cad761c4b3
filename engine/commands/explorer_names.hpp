#pragma once
// Folder checks of the folder, attribute and paste commands beside the
// shared item-name checks, and free names chosen many at a time.
//
// Failures come under the group id "explorer" ("folder" for a missing folder
// argument), whatever command called.
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"
#include "engine/item_names.hpp"

namespace olv {

class Session;

namespace explorer_names {

// The item-name checks themselves are those of engine/item_names.hpp.

using FolderSet = std::set<std::string, std::less<>>;
// require_folder against a document's folder set (PackageDocument::folder_paths).
std::expected<void, CommandError> require_folder(const FolderSet& folders, std::string_view path);

// The folder part of a path: the text before its last '/', the root without.
std::string_view parent_folder(std::string_view path) noexcept;
// The text after the last '/', the whole path without.
std::string_view last_segment(std::string_view path) noexcept;

// make_unique_name for many names in a row: what is taken in the folders of
// a document, kept up to date as items are added, so choosing many free
// names costs no rescans.
class TakenNames {
 public:
  // `folders`: the document's folder set (PackageDocument::folder_paths).
  TakenNames(const PackageDocument& document, FolderSet folders);
  // Free: not the root "Resources", not an existing folder path, not the
  // name of a graph or resource of exactly that folder.
  bool is_free(std::string_view folder, std::string_view name) const;
  // `wanted` when free; else the first free "{base}_{N + i}" (for a wanted
  // "{base}_{N}") or "{wanted}_{i}", i = 1, 2, ...
  std::string unique_name(std::string_view folder, std::string_view wanted) const;
  void add_folder(std::string path);
  void add_graph(std::string_view folder, std::string_view name);
  std::size_t folder_count() const noexcept { return folders_.size(); }

 private:
  std::set<std::string, std::less<>> folders_;
  std::set<std::pair<std::string, std::string>, std::less<>> items_;  // (folder, name) of graphs and resources
  std::uint64_t count_ = 0;
};

}  // namespace explorer_names
}  // namespace olv
