#pragma once
// The in-memory package: graphs, folders, resources and the loaded packages
// that its graph instances refer to.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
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
  // The type a package gave a resource that is neither a bitmap nor a drawing
  // (a font, a mesh), saved back as it is; empty: the file name's extension
  // tells "svg" from "bitmap".
  std::string type;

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

struct PackageDocument;

// Loaded packages keyed by reference: a std::map shared by its copies until
// one of them changes (copy on write), so copying one costs a reference
// count. Reads go to the map (a const std::map reference converts from it);
// a change copies the map first when another copy still shares it. Changes
// that would leave the map as it is (an existing key to try_emplace or
// emplace, the very same package to insert_or_assign, an absent key to
// erase) copy nothing.
class LoadedPackageMap {
 public:
  using Map = std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>>;
  using key_type = Map::key_type;
  using mapped_type = Map::mapped_type;
  using value_type = Map::value_type;
  using const_iterator = Map::const_iterator;
  using iterator = Map::const_iterator;

  LoadedPackageMap() = default;
  LoadedPackageMap(Map map) : map_(std::make_shared<Map>(std::move(map))) {}

  const Map& map() const noexcept { return map_ ? *map_ : empty_map(); }
  operator const Map&() const noexcept { return map(); }
  // Whether both hold the very same map (a copy neither side has changed);
  // never for an empty map that was never filled or was cleared.
  bool shares(const LoadedPackageMap& other) const noexcept { return map_ && map_ == other.map_; }

  const_iterator begin() const noexcept { return map().begin(); }
  const_iterator end() const noexcept { return map().end(); }
  std::size_t size() const noexcept { return map_ ? map_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  template <class K>
  const_iterator find(const K& key) const {
    return map().find(key);
  }
  template <class K>
  bool contains(const K& key) const {
    return map().contains(key);
  }
  template <class K>
  std::size_t count(const K& key) const {
    return map().count(key);
  }
  template <class K>
  const mapped_type& at(const K& key) const {
    const auto it = map().find(key);
    if (it == map().end()) throw std::out_of_range("LoadedPackageMap::at");
    return it->second;
  }

  template <class K, class V>
  std::pair<const_iterator, bool> try_emplace(K&& key, V&& value) {
    if (const auto it = map().find(key); it != map().end()) return {it, false};
    return edit().try_emplace(std::forward<K>(key), std::forward<V>(value));
  }
  template <class K, class V>
  std::pair<const_iterator, bool> emplace(K&& key, V&& value) {
    if (const auto it = map().find(key); it != map().end()) return {it, false};
    return edit().emplace(std::forward<K>(key), std::forward<V>(value));
  }
  template <class K, class V>
  std::pair<const_iterator, bool> insert_or_assign(K&& key, V&& value) {
    if (const auto it = map().find(key); it != map().end() && it->second == value) return {it, false};
    return edit().insert_or_assign(std::forward<K>(key), std::forward<V>(value));
  }
  template <class K>
  std::size_t erase(const K& key) {
    if (!contains(key)) return 0;
    Map& m = edit();
    const auto it = m.find(key);
    m.erase(it);
    return 1;
  }
  void clear() noexcept { map_.reset(); }
  // The entry under `key`, made when absent; the reference lasts until the
  // next change or copy of this map.
  mapped_type& operator[](const std::string& key) { return edit()[key]; }
  // Drops the entries `pred` holds for; copies only when it holds for one.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    if (std::none_of(begin(), end(), pred)) return 0;
    return std::erase_if(edit(), pred);
  }

  friend bool operator==(const LoadedPackageMap& a, const LoadedPackageMap& b) {
    return a.map_ == b.map_ || a.map() == b.map();
  }

 private:
  static const Map& empty_map() noexcept {
    static const Map none;
    return none;
  }
  Map& edit() {
    if (!map_) map_ = std::make_shared<Map>();
    else if (map_.use_count() > 1) map_ = std::make_shared<Map>(*map_);
    return *map_;
  }

  std::shared_ptr<Map> map_;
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
  // the packages, and the map until a copy changes it, are shared by copies
  // of the document.
  LoadedPackageMap dependencies;
  // Number of dependency entries the package declares, its own included.
  std::uint32_t dependency_entries = 1;

  PackageDocument() = default;
  explicit PackageDocument(std::string package_name);
  // Compiled once, in core/package.cpp.
  PackageDocument(const PackageDocument&);
  PackageDocument(PackageDocument&&) noexcept;
  PackageDocument& operator=(const PackageDocument&);
  PackageDocument& operator=(PackageDocument&&) noexcept;
  ~PackageDocument();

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
// change: resource bytes, loaded packages, and the map of loaded packages and
// the graphs until one side edits them (LoadedPackageMap, CowVector).
inline PackageDocument clone_package_document(const PackageDocument& document) { return document; }
inline Graph clone_graph(const Graph& graph) { return graph; }

}  // namespace olv
