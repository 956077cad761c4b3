/*
 * Packs a manifest, its map images and the source package into ZIP bytes, and unpacks the manifest
 * and source again. Reading goes in a fixed order: entry count, manifest, format and version, then
 * the source, because the manifest gives the name of the source entry. Running out of memory is
 * caught in each public function, which returns an error, or false from the archive test.
 */
#include "formats/material/portable_material.hpp"

#include <limits>
#include <new>
#include <set>
#include <string_view>

#include "formats/archive/entry_reading.hpp"
#include "formats/archive/zip.hpp"

namespace olv {

namespace {

// Archives from outside are held to the caps of package archives: a bounded
// number of entries, and no entry recorded as a symbolic link is read.
constexpr std::uint64_t kMaxEntries = 65536;

// Refuses a symbolic link before any of its data is read. A name that is not found falls through
// to the limited reader, which is left to report it.
std::expected<std::vector<std::uint8_t>, FormatError> read_entry(const ZipReader& archive, const std::string& name,
                                                                 std::uint64_t limit) {
  if (auto index = archive.locate(name)) {
    auto info = archive.entry(*index);
    if (info && info->symlink)
      return std::unexpected(FormatError::package("portable material: " + name + " is a symbolic link"));
  }
  return read_archive_entry_limited(archive, name, limit);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FormatError> write_portable_material(
    const Manifest& manifest, std::span<const MaterialMapFile> maps, std::span<const std::uint8_t> source) {
  try {
    // The caller's manifest stays unchanged; the copy's source must equal the name of the last
    // entry added below, since the reader finds the source through it.
    Manifest copy = manifest;
    copy.source = "source.sbs";
    auto text = write_manifest_text(copy);
    if (!text) return std::unexpected(FormatError::io(std::move(text.error())));

    // Entries are recorded without 64-bit size extensions.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    // The largest 32-bit value is itself refused, because ZIP uses 4294967295 in a size field to
    // say that the real size is in a 64-bit extension.
    auto too_large = [](std::size_t n) { return n >= kLargest; };
    if (too_large(text->size()) || too_large(source.size()))
      return std::unexpected(FormatError::io("Large file option has not been set"));

    auto writer = ZipWriter::create();
    if (!writer) return std::unexpected(FormatError::io(std::move(writer.error())));
    const auto* manifest_bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    if (auto r = writer->add_file("material.json", {manifest_bytes, text->size()}, true); !r)
      return std::unexpected(FormatError::io(std::move(r.error())));

    // Starting with the manifest's name makes a map called "material.json" a duplicate. The views
    // point into `maps`, which outlives the set.
    std::set<std::string_view> names{"material.json"};
    for (const MaterialMapFile& map : maps) {
      if (!names.insert(map.name).second)
        return std::unexpected(FormatError::io("invalid Zip archive: Duplicate filename: " + map.name));
      if (too_large(map.data.size())) return std::unexpected(FormatError::io("Large file option has not been set"));
      if (auto r = writer->add_file(map.name, map.data, false); !r)
        return std::unexpected(FormatError::io(std::move(r.error())));
    }
    // The source is written last, so a map that took its name is caught here, before a second
    // entry of that name is added.
    if (names.contains("source.sbs"))
      return std::unexpected(FormatError::io("invalid Zip archive: Duplicate filename: source.sbs"));
    if (auto r = writer->add_file("source.sbs", source, false); !r)
      return std::unexpected(FormatError::io(std::move(r.error())));

    // Finishing consumes the writer, so nothing can be added afterwards.
    auto bytes = std::move(*writer).finish();
    if (!bytes) return std::unexpected(FormatError::io(std::move(bytes.error())));
    return std::move(*bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError::io("out of memory"));
  }
}

// True promises little: neither the manifest's text nor the source is examined, so reading may
// still fail. Every exception is caught because one leaving a noexcept function would end the
// program.
bool is_portable_material_archive(std::span<const std::uint8_t> bytes) noexcept {
  try {
    auto archive = ZipReader::open(bytes);
    if (!archive) return false;
    auto index = archive->locate("material.json");
    if (!index) return false;
    return archive->open_entry(*index).has_value();
  } catch (...) {
    return false;
  }
}

std::expected<PortableMaterial, FormatError> read_portable_material(std::span<const std::uint8_t> bytes) {
  try {
    auto archive = ZipReader::open(bytes);
    if (!archive) return std::unexpected(FormatError::package("portable material: " + archive.error()));
    if (archive->entry_count() > kMaxEntries)
      return std::unexpected(FormatError::package("portable material: the archive has more than " +
                                                  std::to_string(kMaxEntries) + " entries"));

    PortableMaterial out;
    {
      // The inner scope frees the manifest's text, up to 64 MiB, before the source of up to 256
      // MiB is read.
      auto text = read_entry(*archive, "material.json", kManifestEntryLimit);
      if (!text) return std::unexpected(std::move(text.error()));
      auto manifest = read_manifest(
          std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
      if (!manifest) return std::unexpected(FormatError::package("portable material: " + manifest.error()));
      out.manifest = std::move(*manifest);
    }
    const Manifest& m = out.manifest;
    // The version must match exactly, so with the current version 2 both 1 and 3 are refused.
    if (m.format != kMaterialFormat || m.version != kMaterialVersion)
      return std::unexpected(FormatError::package("portable material: unsupported " + m.format + " version " +
                                                  std::to_string(m.version)));

    // The name comes from the manifest and need not be "source.sbs"; it is only looked up among
    // the archive's entries, never on disk.
    auto source = read_entry(*archive, m.source, kSourceEntryLimit);
    if (!source) return std::unexpected(std::move(source.error()));
    out.source = std::move(*source);
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError::io("out of memory"));
  }
}

}  // namespace olv
