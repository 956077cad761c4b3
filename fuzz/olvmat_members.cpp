// Portable materials, structure-aware: the members of a valid ZIP archive
// (fuzz/members.hpp) are what is mutated, so the manifest, the maps and the
// source behind the ZIP layer are reached. What is read is written again
// and reads back the same.
#include <span>

#include "formats/material/manifest.hpp"
#include "formats/material/portable_material.hpp"
#include "fuzz/harness.hpp"
#include "fuzz/members.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const auto zip = fuzz::zip_members(fuzz::read_members(fuzz::bytes_of(data, size)));
  if (!zip) return 0;
  static_cast<void>(is_portable_material_archive(*zip));
  auto read = read_portable_material(*zip);
  if (!read) return 0;
  auto archive = write_portable_material(read->manifest, std::span<const MaterialMapFile>(), read->source);
  if (!archive) return 0;
  auto again = read_portable_material(*archive);
  fuzz::check(again.has_value(), "a written material does not read back", again ? "" : again.error().message);
  fuzz::check(again->manifest == read->manifest, "the manifest reads back as another");
  fuzz::check(again->source == read->source, "the source reads back as another");
  return 0;
}
