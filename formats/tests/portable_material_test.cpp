// Portable material archives: what the writer puts where, and a reader that
// checks every step and names the first fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "formats/archive/zip.hpp"
#include "formats/material/portable_material.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace portable_material_test {

using test::bytes_of;
using test::raw_zip;
using test::RawEntry;

// One manifest with something in each part: maps, a parameter, an input, a preset. The source name
// is one that the writer must replace, and the float3 mixes a negative zero with a large number to
// test the number formatting.
Manifest manifest() {
  Manifest m;
  m.format = "vrell-material";
  m.version = 2;
  m.name = "rust";
  m.graph = "rust";
  m.size = {4, 4};
  m.maps = {{"baseColor", "maps/baseColor.png", "srgb"}, {"normal", "maps/normal.png", "linear"}};
  Parameter p;
  p.id = "amount";
  p.label = "Amount";
  p.default_value = Value::of_float(0.5f);
  p.value = Value::of_float3({0.1f, -0.0f, 1e13f});
  m.parameters = {p};
  m.inputs = {{"mask", "gray"}};
  m.presets = {{"heavy", {{"amount", Value::of_float(1.0f)}}}};
  m.source = "ignored.sbs";
  return m;
}

// The maps are listed in the opposite order to the manifest, so a test can tell that the archive
// follows this list. Their bytes are not PNG data; the writer takes them as they are.
const std::vector<MaterialMapFile> kMaps = {{"maps/normal.png", {1, 2, 3}}, {"maps/baseColor.png", {9, 8, 7, 6}}};
const std::vector<std::uint8_t> kSource = bytes_of("<?xml version=\"1.0\"?><package/>");

struct Listed {
  std::string name;
  std::uint16_t method;
  std::vector<std::uint8_t> data;
};

// Unpacks the entries in archive order. An archive that cannot be opened is recorded and gives an
// empty list, and the callers' ASSERT on the size then stops before indexing it.
std::vector<Listed> list(const std::vector<std::uint8_t>& archive) {
  auto zip = ZipReader::open(archive);
  EXPECT_TRUE(zip);
  std::vector<Listed> out;
  for (std::uint64_t i = 0; zip && i < zip->entry_count(); ++i) {
    auto info = zip->entry(i);
    auto reader = zip->open_entry(i);
    std::vector<std::uint8_t> data(info->size);
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it repeats until the recorded size is
    // reached. On an error or an early end the rest of `data` stays zero, which the comparison of
    // contents shows.
    while (got < data.size()) {
      auto n = reader->read(std::span(data).subspan(got));
      if (!n || *n == 0) break;
      got += *n;
    }
    out.push_back({info->name, info->method, data});
  }
  return out;
}

std::string text_of(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(PortableMaterialWriting, EntriesInOrderWithTheirCompression) {
  const Manifest m = manifest();
  auto archive = write_portable_material(m, kMaps, kSource);
  ASSERT_TRUE(archive) << archive.error().message;
  EXPECT_EQ(m.source, "ignored.sbs");  // the caller's manifest is left alone
  const auto entries = list(*archive);
  // The manifest, two maps and the source.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "material.json");
  EXPECT_EQ(entries[0].method, 8);
  // The manifest in the archive names the entry the writer used for the source, not the caller's
  // ignored.sbs, so the expected text is made from a changed copy.
  Manifest expected = m;
  expected.source = "source.sbs";
  EXPECT_EQ(text_of(entries[0].data), *write_manifest_text(expected));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[1 + i].name, kMaps[i].name);
    // Maps are stored without compression; only the manifest is deflated.
    EXPECT_EQ(entries[1 + i].method, 0);
    EXPECT_EQ(entries[1 + i].data, kMaps[i].data);
  }
  EXPECT_EQ(entries[3].name, "source.sbs");
  EXPECT_EQ(entries[3].method, 0);
  EXPECT_EQ(entries[3].data, kSource);
}

TEST(PortableMaterialWriting, WithoutMapsAndWithAnEmptySource) {
  Manifest m = manifest();
  m.maps.clear();
  m.size = {0, 0};
  auto archive = write_portable_material(m, {}, {});
  ASSERT_TRUE(archive);
  const auto entries = list(*archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "material.json");
  // An empty list is still written out as a key with [].
  EXPECT_NE(text_of(entries[0].data).find("\"maps\": [],"), std::string::npos);
  EXPECT_EQ(entries[1].name, "source.sbs");
  // An empty source still gets its entry, because a reader treats a missing one as an error.
  EXPECT_TRUE(entries[1].data.empty());
}

TEST(PortableMaterialWriting, CommonToolsReadTheArchive) {
  // The shell returns 0 only when both tools are found. Otherwise the test is reported as skipped,
  // not passed.
  if (std::system("command -v unzip >/dev/null 2>&1 && command -v zipinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unzip and zipinfo are not installed";
  auto archive = write_portable_material(manifest(), kMaps, kSource);
  ASSERT_TRUE(archive);
  test::ScratchDir dir;
  const std::string file = (dir / "m.olvmat").string();
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // unzip reads it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(archive->data()),
                                              static_cast<std::streamsize>(archive->size()));
  EXPECT_EQ(std::system(("unzip -tq '" + file + "' >/dev/null").c_str()), 0);
  const std::string listing = (dir / "list.txt").string();
  ASSERT_EQ(std::system(("TZ=UTC zipinfo -l -T '" + file + "' > '" + listing + "'").c_str()), 0);
  std::ifstream in(listing);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    // Rows for entries begin with the permissions, a - for a regular file; the heading and the
    // totals do not and are passed over.
    if (!line.starts_with("-")) continue;
    ++rows;
    EXPECT_TRUE(line.starts_with("-rw-r--r--")) << line;
    EXPECT_NE(line.find("19800101.000000"), std::string::npos) << line;
    const bool manifest_entry = line.ends_with("material.json");
    // zipinfo writes defN for normal deflate and stor for stored entries.
    EXPECT_NE(line.find(manifest_entry ? " defN " : " stor "), std::string::npos) << line;
  }
  // Without this count a listing with no matching rows would pass, as the loop would have checked
  // nothing.
  EXPECT_EQ(rows, 4);
}

TEST(PortableMaterialWriting, RefusesWhatCouldNotBeReadBack) {
  const std::vector<MaterialMapFile> twice = {{"maps/baseColor.png", {1}}, {"maps/baseColor.png", {2}}};
  auto dup = write_portable_material(manifest(), twice, kSource);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), FormatError::io("invalid Zip archive: Duplicate filename: maps/baseColor.png"));
  // The writer adds these two names itself, so a map that uses either of them is a duplicate even
  // when the list of maps has no repeats.
  for (const char* taken : {"material.json", "source.sbs"}) {
    auto r = write_portable_material(manifest(), std::vector<MaterialMapFile>{{taken, {1}}}, kSource);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, std::string("invalid Zip archive: Duplicate filename: ") + taken);
  }
  Manifest m = manifest();
  // JSON has no way to write NaN. The writer must return an error that names the parameter instead
  // of producing a manifest that cannot be parsed.
  m.parameters[0].value = Value::of_float(std::nanf(""));
  auto nan = write_portable_material(m, kMaps, kSource);
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error(), FormatError::io("parameter `amount` holds a number that is not finite"));
}

// Puts the given text into material.json unchecked, ahead of the other entries. This allows
// manifests that the writer would not produce, such as text that is not JSON.
std::vector<std::uint8_t> archive_with(std::string_view manifest_text, std::vector<RawEntry> more = {}) {
  more.insert(more.begin(), RawEntry("material.json", bytes_of(manifest_text), true));
  return raw_zip(more);
}

// The manifest writer does not object to a foreign format or version, so the tests can use it to
// make manifests that the reader has to refuse.
std::string manifest_text(std::string_view format, std::uint32_t version, std::string_view source) {
  Manifest m = manifest();
  m.format = format;
  m.version = version;
  m.source = source;
  return *write_manifest_text(m);
}

TEST(PortableMaterialReading, RecognisesOnlyAnExactManifestEntry) {
  EXPECT_TRUE(is_portable_material_archive(*write_portable_material(manifest(), kMaps, kSource)));
  // Recognition goes by the entry's name alone. The content is not parsed, so a broken manifest is
  // still taken for a material and gets its proper error from read_portable_material.
  EXPECT_TRUE(is_portable_material_archive(archive_with("not json")));
  EXPECT_FALSE(is_portable_material_archive(raw_zip({RawEntry("root.sbs", kSource)})));
  // Case and folder both count: neither Material.json nor x/material.json is the manifest.
  EXPECT_FALSE(is_portable_material_archive(raw_zip({RawEntry("Material.json", bytes_of("{}"))})));
  EXPECT_FALSE(is_portable_material_archive(raw_zip({RawEntry("x/material.json", bytes_of("{}"))})));
  // Bytes that are not a Zip, and no bytes at all, give false and not an error.
  EXPECT_FALSE(is_portable_material_archive(kSource));
  EXPECT_FALSE(is_portable_material_archive({}));
}

TEST(PortableMaterialReading, WrittenArchiveReadsBack) {
  auto archive = write_portable_material(manifest(), kMaps, kSource);
  ASSERT_TRUE(archive);
  auto r = read_portable_material(*archive);
  ASSERT_TRUE(r) << r.error().message;
  Manifest expected = manifest();
  // The source name is the one field that writing changes, so the rest must compare equal to the
  // original.
  expected.source = "source.sbs";
  EXPECT_EQ(r->manifest, expected);
  EXPECT_EQ(r->source, kSource);
  // Map entries are never looked at.
  auto without_maps = read_portable_material(archive_with(manifest_text("vrell-material", 2, "source.sbs"),
                                                           {RawEntry("source.sbs", kSource)}));
  // The manifest lists two maps that this archive lacks, and reading succeeds all the same.
  ASSERT_TRUE(without_maps);
  // Another source entry is read from where the manifest says.
  auto other = read_portable_material(
      archive_with(manifest_text("vrell-material", 2, "doc/main.sbs"), {RawEntry("doc/main.sbs", bytes_of("x"))}));
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_EQ(other->source, bytes_of("x"));
}

TEST(PortableMaterialReading, NamesTheFirstFault) {
  const RawEntry source("source.sbs", kSource);
  struct Case {
    std::vector<std::uint8_t> archive;
    FormatError error;
  };
  // The second row has both a foreign format and a missing source; the format is reported, so it
  // is checked before the source is looked for. Mode 0120777 marks an entry as a symbolic link. In
  // the last row the 1 is the twelfth character of {"format": 1}, hence column 12.
  const Case cases[] = {
      {archive_with(manifest_text("vrell-material", 1, "source.sbs"), {source}),
       FormatError::package("portable material: unsupported vrell-material version 1")},
      {archive_with(manifest_text("Vrell-material", 2, "missing.sbs")),
       FormatError::package("portable material: unsupported Vrell-material version 2")},
      {archive_with(manifest_text("vrell-material", 2, "source.sbs")),
       FormatError::package("portable material: source.sbs is missing")},
      {archive_with(manifest_text("vrell-material", 2, "other.sbs"), {source}),
       FormatError::package("portable material: other.sbs is missing")},
      {archive_with(manifest_text("vrell-material", 2, "source.sbs"), {RawEntry("source.sbs", kSource).mode(0120777)}),
       FormatError::package("portable material: source.sbs is a symbolic link")},
      {raw_zip({source}), FormatError::package("portable material: material.json is missing")},
      {archive_with("{\"format\": 1}"),
       FormatError::package("portable material: invalid type: integer `1`, expected a string at line 1 column 12")},
  };
  for (const Case& c : cases) {
    auto r = read_portable_material(c.archive);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  auto not_json = read_portable_material(archive_with("not json", {source}));
  ASSERT_FALSE(not_json);
  // Only the beginning of the parser's message and the presence of a position are fixed here; the
  // exact wording in between is left open.
  EXPECT_TRUE(not_json.error().message.starts_with("portable material: expected")) << not_json.error().message;
  EXPECT_NE(not_json.error().message.find(" at line 1 column "), std::string::npos);
  auto not_zip = read_portable_material(kSource);
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(not_zip.error().message.starts_with("portable material: ")) << not_zip.error().message;
}

TEST(PortableMaterialReading, StopsInflatingPastTheManifestLimit) {
  // Recorded as 100 bytes, inflating to 65 MiB.
  const auto archive = raw_zip({RawEntry("material.json", {}, true).raw(test::deflated_zeros(65)).recorded(100)});
  auto r = read_portable_material(archive);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "portable material: material.json exceeds 67108864 bytes");
}

TEST(PortableMaterialReading, DamagedArchivesNeverCrash) {
  const auto good = *write_portable_material(manifest(), kMaps, kSource);
  // `cut` stays below the full size, so each part lacks at least the last byte. A Zip's directory
  // is found from the record at its end, so each part must be refused.
  for (std::size_t cut = 0; cut < good.size(); cut += 5) {
    std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    (void)is_portable_material_archive(part);
    EXPECT_FALSE(read_portable_material(part));
  }
  for (std::size_t i = 0; i < good.size(); i += 3) {
    std::vector<std::uint8_t> bad = good;
    // Exclusive or with a nonzero value changes the byte whatever it was.
    bad[i] ^= 0xa5;
    auto r = read_portable_material(bad);
    // Both results are allowed: a changed byte inside a map is not noticed, because maps are not
    // read. A refusal must still say why.
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

}  // namespace portable_material_test
}  // namespace olv
