#pragma once
// Explorer item names and folder paths as the folder, attribute and paste
// commands check them, and the choice of a free name in a folder.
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

namespace olv {

class Session;

namespace explorer_names {

inline constexpr std::size_t kMaxNameBytes = 256;
inline constexpr std::size_t kMaxFolderPathBytes = 4096;
inline constexpr std::size_t kMaxFolderSlashes = 63;

// The name trimmed of Unicode white space when it is 1..256 bytes, not "."
// or "..", and holds no '/', '\' or control character.
std::expected<std::string, CommandError> validate_item_name(std::string_view name);
// The root (empty) or '/'-joined valid names without white space at their
// ends; at most 4096 bytes and 64 levels.
std::expected<void, CommandError> validate_folder_path(std::string_view path);
// A valid path that is the root or one of the document's folders.
std::expected<void, CommandError> require_folder(const PackageDocument& document, std::string_view path);
// The same against a document's folder set (PackageDocument::folder_paths).
using FolderSet = std::set<std::string, std::less<>>;
std::expected<void, CommandError> require_folder(const FolderSet& folders, std::string_view path);
// Refuses the root asset folder "Resources" in any ASCII case.
std::expected<void, CommandError> check_not_resources_root(std::string_view path);
// The "folder" argument: a non-empty text naming an existing folder of the
// active package other than the root "Resources".
std::expected<std::string, CommandError> require_folder_arg(const Session& session, const Json& args);

// "{folder}/{name}", or the name alone at the root.
std::string join_folder_path(std::string_view folder, std::string_view name);
// `path` is `folder` or lies inside it.
bool is_same_or_inside_folder(std::string_view folder, std::string_view path) noexcept;
// The first segment is "Resources" (ASCII case ignored).
bool is_asset_folder_path(std::string_view path) noexcept;
// The folder part of a path: the text before its last '/', the root without.
std::string_view parent_folder(std::string_view path) noexcept;
// The text after the last '/', the whole path without.
std::string_view last_segment(std::string_view path) noexcept;

// What is taken in the folders of a document, kept up to date as items are
// added, so choosing many free names costs no rescans.
class TakenNames {
 public:
  explicit TakenNames(const PackageDocument& document);
  // With the document's folder set already at hand.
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

// TakenNames(document).unique_name(folder, wanted).
std::string make_unique_name(const PackageDocument& document, std::string_view folder, std::string_view wanted);

}  // namespace explorer_names
}  // namespace olv
