// Portable materials: the archive, its manifest and its source. What is
// read is written again (the manifest and source) and reads back the same.
#include <span>

#include "formats/material/manifest.hpp"
#include "formats/material/portable_material.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  static_cast<void>(is_portable_material_archive(fuzz::bytes_of(data, size)));
  // The manifest's own text reader, on the same bytes.
  static_cast<void>(read_manifest(fuzz::text_of(data, size)));
  auto read = read_portable_material(fuzz::bytes_of(data, size));
  if (!read) return 0;
  auto archive = write_portable_material(read->manifest, std::span<const MaterialMapFile>(), read->source);
  if (!archive) return 0;
  auto again = read_portable_material(*archive);
  fuzz::check(again.has_value(), "a written material does not read back", again ? "" : again.error().message);
  fuzz::check(again->manifest == read->manifest, "the manifest reads back as another");
  fuzz::check(again->source == read->source, "the source reads back as another");
  return 0;
}
