/*
 * Answers which names are taken in a package's folders and finds free ones. TakenNames copies the
 * folder paths and the (folder, name) pairs of graphs and resources when it is built, and from
 * then on is_free and unique_name look only at that copy. A caller choosing several names must
 * therefore report each new item through add_folder or add_graph before asking again. The root
 * folder is the empty path throughout.
 */
#include "engine/commands/explorer_names.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/text.hpp"
#include "engine/session.hpp"

namespace olv::explorer_names {

namespace {

constexpr std::string_view kExplorer = "explorer";

// Stops at the maximum instead of wrapping, because a wrapped count would cut the search in
// unique_name short.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::expected<void, CommandError> require_folder(const FolderSet& folders, std::string_view path) {
  if (auto r = validate_folder_path(path); !r) return r;
  if (path.empty() || folders.contains(path)) return {};
  return std::unexpected(command_error_owned(kExplorer, "no folder `" + std::string(path) + "`"));
}

std::string_view parent_folder(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view last_segment(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

TakenNames::TakenNames(const PackageDocument& document, FolderSet folders) : folders_(std::move(folders)) {
  for (const Graph& g : document.graphs) items_.emplace(g.folder, g.name);
  for (const Resource& r : document.resources) items_.emplace(r.folder, r.name);
  count_ = saturating_add(saturating_add(folders_.size(), document.graphs.size()), document.resources.size());
}

bool TakenNames::is_free(std::string_view folder, std::string_view name) const {
  // Reserved in the root only and in any letter case; the two lookups below compare exactly.
  if (folder.empty() && ascii_iequal(name, resources_root_name())) return false;
  if (folders_.contains(join_folder_path(folder, name))) return false;
  return !items_.contains(std::pair<std::string, std::string>(folder, name));
}

std::string TakenNames::unique_name(std::string_view folder, std::string_view wanted) const {
  if (is_free(folder, wanted)) return std::string(wanted);
  // A numeric suffix "_N" (optionally "_+N") counts on from N.
  std::optional<std::pair<std::string_view, std::uint64_t>> suffix;
  if (const std::size_t us = wanted.rfind('_'); us != std::string_view::npos) {
    std::string_view digits = wanted.substr(us + 1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t n = 0;
    if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // Digits too large for 64 bits leave `suffix` empty, so the whole wanted name becomes the
      // base and gets "_1" appended.
      if (ec == std::errc() && end == digits.data() + digits.size()) suffix.emplace(wanted.substr(0, us), n);
    }
  }
  // count_ is at least the number of taken names, so count_ + 1 different candidates must include
  // one that none of them holds.
  const std::uint64_t limit = saturating_add(count_, 1);
  for (std::uint64_t i = 1; i <= limit; ++i) {
    std::string candidate;
    // "Rock_7" tries "Rock_8", then "Rock_9"; "Rock_+7" and "Rock_007" also go on to "Rock_8".
    // Where N + i would overflow, the plain "_i" form is used.
    if (suffix && suffix->second <= std::numeric_limits<std::uint64_t>::max() - i)
      candidate = std::string(suffix->first) + "_" + std::to_string(suffix->second + i);
    else
      candidate = std::string(wanted) + "_" + std::to_string(i);
    if (is_free(folder, candidate)) return candidate;
    // Without this, ++i would wrap to 0 and the loop would never end when the limit is the
    // maximum.
    if (i == std::numeric_limits<std::uint64_t>::max()) break;
  }
  return std::string(wanted);
}

void TakenNames::add_folder(std::string path) {
  if (folders_.insert(std::move(path)).second) count_ = saturating_add(count_, 1);
}

void TakenNames::add_graph(std::string_view folder, std::string_view name) {
  items_.emplace(std::string(folder), std::string(name));
  // Counts a repeated pair too, which only raises the search limit.
  count_ = saturating_add(count_, 1);
}

}  // namespace olv::explorer_names
