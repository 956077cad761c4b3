/*
 * Linear searches that tell whether a package path is already taken by a graph or a resource, both
 * using one matching rule.
 */
#include "engine/document_walks.hpp"

namespace olv {

namespace {

// Whether "{folder}/{name}" (the bare name when the folder is empty) is `path`.
bool path_is(std::string_view folder, std::string_view name, std::string_view path) noexcept {
  if (folder.empty()) return name == path;
  // The length test comes first so that the separator index is in range: "a/b" and "c" need 3 + 1
  // + 1 = 5 characters.
  return path.size() == folder.size() + 1 + name.size() && path.starts_with(folder) &&
         path[folder.size()] == '/' && path.ends_with(name);
}

}  // namespace

bool graphs_contain_path(const CowVector<Graph>& graphs, std::string_view path) {
  for (const Graph& g : graphs)
    if (path_is(g.folder, g.name, path)) return true;
  return false;
}

bool resources_contain_path(std::span<const Resource> resources, std::string_view path) {
  for (const Resource& r : resources)
    if (path_is(r.folder, r.name, path)) return true;
  return false;
}

}  // namespace olv
