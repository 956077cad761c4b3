#pragma once
// The loaders the session hands to layers that must not know where data
// lives: decoded resource images for graph evaluation (through a cache that
// lives across cooks) and dependency texts for the SBS reader.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/package.hpp"
#include "eval/evaluator.hpp"
#include "image/image.hpp"

namespace olv {

// Turns a resource's stored bytes into an image; `linear` keeps 8- and 16-bit
// colour samples as stored instead of converting them from sRGB. Failures are
// message texts.
using ResourceImageDecoder =
    std::function<std::expected<Image, std::string>(std::span<const std::uint8_t> bytes, bool linear)>;

// The decoder sessions use unless given another: the image codecs of the
// formats layer.
ResourceImageDecoder default_resource_image_decoder();

// Decoded resource images by (content hash, linear flag). The same bytes
// under two flags are two entries; resources with equal bytes share one.
// Bounded: beyond the byte budget the least recently used entries go (the
// newest always stays). Locked per lookup and insertion, never while
// decoding. Shared between the session's thread and cook threads.
class ResourceImageCache {
 public:
  static constexpr std::uint64_t kDefaultBudget = std::uint64_t{1} << 30;  // 1 GiB

  explicit ResourceImageCache(std::uint64_t budget = kDefaultBudget) : budget_(budget) {}
  ResourceImageCache(const ResourceImageCache&) = delete;
  ResourceImageCache& operator=(const ResourceImageCache&) = delete;

  std::optional<Image> lookup(std::uint64_t content_hash, bool linear);
  // Replaces an entry of the same key, then evicts down to the budget.
  void insert(std::uint64_t content_hash, bool linear, Image image);
  // Drops every entry whose content hash is not in `keep` (sorted).
  void retain(std::span<const std::uint64_t> keep);
  void clear();

 private:
  struct Key {
    std::uint64_t hash;
    bool linear;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept { return k.hash ^ (k.linear ? 0x9e3779b97f4a7c15u : 0u); }
  };
  struct Entry {
    Key key;
    Image image;
    std::uint64_t bytes;
  };
  void evict_locked();

  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  std::uint64_t bytes_ = 0;
  std::uint64_t budget_;
};

// One resource offered to a cook: its name (a dependency's resources are
// named by the dependency key, one NUL byte and the resource name), its
// shared bytes and their content hash.
struct CookResource {
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t content_hash = 0;
};

// The resources offered to one cook, with the session's image cache and the
// decoder. Owned by whoever cooks and kept until the cook ends.
struct CookInputs {
  std::vector<CookResource> resources;
  std::shared_ptr<ResourceImageCache> cache;
  ResourceImageDecoder decoder;
};

// The decoded image of the resource a key names, from a cook's inputs: a key
// starting with 0x01 'L' asks for linear data, 0x01 'S' is an escape
// dropped without it; every resource named exactly like the rest is tried in
// order, the session's cache first (keyed by the shared contents and the
// colour handling), then decoding (stored in the cache on success; a
// failure moves on to the next one). None when nothing matches. Any thread
// may call it.
std::optional<Image> cached_resource_preview(const CookInputs& inputs, std::string_view key);

// The resource image loader over a cook's inputs (`cached_resource_preview`): a key starting with 0x01
// 'L' asks for linear data, 0x01 'S' is an escape dropped without it; every
// resource named exactly like the rest is tried in order (cache first, then
// decoding, whose failure moves on to the next one). Any evaluator thread
// may call it.
class ResourceImageLoader final : public ImageSource {
 public:
  explicit ResourceImageLoader(std::shared_ptr<const CookInputs> inputs) : inputs_(std::move(inputs)) {}
  std::optional<Image> load_image(std::string_view key) const override;

 private:
  std::shared_ptr<const CookInputs> inputs_;
};

// Where a package being read lives, for following its references: its own
// reference (an "sbs://" alias or a file path) and the folder holding it.
struct DependencyLoaderContext {
  std::string reference;
  std::optional<std::filesystem::path> folder;
  // The library's text of an alias, and the alias a reference made inside a
  // library package names; both answer none on failure.
  std::function<std::optional<std::string>(std::string_view alias)> library_text;
  std::function<std::optional<std::string>(std::string_view from_alias, std::string_view reference)>
      resolve_library_reference;
};

// The text of the package that `reference` names: from the library for
// "sbs://" aliases and for references made inside a library package, else a
// file below the referring package's folder (plain names only; nothing that
// leaves the folder, also through symbolic links). None on any failure.
std::optional<std::string> load_dependency_text(const DependencyLoaderContext& context,
                                                std::string_view reference);

// A loader that follows nothing.
inline std::optional<std::string> load_no_dependency(std::string_view) { return std::nullopt; }

}  // namespace olv
