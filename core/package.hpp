#pragma once
// The in-memory package: graphs, folders, resources and the loaded packages
// that its graph instances refer to.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/graph.hpp"

namespace olv {

// The root asset folder, present in every package: "Resources".
std::string_view resources_root_name() noexcept;

// The bytes of a resource, shared by every copy of the document, with their
// content hash.
struct ResourceData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t hash = 0;

  // No bytes.
  ResourceData();
  // Takes the bytes over without copying them and hashes them: SipHash-1-3,
  // zero key, over the byte count (64-bit little-endian) then the bytes.
  explicit ResourceData(std::vector<std::uint8_t> data);

  std::size_t size() const noexcept { return bytes ? bytes->size() : 0; }

  // Equal hashes and equal bytes.
  friend bool operator==(const ResourceData& a, const ResourceData& b) noexcept;
};

struct Resource {
  std::string name;             // file name of the resource, unique in the package
  std::string folder;           // "Resources" for imported ones
  std::string file_name;        // name the bytes came with (gives the extension)
  std::string source_reference;  // external reference kept when the bytes were not obtained
  ResourceData data;
  // The embedded text as read when it could not be decoded; saved back as it is.
  std::string damaged_data;

  // "{folder}/{name}", or the name alone at the root.
  std::string path() const;

  bool operator==(const Resource&) const = default;
};

struct PackageDocument;

// A graph found in a package, with its index in that package's graph list.
struct GraphRef {
  std::size_t index = 0;
  const Graph* graph = nullptr;
};

struct PackageDocument {
  std::string name;
  // Copies of the document share the graphs neither copy has changed.
  CowVector<Graph> graphs;
  std::vector<std::string> folders;  // declared folder paths, empty ones too
  std::vector<Resource> resources;
  // Folder path -> description text.
  std::map<std::string, std::string, std::less<>> folder_descriptions;
  // Loaded packages keyed by the reference a `GraphInstance::package` holds;
  // shared by copies of the document, read-only.
  std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>> dependencies;
  // Number of dependency entries the package declares, its own included.
  std::uint32_t dependency_entries = 1;

  PackageDocument() = default;
  explicit PackageDocument(std::string package_name) : name(std::move(package_name)) {}

  // By path ("folder/name") first, else by a bare name that only one graph has.
  std::optional<GraphRef> find_graph(std::string_view path_or_name) const;
  // The graph that an instance node instantiates, here or in a loaded
  // dependency (the index is then within the dependency).
  std::optional<GraphRef> resolve_instance(const Node& node) const;
  const Resource* find_resource(std::string_view name) const noexcept;
  // "Resources", every folder of the package and all their ancestors.
  std::set<std::string, std::less<>> folder_paths() const;

  // Structural: the dependency-entry count, name, graphs, folders, folder
  // descriptions, resources, then the loaded packages by content, stopping
  // at the first difference. Floats compare as numbers (-0 equals 0, a NaN
  // equals nothing), so a document holding a NaN equals no copy of itself.
  friend bool operator==(const PackageDocument& a, const PackageDocument& b);
};

// Deep copies by value that renumber and rename nothing. A copy owns all its
// texts, lists and maps; it shares with its source only what neither can
// change: resource bytes, loaded packages, and graphs until one side edits
// them (CowVector).
inline PackageDocument clone_package_document(const PackageDocument& document) { return document; }
inline Graph clone_graph(const Graph& graph) { return graph; }

}  // namespace olv
