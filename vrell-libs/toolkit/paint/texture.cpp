/*
 * Keeps named textures by id and gathers their changes in one pending delta for the renderer.
 * Loading and allocating share a queueing step that picks the id, records size and options and
 * adds an upload; patches, renames, swaps and frees then edit the tables and the same delta
 * together, so the two stay in step. Taking the delta empties it, and handing it back once applied
 * lets pixel buffers be reused for later images. Helpers here also convert straight-alpha bytes
 * and request huge pages for big buffers.
 */
#include "vrell-libs/toolkit/paint/texture.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <sys/mman.h>

namespace vrell::tk {

void advise_large_allocation(void* p, std::size_t bytes) noexcept {
  // Huge pages are 2 MiB on the machines this runs on; only whole ones
  // inside the allocation can be used.
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto first = reinterpret_cast<std::uintptr_t>(p);
  // Start rounds up and end rounds down: 8 MiB at address 3 MiB gives the range from 4 to 10 MiB.
  // Fewer than two whole huge pages are not worth a system call.
  const std::uintptr_t start = (first + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (first + bytes) & ~(kHuge - 1);
  if (end <= start || end - start < 2 * kHuge) return;
  (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

std::optional<ImageData> ImageData::from_unmultiplied_rgba(std::uint32_t width, std::uint32_t height,
                                                           std::span<const std::uint8_t> rgba) {
  // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32.
  const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
  // Dividing the buffer size avoids overflow in n * 4; the remainder test catches the one to three
  // stray bytes that the division drops.
  if (rgba.size() / 4 != n || rgba.size() % 4 != 0) return std::nullopt;
  ImageData img{width, height, {}};
  img.pixels.reserve(n);
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    img.pixels.push_back(Color32::from_unmultiplied(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]));
  return img;
}

std::expected<void, std::string> TextureManager::check_size(std::string_view name, std::uint32_t width,
                                                            std::uint32_t height) const {
  if (width == 0 || height == 0) return std::unexpected("texture `" + std::string(name) + "` has no pixels");
  if (width > max_side_ || height > max_side_)
    return std::unexpected("texture `" + std::string(name) + "` is " + std::to_string(width) + "×" +
                           std::to_string(height) + " pixels, above the " + std::to_string(max_side_) +
                           "-pixel limit");
  return {};
}

TextureId TextureManager::queue(std::string_view name, ImageData image, TextureOptions options) {
  std::uint64_t id;
  if (auto it = by_name_.find(std::string(name)); it != by_name_.end()) {
    id = it->second;
  } else {
    // Counting starts at 1, which leaves 0 to the font atlas. Ids are not handed out again after a
    // free, so an old id cannot come to mean another texture.
    id = next_++;
    by_name_.emplace(std::string(name), id);
  }
  // Describes the newest queued image, which the renderer may not have received yet; later patches
  // are checked against this size.
  meta_[id] = {std::string(name), image.width, image.height, options};
  // A replacement supersedes an upload of the same texture not yet taken.
  std::erase_if(delta_.set, [&](const TextureUpload& u) { return u.id.value == id; });
  // Pending patches were dropped as well, since they belonged to the replaced image.
  delta_.set.push_back({TextureId{id}, std::string(name), std::move(image), options});
  return TextureId{id};
}

std::expected<TextureId, std::string> TextureManager::load(std::string_view name, ImageData image,
                                                           TextureOptions options) {
  // Empty sizes are let through here so that check_size reports them with its own message.
  if (image.width != 0 && image.height != 0 &&
      image.pixels.size() != static_cast<std::uint64_t>(image.width) * image.height)
    return std::unexpected("texture `" + std::string(name) + "` does not hold its width × height pixels");
  if (auto ok = check_size(name, image.width, image.height); !ok) return std::unexpected(ok.error());
  return queue(name, std::move(image), options);
}

std::expected<TextureId, std::string> TextureManager::allocate(std::string_view name, std::uint32_t width,
                                                               std::uint32_t height, TextureOptions options) {
  if (auto ok = check_size(name, width, height); !ok) return std::unexpected(ok.error());
  // Patches must be queued after this call, because queue discards those already pending for the
  // texture.
  return queue(name, ImageData{width, height, {}}, options);
}

std::expected<void, std::string> TextureManager::patch(TextureId id, std::uint32_t x, std::uint32_t y,
                                                       ImageData image) {
  auto it = meta_.find(id.value);
  if (it == meta_.end()) return std::unexpected("no texture " + std::to_string(id.value));
  const TextureMeta& m = it->second;
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::uint64_t>(image.width) * image.height)
    return std::unexpected("a patch of texture `" + m.name + "` does not hold its width × height pixels");
  // Subtracting after the first two tests cannot wrap, whereas x + image.width could. In a texture
  // 100 wide, a patch 20 wide at x = 90 fails because 20 > 10.
  if (x > m.width || y > m.height || image.width > m.width - x || image.height > m.height - y)
    return std::unexpected("a patch of texture `" + m.name + "` goes outside it");
  // Appended without removing earlier entries, so a patch stays behind the upload it builds on and
  // overlapping patches keep their call order.
  delta_.set.push_back({id, m.name, std::move(image), m.options, std::array<std::uint32_t, 2>{x, y}});
  return {};
}

std::expected<void, std::string> TextureManager::rename(TextureId id, std::string_view name) {
  auto it = meta_.find(id.value);
  if (it == meta_.end()) return std::unexpected("no texture " + std::to_string(id.value));
  // Needed before the lookup below, which would otherwise find this very texture and free it.
  if (it->second.name == name) return {};
  // Erasing another entry of the map leaves `it` valid.
  if (const std::optional<TextureId> other = find(name)) free(*other);
  by_name_.erase(it->second.name);
  it->second.name = std::string(name);
  by_name_.emplace(std::string(name), id.value);
  // Pending uploads carry their own copy of the name.
  for (TextureUpload& u : delta_.set)
    if (u.id == id) u.name = std::string(name);
  return {};
}

std::expected<void, std::string> TextureManager::swap_names(TextureId a, TextureId b) {
  // Both are looked up before anything changes, so a failure leaves both names as they were.
  auto ia = meta_.find(a.value), ib = meta_.find(b.value);
  if (ia == meta_.end()) return std::unexpected("no texture " + std::to_string(a.value));
  if (ib == meta_.end()) return std::unexpected("no texture " + std::to_string(b.value));
  std::swap(ia->second.name, ib->second.name);
  // The names are already swapped here: if a was "front" and b "back", "back" now leads to a. Both
  // keys exist, so they are only redirected.
  by_name_[ia->second.name] = a.value;
  by_name_[ib->second.name] = b.value;
  for (TextureUpload& u : delta_.set) {
    if (u.id == a) u.name = ia->second.name;
    else if (u.id == b) u.name = ib->second.name;
  }
  return {};
}

// An unknown id is ignored, so freeing twice queues one free. The name entry goes first, while the
// record still holds the name.
void TextureManager::free(TextureId id) {
  auto it = meta_.find(id.value);
  if (it == meta_.end()) return;
  by_name_.erase(it->second.name);
  meta_.erase(it);
  spare_.erase(id.value);
  // Uploads run before frees, so a pending one would be wasted work.
  std::erase_if(delta_.set, [&](const TextureUpload& u) { return u.id == id; });
  delta_.free.push_back(id);
}

std::optional<TextureId> TextureManager::find(std::string_view name) const {
  if (auto it = by_name_.find(std::string(name)); it != by_name_.end()) return TextureId{it->second};
  return std::nullopt;
}

// The pointer stays valid until the texture is freed, even as others are added.
const TextureMeta* TextureManager::meta(TextureId id) const {
  auto it = meta_.find(id.value);
  return it == meta_.end() ? nullptr : &it->second;
}

TexturesDelta TextureManager::take_delta() { return std::exchange(delta_, {}); }

PixelVector TextureManager::spare_pixels(TextureId id, std::size_t count) {
  PixelVector pixels;
  if (meta_.contains(id.value)) {
    // Creates the entry if there is none, and that entry is what makes take_back keep this
    // texture's pixels from now on.
    PixelVector& kept = spare_[id.value];
    if (kept.size() == count) pixels = std::move(kept);
    // The entry stays but is emptied, so one buffer is never given out twice.
    kept = {};
  }
  // Changes nothing for a reused buffer, which still holds its old pixels.
  pixels.resize(count);
  return pixels;
}

// Moves pixels out of `applied`, so the renderer must have finished with them. If a texture has
// several uploads, the last one accepted is kept.
void TextureManager::take_back(TexturesDelta& applied) {
  for (TextureUpload& u : applied.set) {
    const auto kept = spare_.find(u.id.value);
    if (u.offset) {
      // A patch's size is not compared with the texture's; spare_pixels checks the count when it
      // is asked.
      if (kept != spare_.end() && meta_.contains(u.id.value)) kept->second = std::move(u.image.pixels);
      continue;
    }
    // Only a texture that still has this size: a newer upload replaced it.
    const auto m = meta_.find(u.id.value);
    if (kept == spare_.end() || m == meta_.end() || m->second.width != u.image.width ||
        m->second.height != u.image.height)
      continue;
    kept->second = std::move(u.image.pixels);
  }
}

}  // namespace vrell::tk
