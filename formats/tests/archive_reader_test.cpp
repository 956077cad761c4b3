// Reading package archives: entry checks, caps on what an archive from
// outside may make us inflate, references between archived packages, and
// reading one entry within a limit.
#include <gtest/gtest.h>


#include "formats/archive/archive_reader.hpp"
#include "formats/archive/entry_reading.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/sbs/package_writer.hpp"
#include "formats/tests/package_fakes.hpp"
#include "formats/tests/zip_fixture.hpp"

namespace olv {
namespace archive_reader_test {

using test::bytes_of;
using test::raw_zip;
using test::RawEntry;

// Bytes come from the real SBS writer, so a test that passes no text reader still gives
// read_package_archive a root package it can parse.
std::vector<std::uint8_t> sbs_bytes(const PackageDocument& doc) { return bytes_of(*write_sbs_package(doc)); }

// Gives the message of a read that must fail. If the read succeeds, the expectation inside fails
// and the result is an empty string, so the caller's comparison fails too and error() is not
// called on a success.
std::string read_error(const std::vector<std::uint8_t>& archive, const ArchiveLimits& limits = {},
                       const PackageTextReader& reader = {}) {
  auto r = read_package_archive(archive, "/in/a.olvx", limits, reader);
  // This has to be EXPECT: an ASSERT returns without a value, which a function returning a string
  // cannot do.
  EXPECT_FALSE(r);
  return r ? std::string() : r.error().message;
}

TEST(ArchiveReference, ResolvesFromTheFolderOfTheBase) {
  struct Case {
    const char* base;
    const char* reference;
    const char* result;  // or the message
  };
  // The base counts only through its folder. From resources/packages/D, three `..` steps reach the
  // root, so the second case gives resources/x.png, and a fourth step escapes. An empty base means
  // the root itself. Backslashes act as slashes, and empty or `.` segments drop out, while a
  // leading slash, a drive prefix, a URL or an embedded NUL is refused.
  const Case cases[] = {
      {"resources/packages/D/1.sbs", "2.sbs", "resources/packages/D/2.sbs"},
      {"resources/packages/D/1.sbs", "../../../resources/x.png", "resources/x.png"},
      {"resources/packages/D/1.sbs", "../../../../x.png", "Archive reference escapes its root"},
      {"", ".\\resources\\a.png", "resources/a.png"},
      {"", "a//b/./c.png", "a/b/c.png"},
      {"", "", ""},
      {"", "/etc/passwd", "Invalid archive resource path"},
      {"", "C:/x", "Invalid archive resource path"},
      {"", "olvx:///a.olvx!/x.sbs", "Invalid archive resource path"},
      {"", std::string_view("a\0b", 3).data(), "Invalid archive resource path"},
  };
  for (const Case& c : cases) {
    // The table holds C strings, so the reference with a NUL inside arrives here cut down to "a".
    // It is swapped for the full three bytes; without that the last case would test a plain valid
    // name.
    const std::string_view reference =
        std::string_view(c.reference) == "a" ? std::string_view("a\0b", 3) : std::string_view(c.reference);
    const auto r = resolve_archive_reference(c.base, reference);
    // A path and an error message go through the same comparison, so a case expecting a path also
    // fails when the resolver returns an error, and the other way round.
    EXPECT_EQ(r ? *r : r.error().message, c.result) << c.base << " + " << c.reference;
  }
}

// Entry names are held to a stricter rule than references. `a//b.png` would resolve as a
// reference, but as an entry name it is refused because it is not already in its resolved
// spelling.
TEST(PackageArchiveReading, ChecksEveryEntryName) {
  const auto sbs = sbs_bytes(PackageDocument("p"));
  const auto file = [&](std::string name) { return RawEntry(std::move(name), bytes_of("x")); };
  const auto root = [&] { return RawEntry("p.sbs", sbs, true); };
  struct Case {
    std::vector<RawEntry> entries;
    std::string message;
  };
  const std::string dup = "Invalid or duplicate archive entry ";
  // Every case but one starts from a valid root package, so the added entry alone causes the
  // refusal. Names collide without regard to case (img.png and IMG.png), and a directory `x/`
  // takes the name `x` from a file. Mode 0120777 marks a symbolic link. An SBS in a folder does
  // not count as the root one, and two at the root are one too many.
  const Case cases[] = {
      {{root(), file("img.png"), file("IMG.png")}, dup + "`IMG.png`"},
      {{root(), file("../evil.png")}, "Archive reference escapes its root"},
      {{root(), file("/etc/x")}, "Invalid archive resource path"},
      {{root(), file("C:/x")}, "Invalid archive resource path"},
      {{root(), file("a//b.png")}, dup + "`a//b.png`"},
      {{root(), file("a/./b.png")}, dup + "`a/./b.png`"},
      {{root(), file("a\\b.png")}, dup + "`a\\b.png`"},
      {{root(), file("/")}, dup + "`/`"},
      {{root(), file("x/"), file("x")}, dup + "`x`"},
      {{root(), RawEntry("link.png", bytes_of("p.sbs")).mode(0120777)}, dup + "`link.png`"},
      {{root(), RawEntry("p2.sbs", sbs)}, "A Olvenic archive must contain exactly one SBS file at its root"},
      {{RawEntry("in/p.sbs", sbs)}, "A Olvenic archive must contain exactly one SBS file at its root"},
      {{root(), RawEntry("bad.png", bytes_of("abc")).with_crc(1)}, "Invalid checksum"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(raw_zip(c.entries)), c.message) << c.message;

  // Only the prefix is compared; the rest of the message is the Zip layer's own wording.
  EXPECT_TRUE(read_error({1, 2, 3, 4}).starts_with("invalid Zip archive: ")) << read_error({1, 2, 3, 4});
  // A directory entry is checked and skipped; the root SBS may be in any case.
  auto ok = read_package_archive(raw_zip({RawEntry("resources/"), RawEntry("Package.SBS", sbs)}), "/in/a.olvx");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->document.name, "p");
  EXPECT_EQ(ok->document.dependencies.begin()->first, "olvx:///in/a.olvx!/Package.SBS");
}

TEST(PackageArchiveReading, CapsEntriesAndSizesBeforeAndWhileInflating) {
  const auto sbs = sbs_bytes(PackageDocument("p"));
  const std::vector<std::uint8_t> kb(1000, 'k');
  const auto entry = [&](std::string name) { return RawEntry(std::move(name), kb, true); };
  // The three caps are chosen so that one 1000-byte entry fits, two fit together, and three exceed
  // only the total.
  const ArchiveLimits small{.entries = 3, .entry_bytes = 1500, .total_bytes = 2500};
  // Four entries break the count and also the total. The count is the one reported, so it is
  // checked first.
  EXPECT_EQ(read_error(raw_zip({RawEntry("p.sbs", sbs), entry("a"), entry("b"), entry("c")}), small),
            "The archive has more than 3 entries");
  // Three entries are allowed and each is under 1500 bytes, but 3000 in total is over 2500. No
  // entry is an SBS file either, so the size check comes before the search for the root package.
  EXPECT_EQ(read_error(raw_zip({entry("a"), entry("b"), entry("c")}), small),
            "The archive's entries exceed 2500 bytes in total");
  // Recorded sizes that lie are caught by the bytes actually inflated.
  RawEntry liar = entry("a");
  // The entry records 10 bytes and holds 2000, so it passes the check on recorded sizes and fails
  // only once the output goes past 1500.
  liar.data.resize(2000);
  liar.recorded_size = 10;
  EXPECT_EQ(read_error(raw_zip({liar}), small), "Archive entry `a` exceeds 1500 bytes");
  RawEntry liar2 = entry("c");
  // The recorded sizes add up to 1000 + 1000 + 10 = 2010, within the total, and 1400 real bytes
  // are within the cap for one entry. Only a running sum of inflated bytes finds 3400 over 2500.
  liar2.recorded_size = 10;
  liar2.data.resize(1400);
  EXPECT_EQ(read_error(raw_zip({entry("a"), entry("b"), liar2}), small),
            "The archive's entries exceed 2500 bytes in total");
}

TEST(PackageArchiveReading, RefusesAZipBombWithoutInflatingIt) {
  // 1 GB of zeros, deflated to about a megabyte.
  static const std::vector<std::uint8_t> bomb = test::deflated_zeros(1024);
  // Guards the fixture: the compressed data must stay under 2 MiB, or the test would no longer
  // show a small archive that expands enormously.
  ASSERT_LT(bomb.size(), 2u << 20);
  const auto sbs = sbs_bytes(PackageDocument("p"));
  // The recorded 1 GiB is over the default cap of 268435456 bytes. The checksum of 0 plays no
  // part, because both entries are refused for their size first.
  RawEntry honest = RawEntry("zeros.bin").with_crc(0).raw(bomb).recorded(std::uint64_t{1} << 30);
  // The copy shares name and compressed data with the honest entry and differs only in the
  // recorded size, so the two expectations tell the two checks apart.
  RawEntry lying = honest;
  lying.recorded_size = 1000;
  // The recorded size is refused before anything is inflated.
  EXPECT_EQ(read_error(raw_zip({RawEntry("p.sbs", sbs), honest})), "Archive entry `zeros.bin` exceeds 268435456 bytes");
  // A size that lies is caught by the bytes inflated, as soon as they pass the cap: with a 1 MiB cap the
  // reader stops after about a megabyte of the gigabyte (a reader that inflated it all would take seconds
  // and a gigabyte of memory here).
  const ArchiveLimits one_mib{.entry_bytes = 1u << 20};
  EXPECT_EQ(read_error(raw_zip({RawEntry("p.sbs", sbs), lying}), one_mib), "Archive entry `zeros.bin` exceeds 1048576 bytes");
}

TEST(PackageArchiveReading, ReadsArchivedDependenciesOnceEachUnderArchiveUrls) {
  // Saved with the set builder, so the layout is what saving produces.
  PackageDocument root = test::package_referring("root", {"lib/a.sbs", "sbs://functions.sbs"});
  // b refers to lib/a.sbs and a refers to b.sbs, so the two form a cycle. A reader that followed
  // references without remembering what it had read would not finish.
  PackageDocument b = test::package_referring("b", {"lib/a.sbs", "missing://dependency/7"});
  b.resources.push_back(test::make_resource("Grain", "grain.png", bytes_of("grain")));
  root.dependencies.emplace("lib/a.sbs", test::shared(test::package_referring("a", {"b.sbs"})));
  root.dependencies.emplace("b.sbs", test::shared(std::move(b)));
  const auto files = collect_package_files(root, "x.olvx", true, test::fake_text);
  ASSERT_TRUE(files) << files.error().message;
  const auto archive = write_package_archive(*files);
  ASSERT_TRUE(archive);

  std::vector<std::string> labels;
  // Wraps the fake reader to note each label in call order. A package read twice would show up as
  // a second label.
  const PackageTextReader reader = [&](std::span<const std::uint8_t> bytes, std::string_view label,
                                       const SbsResourceLoader& loader) {
    labels.emplace_back(label);
    return test::fake_read(bytes, label, loader);
  };
  auto read = read_package_archive(*archive, "/in/x.olvx", {}, reader);
  ASSERT_TRUE(read) << read.error().message;
  // The folder name is not fixed in the test, so it is cut from the second entry in the map, the
  // first one after package.sbs. The cut relies on the folder path being exactly 35 characters
  // long.
  const std::string folder = std::next(files->entries.begin())->first.substr(0, 35);
  const std::string base = "olvx:///in/x.olvx!/";
  // The order follows the references: the root first, then a (2.sbs), which the root names, then b
  // (1.sbs), which a names. The warnings below confirm which number belongs to which package.
  EXPECT_EQ(labels, (std::vector<std::string>{"package.sbs", folder + "/2.sbs", folder + "/1.sbs"}));
  EXPECT_EQ(read->warnings, (std::vector<std::string>{"read root", "read a", "read b"}));
  EXPECT_EQ(test::references_of(read->document),
            (std::vector<std::string>{base + folder + "/2.sbs", "sbs://functions.sbs"}));
  std::vector<std::string> keys;
  for (const auto& [key, doc] : read->document.dependencies) keys.push_back(key);
  // The root's map is flat and holds all three packages, itself included. Its keys have the same
  // form as the rewritten references, so a reference can be looked up as it stands.
  EXPECT_EQ(keys, (std::vector<std::string>{base + "package.sbs", base + folder + "/1.sbs", base + folder + "/2.sbs"}));
  const PackageDocument& read_b = *read->document.dependencies.at(base + folder + "/1.sbs");
  EXPECT_EQ(test::references_of(read_b),
            (std::vector<std::string>{base + folder + "/2.sbs", "missing://dependency/7"}));
  ASSERT_EQ(read_b.resources.size(), 1u);
  EXPECT_EQ(*read_b.resources[0].data.bytes, bytes_of("grain"));
}

TEST(PackageArchiveReading, ReferencesMustStayInsideTheArchive) {
  // Builds an archive in the plain text form that fake_read understands, with p.sbs at the root
  // holding the one reference under test.
  const auto archive_referring = [](std::string reference) {
    return raw_zip({RawEntry("p.sbs", bytes_of("pkg p\nref " + reference + "\n")),
                    RawEntry("lib/there.sbs", bytes_of("pkg t\n"))});
  };
  // The first reference is well formed but has no entry. The others fail while being resolved: an
  // absolute path, a URL into another archive, and a step up from p.sbs, which already lies at the
  // root.
  const std::pair<std::string, std::string> cases[] = {
      {"lib/gone.sbs", "Missing archived dependency `lib/gone.sbs`"},
      {"/abs/x.sbs", "Invalid archive resource path"},
      {"olvx:///in/other.olvx!/x.sbs", "Invalid archive resource path"},
      {"../x.sbs", "Archive reference escapes its root"},
  };
  for (const auto& [reference, message] : cases)
    EXPECT_EQ(read_error(archive_referring(reference), {}, test::fake_read), message) << reference;
  // The backslash form finds lib/there.sbs, which shows that the failures above come from the
  // references and not from the archive.
  EXPECT_TRUE(read_package_archive(archive_referring("lib\\there.sbs"), "a", {}, test::fake_read));
}

TEST(PackageArchiveReading, ResourcesRoundTripThroughTheSbsForm) {
  PackageDocument doc("textures");
  // A name with a space and `#`, and an extension in capitals, check that the resource name does
  // not have to match a tidy file name to survive.
  doc.resources.push_back(test::make_resource("Brick Wall #2", "photo.PNG", std::vector<std::uint8_t>(3000, 9)));
  doc.resources.push_back(test::make_resource("Logo", "logo.svg", bytes_of("<svg/>")));
  const auto archive = write_package_archive(*collect_package_files(doc, "t.olvx", true));
  ASSERT_TRUE(archive);
  auto read = read_package_archive(*archive, "t.olvx");
  ASSERT_TRUE(read) << read.error().message;
  // Must stop the test on a mismatch, since the loop indexes both lists up to 2.
  ASSERT_EQ(read->document.resources.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->document.resources[i].name, doc.resources[i].name);
    EXPECT_EQ(read->document.resources[i].data, doc.resources[i].data);
  }
}

// A save writes the archive from the packages read, so an entry none of them
// uses is reported: the package then keeps no path to be saved over unasked.
TEST(PackageArchiveReading, EntriesNoPackageUsesAreReported) {
  // The base archive has no unused entry. d.sbs lies in lib/, so its `../tex/bark.png` resolves to
  // tex/bark.png, and the directory entry `tex/` is never reported.
  const auto warnings_of = [](std::vector<RawEntry> extra) {
    std::vector<RawEntry> entries{RawEntry("p.sbs", bytes_of("pkg p\nref lib/d.sbs\nres Grain tex/grain.png\n")),
                                  RawEntry("lib/d.sbs", bytes_of("pkg d\nres Bark ../tex/bark.png\n")),
                                  RawEntry("tex/grain.png", bytes_of("grain")),
                                  RawEntry("tex/bark.png", bytes_of("bark")), RawEntry("tex/", {})};
    for (RawEntry& e : extra) entries.push_back(std::move(e));
    auto read = read_package_archive(raw_zip(entries), "/in/a.olvx", {}, test::fake_read);
    EXPECT_TRUE(read) << read.error().message;
    return read ? read->warnings : std::vector<std::string>();
  };
  EXPECT_EQ(warnings_of({}), (std::vector<std::string>{"read p", "read d"}));
  // Reports about unused entries follow the warnings of the readers. `old.sbs.bak` does not end in
  // .sbs, so it is an unused entry and not a second root package.
  EXPECT_EQ(warnings_of({RawEntry("notes/readme.txt", bytes_of("mine")), RawEntry("old.sbs.bak", bytes_of("x"))}),
            (std::vector<std::string>{
                "read p", "read d",
                "archive entry `notes/readme.txt` is not part of the package and would be lost on saving",
                "archive entry `old.sbs.bak` is not part of the package and would be lost on saving"}));
  std::vector<RawEntry> many;
  for (int i = 0; i < 20; ++i) many.push_back(RawEntry("x/" + std::to_string(100 + i), bytes_of("x")));
  const std::vector<std::string> listed = warnings_of(std::move(many));
  // Two reader warnings, 16 entries listed by name and one closing line. Of the 20 extra entries,
  // 20 - 16 = 4 are left for that line to count.
  ASSERT_EQ(listed.size(), 2u + 16u + 1u);
  EXPECT_EQ(listed.back(), "\u2026and 4 more archive entries that would be lost on saving");
}

TEST(ArchiveEntryReading, ReadsWithinTheLimit) {
  const std::vector<std::uint8_t> hundred(100, 'h');
  // Holds 5000 bytes but records 50, so under a limit of 100 it can be refused only while it is
  // being inflated.
  RawEntry liar = RawEntry("liar.json", std::vector<std::uint8_t>(5000, 'l'), true).recorded(50);
  const auto archive = raw_zip({RawEntry("material.json", hundred, true), RawEntry("empty"),
                                RawEntry("damaged", bytes_of("abc")).with_crc(7), liar});
  auto zip = ZipReader::open(archive);
  ASSERT_TRUE(zip) << zip.error();
  // Turns each outcome into one string. The `I/O ` prefix appears only for errors of kind Io, so
  // the comparisons below check the kind as well as the message.
  const auto read = [&](std::string_view name, std::uint64_t limit) {
    auto r = read_archive_entry_limited(*zip, name, limit);
    return r ? std::string(r->begin(), r->end())
             : (r.error().kind == FormatError::Kind::Io ? "I/O " : "") + r.error().message;
  };
  EXPECT_EQ(read("material.json", 100), std::string(100, 'h'));
  // The limit is inclusive: 100 bytes pass at 100 and fail at 99, and an empty entry passes at 0.
  EXPECT_EQ(read("material.json", 99), "portable material: material.json exceeds 99 bytes");
  EXPECT_EQ(read("empty", 0), "");
  // Lookup here respects case, unlike the duplicate check on package archives, so `Material.json`
  // does not find `material.json`.
  EXPECT_EQ(read("Material.json", 1000), "portable material: Material.json is missing");
  EXPECT_EQ(read("damaged", 1000), "I/O Invalid checksum");
  EXPECT_EQ(read("liar.json", 100), "portable material: liar.json exceeds 100 bytes");

  // Refused on the recorded size before anything is inflated: the content
  // here is not even a deflate stream.
  RawEntry big = RawEntry("material.json").recorded(67108865).raw(bytes_of("junk"));
  auto zip2 = ZipReader::open(raw_zip({big}));
  ASSERT_TRUE(zip2);
  // The recorded 67108865 is one byte over the limit. An attempt to inflate the junk would give a
  // different error from the one expected.
  const auto r = read_archive_entry_limited(*zip2, "material.json", 67108864);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "portable material: material.json exceeds 67108864 bytes");
}

TEST(ArchiveEntryReading, FailureValues) {
  const std::error_code denied(13, std::system_category());
  // The same system error becomes a package error on one path and an I/O error on the other. The
  // text is identical, so only the kind tells callers which path failed.
  EXPECT_EQ(archive_io_failure(denied), FormatError::package("Permission denied (os error 13)"));
  EXPECT_EQ(portable_io_failure(denied), FormatError::io("Permission denied (os error 13)"));
  EXPECT_EQ(missing_sbs_package_failure(), FormatError::package("Missing SBS package"));
}

}  // namespace archive_reader_test
}  // namespace olv
