#include "engine/graph_edit_steps.hpp"

#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/pattern_graph.hpp"
#include "core/text.hpp"
#include "engine/command_failures.hpp"
#include "engine/item_names.hpp"

namespace olv {
namespace {

EngineError no_graph(std::size_t index) { return EngineError(GraphError::no_graph(std::to_string(index))); }

Json power_of_two(std::int32_t exponent) {
  if (exponent >= 0 && exponent < 64) return Json(std::uint64_t{1} << exponent);
  return Json(std::ldexp(1.0, exponent));
}

// ---- same-package graph references

// Calls `f` on the path text of every function-node instance of `fn` that
// names a graph of the same package.
template <class F, class Fn>
void function_references(Fn& fn, F& f) {
  for (auto& node : fn.nodes)
    if (node.instance && node.instance->package.empty()) f(node.instance->graph);
}

// Calls `f` on every text by which `graph` (a Graph or a const Graph) refers
// to a graph of its own package: instance records of nodes and of the
// function nodes inside every function graph the graph holds, and the
// "graph" text of graph-instance nodes without a record of another package.
template <class G, class F>
void for_each_graph_reference(G& graph, F&& f) {
  if (graph.function) function_references(*graph.function, f);
  for (auto& node : graph.nodes) {
    const bool same_package = !node.instance || node.instance->package.empty();
    if (node.instance && same_package) f(node.instance->graph);
    for (auto& entry : node.base.functions) function_references(entry.second, f);
    for (auto& entry : node.functions) function_references(entry.second, f);
    for (auto& entry : node.params) {
      auto& value = entry.second;
      if (auto* fn = value.as_function()) {
        function_references(*fn, f);
      } else if (auto* pattern = value.as_pattern_graph()) {
        for (auto& pnode : pattern->nodes)
          for (auto& pentry : pnode.parameters)
            if (auto* pfn = pentry.second.as_function()) function_references(*pfn, f);
      } else if (auto* text = value.as_text(); text && entry.first == "graph" && node.def == "graph_instance" &&
                                                same_package) {
        f(*text);
      }
    }
  }
}

void rewrite_references(CowVector<Graph>& graphs, const GraphRenames& renames) {
  if (renames.empty()) return;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    bool stale = false;
    for_each_graph_reference(std::as_const(graphs)[i], [&](const std::string& path) {
      stale = stale || renames.contains(path);
    });
    if (!stale) continue;  // graphs without such references stay shared
    for_each_graph_reference(graphs[i], [&](std::string& path) {
      if (const auto it = renames.find(path); it != renames.end()) path = it->second;
    });
  }
}

bool same_or_inside(std::string_view path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

CommandError folder_error(std::string_view message) { return command_error("folder", message); }

std::string last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Moves folder `from` to `to` with everything inside it and the references
// to its graphs.
std::expected<void, EngineError> move_folder(PackageDocument& doc, std::string_view from, std::string_view to) {
  if (is_asset_folder_path(from) != is_asset_folder_path(to))
    return std::unexpected(folder_error("Asset folders must stay within Resources, and graph folders outside it"));
  if (from == to) return {};
  const std::set<std::string, std::less<>> folders = doc.folder_paths();
  bool taken = same_or_inside(to, from) || folders.contains(to);
  for (const Graph& g : doc.graphs) taken = taken || g.path() == to;
  for (const Resource& r : doc.resources) taken = taken || r.path() == to;
  if (taken) return std::unexpected(folder_error("the destination already exists or is inside the source folder"));

  auto moved = [&](std::string_view path) { return replace_path_prefix(path, from, to); };
  GraphRenames renames;
  for (std::size_t i = 0; i < doc.graphs.size(); ++i) {
    const Graph& g = std::as_const(doc.graphs)[i];
    if (!same_or_inside(g.folder, from)) continue;
    std::string old_path = g.path();
    Graph& target = doc.graphs[i];
    target.folder = moved(target.folder);
    renames.emplace(std::move(old_path), target.path());
  }
  // A bare name that finds exactly one moved graph moves with it.
  std::map<std::string, std::size_t, std::less<>> name_counts;
  for (const Graph& g : doc.graphs) ++name_counts[g.name];
  GraphRenames aliases;
  for (const auto& [old_path, new_path] : renames) {
    std::string name = last_segment(old_path);
    if (name_counts[name] == 1 && !renames.contains(name)) aliases.emplace(std::move(name), new_path);
  }
  renames.merge(aliases);
  rewrite_references(doc.graphs, renames);

  for (Resource& r : doc.resources)
    if (same_or_inside(r.folder, from)) r.folder = moved(r.folder);
  std::vector<std::string> new_folders;
  new_folders.reserve(folders.size());
  for (const std::string& f : folders) new_folders.push_back(same_or_inside(f, from) ? moved(f) : f);
  doc.folders = std::move(new_folders);
  std::map<std::string, std::string, std::less<>> descriptions;
  for (auto& [path, text] : doc.folder_descriptions)
    descriptions.insert_or_assign(same_or_inside(path, from) ? moved(path) : path, std::move(text));
  doc.folder_descriptions = std::move(descriptions);
  return {};
}

}  // namespace

std::expected<Json, EngineError> apply_graph_size(CowVector<Graph>& graphs, std::size_t index, std::int32_t width_log2,
                                                  std::int32_t height_log2) {
  if (index >= graphs.size()) return std::unexpected(no_graph(index));
  graphs[index].size = Int2{width_log2, height_log2};
  return Json(JsonObject::from_sorted_entries(
      {{"height", power_of_two(height_log2)}, {"width", power_of_two(width_log2)}}));
}

std::expected<Json, EngineError> apply_graph_rename(CowVector<Graph>& graphs, std::size_t index, std::string name,
                                                    const GraphRenames& renames) {
  if (index >= graphs.size()) return std::unexpected(no_graph(index));
  graphs[index].name = name;
  rewrite_references(graphs, renames);
  return Json(JsonObject::from_sorted_entries({{"name", Json(std::move(name))}}));
}

std::expected<Json, EngineError> apply_graph_attributes(CowVector<Graph>& graphs, std::size_t index,
                                                        const Json& args) {
  if (index >= graphs.size()) return std::unexpected(no_graph(index));
  using A = GraphAttributes;
  static constexpr std::array<std::pair<std::string_view, std::string A::*>, 8> keys{{
      {"label", &A::label},
      {"category", &A::category},
      {"description", &A::description},
      {"author", &A::author},
      {"authorUrl", &A::authorUrl},
      {"tags", &A::tags},
      {"group", &A::group},
      {"userData", &A::userData},
  }};
  bool any = false;
  for (const auto& [key, member] : keys) any = any || args.get(key) != nullptr;
  if (!any) return Json();  // nothing to set: the graph stays shared
  GraphAttributes& attributes = graphs[index].attributes;
  for (const auto& [key, member] : keys) {
    const Json* value = args.get(key);
    if (value == nullptr) continue;
    const std::string* text = value->if_string();
    if (text == nullptr) return std::unexpected(EngineError(attribute_not_text_error(key)));
    attributes.*member = *text;
  }
  return Json();
}

std::expected<Json, EngineError> apply_folder_attributes(PackageDocument& document, std::string_view folder,
                                                         std::optional<std::string_view> new_path,
                                                         std::optional<std::string_view> description) {
  std::string path(folder);
  if (new_path && *new_path != folder) {
    auto moved = move_folder(document, folder, *new_path);
    if (!moved) return std::unexpected(std::move(moved.error()));
    path = *new_path;
  }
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
  if (path.size() >= old_prefix.size()) out.append(path.substr(old_prefix.size()));
  return out;
}

bool name_is_free(const PackageDocument& document, std::string_view folder, std::string_view name) {
  return name_is_free(document, document.folder_paths(), folder, name);
}

bool name_is_free(const PackageDocument& document, const std::set<std::string, std::less<>>& folder_paths,
                  std::string_view folder, std::string_view name) {
  if (folder.empty() && ascii_iequal(name, resources_root_name())) return false;
  if (folder_paths.contains(join_folder_path(folder, name))) return false;
  for (const Graph& g : document.graphs)
    if (g.folder == folder && g.name == name) return false;
  for (const Resource& r : document.resources)
    if (r.folder == folder && r.name == name) return false;
  return true;
}

bool add_pasted_resource(PackageDocument& target, Resource resource) {
  std::unordered_set<std::string_view> names;
  names.reserve(target.resources.size());
  for (const Resource& r : target.resources) {
    if (r == resource) return false;
    names.insert(r.name);
  }
  if (names.contains(resource.name)) {
    std::string candidate;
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
