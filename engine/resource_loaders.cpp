/*
 * Serves decoded resource images through a byte-bounded cache and reads the texts of packages that
 * other packages refer to. An image request goes through the cook's resources of that name, asking
 * the cache before the decoder. The cache's recency list, its index of list iterators and its byte
 * total describe the same entries, so they change together under one mutex. A dependency request
 * ends either in the library callbacks or on disk, where the reference is reduced to plain names,
 * resolved with links followed, and checked again after opening.
 */
#include "engine/resource_loaders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "formats/codecs/resource_image.hpp"

namespace olv {

ResourceImageDecoder default_resource_image_decoder() {
  return [](std::span<const std::uint8_t> bytes, bool linear) { return decode_resource_image(bytes, linear); };
}

// ---------------------------------------------------------------------------
// ResourceImageCache

std::optional<Image> ResourceImageCache::lookup(std::uint64_t content_hash, bool linear) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(Key{content_hash, linear});
  if (it == index_.end()) return std::nullopt;
  // Moves the list node itself: the image is not copied and the iterator held by the index stays
  // valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->image;
}

void ResourceImageCache::insert(std::uint64_t content_hash, bool linear, Image image) {
  // Measured before the image is moved away; 4,194,304 floats count as 16 MiB, so the default
  // budget holds 64 such images.
  const std::uint64_t size = std::uint64_t{image.float_count()} * sizeof(float);
  std::lock_guard lock(mutex_);
  const Key key{content_hash, linear};
  // The old entry must go first: emplace below would leave an existing key pointing at it, and its
  // bytes would stay counted.
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->bytes;
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.push_front(Entry{key, std::move(image), size});
  index_.emplace(key, order_.begin());
  bytes_ += size;
  evict_locked();
}

void ResourceImageCache::evict_locked() {
  // The caller holds the mutex. With a budget of 100, a new image of 120 and an old one of 40, the
  // old one goes and the new one stays although it exceeds the budget alone.
  while (bytes_ > budget_ && order_.size() > 1) {
    const Entry& last = order_.back();
    bytes_ -= last.bytes;
    index_.erase(last.key);
    order_.pop_back();
  }
}

void ResourceImageCache::retain(std::span<const std::uint64_t> keep) {
  std::lock_guard lock(mutex_);
  for (auto it = order_.begin(); it != order_.end();) {
    // Only the hash is compared, so a kept resource keeps both its linear and its converted image.
    if (std::binary_search(keep.begin(), keep.end(), it->key.hash)) {
      ++it;
      continue;
    }
    bytes_ -= it->bytes;
    index_.erase(it->key);
    it = order_.erase(it);
  }
}

void ResourceImageCache::clear() {
  std::lock_guard lock(mutex_);
  index_.clear();
  order_.clear();
  bytes_ = 0;
}

// ---------------------------------------------------------------------------
// Resource image loader

std::optional<Image> cached_resource_preview(const CookInputs& inputs, std::string_view key) {
  const bool linear = take_image_key_prefix(key);
  for (const CookResource& r : inputs.resources) {
    if (r.name != key) continue;
    if (inputs.cache)
      if (std::optional<Image> hit = inputs.cache->lookup(r.content_hash, linear)) return hit;
    // Without a decoder the search still goes on, as a later resource of the same name may be in
    // the cache.
    if (!inputs.decoder) continue;
    static const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& bytes = r.bytes ? *r.bytes : none;
    // No cache lock is held here, so two threads missing the same image may both decode it; the
    // second insertion replaces the first.
    std::expected<Image, std::string> decoded = inputs.decoder(std::span(bytes), linear);
    if (!decoded) continue;
    if (inputs.cache) inputs.cache->insert(r.content_hash, linear, *decoded);
    return std::move(*decoded);
  }
  return std::nullopt;
}

std::optional<Image> ResourceImageLoader::load_image(std::string_view key) const {
  if (!inputs_) return std::nullopt;
  return cached_resource_preview(*inputs_, key);
}

// ---------------------------------------------------------------------------
// Dependency text loader

namespace {

constexpr std::string_view kLibraryScheme = "sbs://";

// Compares whole path components: "/lib/a" holds "/lib/a/x" but neither "/lib/ab/x" nor itself.
// The test is purely textual, so both paths must already be resolved.
bool lies_inside(const std::filesystem::path& folder, const std::filesystem::path& target) {
  auto [f, t] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
  return f == folder.end() && t != target.end();
}

// Reads a regular file that must still lie inside `folder` once opened (the
// path is checked again through the open descriptor, so a folder swapped for
// a link in between is caught).
std::optional<std::string> read_file_inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link only as the last component; links in the folders above are left to
  // the descriptor check below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path opened =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || !lies_inside(folder, opened)) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The plain names of a relative reference, or none when it could leave the
// folder it is taken in.
std::optional<std::vector<std::string>> plain_components(std::string_view reference) {
  std::string path(reference);
  // Done before splitting, so that "..\x" is recognised as leaving the folder.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.find(':') != std::string::npos || path.starts_with('/')) return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 0;
  bool first = true;
  // "a//b/./c" gives a, b, c, while "./a" and "a/../b" are refused. An empty reference gets one
  // pass, yields no name and ends as none.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name(path.data() + start, end - start);
    if (name == "..") return std::nullopt;
    if (name == ".") {
      if (first) return std::nullopt;
    } else if (!name.empty()) {
      names.emplace_back(name);
    }
    first = false;
    start = end + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

std::optional<std::string> load_library(const DependencyLoaderContext& context, std::string_view alias) {
  if (!context.library_text) return std::nullopt;
  return context.library_text(alias);
}

}  // namespace

std::optional<std::string> load_dependency_text(const DependencyLoaderContext& context,
                                                std::string_view reference) {
  if (reference.starts_with(kLibraryScheme)) return load_library(context, reference);
  // A relative reference made by a library package is resolved to another alias and never reaches
  // the disk.
  if (std::string_view(context.reference).starts_with(kLibraryScheme)) {
    if (!context.resolve_library_reference) return std::nullopt;
    std::optional<std::string> alias = context.resolve_library_reference(context.reference, reference);
    if (!alias) return std::nullopt;
    return load_library(context, *alias);
  }
  if (!context.folder) return std::nullopt;
  const std::optional<std::vector<std::string>> names = plain_components(reference);
  if (!names) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(*context.folder, ec);
  if (ec) return std::nullopt;
  std::filesystem::path joined = folder;
  for (const std::string& n : *names) joined /= n;
  // Fails for a missing file, and follows links, so one that points out of the folder gives a
  // target the next check refuses.
  const std::filesystem::path target = std::filesystem::canonical(joined, ec);
  if (ec || !lies_inside(folder, target)) return std::nullopt;
  return read_file_inside(folder, target);
}

}  // namespace olv
