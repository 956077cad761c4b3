#pragma once
// Portable material archives: a ZIP file holding "material.json" (deflated),
// the map images "maps/{usage}.png" and the source package "source.sbs"
// (both stored), assembled and read in memory.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/material/manifest.hpp"

namespace olv {

// One encoded map image and the archive entry it goes to.
struct MaterialMapFile {
  std::string name;
  std::vector<std::uint8_t> data;
};

// The archive's bytes: the manifest (with "source.sbs" as its source), the
// map files in the order given, then the source. Every failure is of the I/O
// kind; nothing is returned then.
std::expected<std::vector<std::uint8_t>, FormatError> write_portable_material(
    const Manifest& manifest, std::span<const MaterialMapFile> maps, std::span<const std::uint8_t> source);

// Whether the bytes are a ZIP archive with an openable entry named exactly
// "material.json". Nothing is inflated.
bool is_portable_material_archive(std::span<const std::uint8_t> bytes) noexcept;

inline constexpr std::uint64_t kManifestEntryLimit = 67108864;   // 64 MiB
inline constexpr std::uint64_t kSourceEntryLimit = 268435456;    // 256 MiB

struct PortableMaterial {
  Manifest manifest;
  std::vector<std::uint8_t> source;
};

// The manifest, checked for format and version, and the bytes of the entry
// its source names. Failures begin "portable material: ", or are I/O
// failures for damaged entry data.
std::expected<PortableMaterial, FormatError> read_portable_material(std::span<const std::uint8_t> bytes);

}  // namespace olv
