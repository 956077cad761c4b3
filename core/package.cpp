/*
 * Answers lookups and comparisons on an in-memory package: graphs and resources by name, instance
 * nodes to their graphs, folder listings and equality by content. Path matching is shared by the
 * graph lookups, and an instance node ends in a graph search either here or in a loaded
 * dependency. Resource bytes are hashed on construction, so that comparing two resources can
 * usually stop at the hash. The references and pointers handed out point into the document's own
 * lists.
 */
#include "core/package.hpp"

#include <cstring>

#include "core/siphash.hpp"

namespace olv {

namespace {

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  out += '/';
  out += name;
  return out;
}

// Whether `text` is join_path(folder, name), without building it.
bool is_joined_path(std::string_view text, std::string_view folder, std::string_view name) noexcept {
  if (folder.empty()) return text == name;
  // The size test comes first because it keeps text[folder.size()] in range. For folder "a/b" and
  // name "c" the text must have 3 + 1 + 1 = 5 characters with '/' at index 3.
  return text.size() == folder.size() + 1 + name.size() && text[folder.size()] == '/' && text.starts_with(folder) &&
         text.ends_with(name);
}

std::uint64_t content_hash(const std::vector<std::uint8_t>& data) noexcept {
  SipHasher13 h;
  const std::uint64_t n = data.size();
  unsigned char len[8];
  // Shifting fixes the byte order whatever the host's: a size of 258 gives 2, 1, then six zeros.
  for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(n >> (8 * i));
  h.write(len, sizeof len);
  h.write(data.data(), data.size());
  return h.finish();
}

const std::shared_ptr<const std::vector<std::uint8_t>>& no_bytes() {
  static const auto empty = std::make_shared<const std::vector<std::uint8_t>>();
  return empty;
}

}  // namespace

PackageDocument::PackageDocument(std::string package_name) : name(std::move(package_name)) {}
PackageDocument::PackageDocument(const PackageDocument&) = default;
PackageDocument::PackageDocument(PackageDocument&&) noexcept = default;
PackageDocument& PackageDocument::operator=(const PackageDocument&) = default;
PackageDocument& PackageDocument::operator=(PackageDocument&&) noexcept = default;
PackageDocument::~PackageDocument() = default;

std::string_view resources_root_name() noexcept { return "Resources"; }

// Hashes the empty list rather than leaving 0, so this equals a ResourceData built from an empty
// vector.
ResourceData::ResourceData() : bytes(no_bytes()), hash(content_hash(*no_bytes())) {}

// The hash must be taken in the initializer, before the body moves the data away.
ResourceData::ResourceData(std::vector<std::uint8_t> data)
    : hash(content_hash(data)) {
  bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
}

bool operator==(const ResourceData& a, const ResourceData& b) noexcept {
  if (a.hash != b.hash) return false;
  if (a.bytes == b.bytes) return true;
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  // With n at 0 either bytes pointer may be null, so it must not be dereferenced.
  return n == 0 || std::memcmp(a.bytes->data(), b.bytes->data(), n) == 0;
}

bool operator==(const PackageDocument& a, const PackageDocument& b) {
  if (a.dependency_entries != b.dependency_entries || a.name != b.name || a.graphs != b.graphs ||
      a.folders != b.folders || a.folder_descriptions != b.folder_descriptions || a.resources != b.resources ||
      a.dependencies.size() != b.dependencies.size())
    return false;
  // Sizes are already known equal and both maps are sorted by key, so one end test serves both
  // iterators.
  for (auto ia = a.dependencies.begin(), ib = b.dependencies.begin(); ia != a.dependencies.end(); ++ia, ++ib) {
    if (ia->first != ib->first) return false;
    const PackageDocument* da = ia->second.get();
    const PackageDocument* db = ib->second.get();
    if ((da == nullptr) != (db == nullptr)) return false;
    if (da != nullptr && !(*da == *db)) return false;
  }
  return true;
}

std::string Resource::path() const { return join_path(folder, name); }

std::string Graph::path() const { return join_path(folder, name); }

std::optional<GraphRef> PackageDocument::find_graph(std::string_view text) const {
  // A graph at the root has its bare name as path, so it wins here even when other folders hold
  // the same name.
  for (std::size_t i = 0; i < graphs.size(); ++i)
    if (is_joined_path(text, graphs[i].folder, graphs[i].name)) return GraphRef{i, &graphs[i]};
  std::optional<GraphRef> found;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    if (graphs[i].name != text) continue;
    if (found) return std::nullopt;  // an ambiguous bare name finds nothing
    found = GraphRef{i, &graphs[i]};
  }
  return found;
}

std::optional<GraphRef> PackageDocument::resolve_instance(const Node& node) const {
  if (!node.instance) {
    auto it = node.params.find("graph");
    if (it == node.params.end()) return std::nullopt;
    const std::string* path = it->second.as_text();
    if (!path) return std::nullopt;
    return find_graph(*path);
  }
  // An empty package reference means this document itself.
  if (node.instance->package.empty()) return find_graph(node.instance->graph);
  auto dep = dependencies.find(node.instance->package);
  if (dep == dependencies.end() || !dep->second) return std::nullopt;
  return dep->second->find_graph(node.instance->graph);
}

const Resource* PackageDocument::find_resource(std::string_view resource_name) const noexcept {
  for (const Resource& r : resources)
    if (r.name == resource_name) return &r;
  return nullptr;
}

std::set<std::string, std::less<>> PackageDocument::folder_paths() const {
  std::set<std::string, std::less<>> paths;
  paths.emplace(resources_root_name());
  const auto add = [&](std::string_view path) {
    if (path.empty()) return;
    paths.emplace(path);
    for (;;) {
      const std::size_t slash = path.rfind('/');
      // "a/b/c" adds "a/b", then "a"; stopping at slash 0 keeps "/a" from adding an empty path.
      if (slash == std::string_view::npos || slash == 0) break;
      path = path.substr(0, slash);
      paths.emplace(path);
    }
  };
  for (const std::string& f : folders) add(f);
  for (const Graph& g : graphs) add(g.folder);
  for (const Resource& r : resources) add(r.folder);
  return paths;
}

}  // namespace olv
