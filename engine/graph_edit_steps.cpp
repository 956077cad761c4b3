/*
 * Applies small edits to a package document in place and builds the JSON replies for two of them.
 * The size and folder steps return an error before changing anything themselves when the graph
 * index is past the end or the folder move is refused. The naming helpers answer different
 * questions: name_is_free looks at one folder, while add_pasted_resource compares against the
 * resource names of the whole package.
 */
#include "engine/graph_edit_steps.hpp"

#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/pattern_graph.hpp"
#include "core/text.hpp"
#include "engine/commands/folder_commands.hpp"
#include "engine/item_names.hpp"

namespace olv {
namespace {

using command_helpers::no_graph;

// Exponents 0 to 63 give an exact unsigned integer, so 11 gives 2048. Others go through a double,
// because shifting a 64-bit value by a negative count or by 64 and more is undefined; -1 gives
// 0.5.
Json power_of_two(std::int32_t exponent) {
  if (exponent >= 0 && exponent < 64) return Json(std::uint64_t{1} << exponent);
  return Json(std::ldexp(1.0, exponent));
}

}  // namespace

std::expected<Json, EngineError> apply_graph_size(CowVector<Graph>& graphs, std::size_t index, std::int32_t width_log2,
                                                  std::int32_t height_log2) {
  if (index >= graphs.size()) return std::unexpected(no_graph(index));
  graphs[index].size = Int2{width_log2, height_log2};
  // The entries must be listed in ascending key order, so height comes before width.
  return Json(JsonObject::from_sorted_entries(
      {{"height", power_of_two(height_log2)}, {"width", power_of_two(width_log2)}}));
}

std::expected<Json, EngineError> apply_folder_attributes(PackageDocument& document, std::string_view folder,
                                                         std::optional<std::string_view> new_path,
                                                         std::optional<std::string_view> description) {
  // Holds the folder's path as it stands after the step. The description is stored under this key,
  // so the move has to come first.
  std::string path(folder);
  if (new_path && *new_path != folder) {
    auto moved = move_folder_in_document(document, folder, *new_path);
    if (!moved) return std::unexpected(EngineError(std::move(moved.error())));
    path = *new_path;
  }
  // An absent description differs from an empty one: absent changes nothing, empty erases the
  // stored entry.
  if (description) {
    if (description->empty()) {
      if (const auto it = document.folder_descriptions.find(path); it != document.folder_descriptions.end())
        document.folder_descriptions.erase(it);
    } else {
      document.folder_descriptions.insert_or_assign(path, std::string(*description));
    }
  }
  return Json(JsonObject::from_sorted_entries({{"folder", Json(std::move(path))}}));
}

std::string replace_path_prefix(std::string_view path, std::string_view old_prefix, std::string_view new_prefix) {
  std::string out(new_prefix);
  // With path "a/b/c", old prefix "a/b" and new prefix "x" this gives "x/c". The prefix text
  // itself is not compared, only its length is used.
  if (path.size() >= old_prefix.size()) out.append(path.substr(old_prefix.size()));
  return out;
}

bool name_is_free(const PackageDocument& document, std::string_view folder, std::string_view name) {
  return name_is_free(document, document.folder_paths(), folder, name);
}

bool name_is_free(const PackageDocument& document, const std::set<std::string, std::less<>>& folder_paths,
                  std::string_view folder, std::string_view name) {
  if (folder.empty() && ascii_iequal(name, resources_root_name())) return false;
  // Only this overload needs the folder paths, so a caller trying many names computes that set
  // once.
  if (folder_paths.contains(join_folder_path(folder, name))) return false;
  for (const Graph& g : document.graphs)
    if (g.folder == folder && g.name == name) return false;
  for (const Resource& r : document.resources)
    if (r.folder == folder && r.name == name) return false;
  return true;
}

bool add_pasted_resource(PackageDocument& target, Resource resource) {
  // The views point into the target's resources, so the set is valid only until push_back below,
  // after which it is not read.
  std::unordered_set<std::string_view> names;
  names.reserve(target.resources.size());
  for (const Resource& r : target.resources) {
    if (r == resource) return false;
    names.insert(r.name);
  }
  if (names.contains(resource.name)) {
    std::string candidate;
    // With "wood" and "wood_1" taken, n = 1 is refused and n = 2 gives "wood_2".
    for (std::uint64_t n = 1;; ++n) {
      candidate = resource.name + "_" + std::to_string(n);
      if (!names.contains(candidate)) break;
    }
    resource.name = std::move(candidate);
  }
  target.resources.push_back(std::move(resource));
  return true;
}

}  // namespace olv
