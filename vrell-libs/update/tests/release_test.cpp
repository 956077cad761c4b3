/*
 * Checks how GitHub's release list is turned into one Release record, together with the rules for
 * file names, tags, links, checksum lists, dates and channel names. Several tests loop over a
 * table of inputs and expected results and print the input on failure, so a new case is usually
 * one more row. The list tests pass JSON text to parse_release_list, mostly through best_of, which
 * keeps "the answer could not be read" apart from "the answer holds no eligible release". The
 * tests share just the constants for repository, release page and hash.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/update/channel.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/release.hpp"
#include "vrell-libs/update/rfc3339.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace vrell::update {
namespace release_test {

constexpr std::string_view kRepo = "orrisk/olvenic";
const std::string kPage = "https://github.com/orrisk/olvenic/releases";
// 64 lower-case hex digits, the length of a SHA-256. Tests derive variants from it: substr(1) is
// one digit short, and substr(6) leaves room for six digits written in upper case.
const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Unwraps the two layers of the result: the outer one says whether the answer was readable, the
// inner one whether a release was found. A failed parse is recorded as a test failure and then
// looks like "no release", so callers that need a record still assert on the returned optional.
// The stream after EXPECT_TRUE runs on failure alone, which is what makes reading r.error() there
// valid. Pre-releases are left out; a test that wants them calls parse_release_list itself.
std::optional<Release> best_of(const std::string& body) {
  auto r = parse_release_list(body, kRepo, false);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? *r : std::nullopt;
}

TEST(ReleaseNames, FileNameRule) {
  // Near misses of the reserved Windows device names: "console" merely starts with "con", and the
  // numbered names count from 1 to 9, so com0, LPT0 and lpt10 pass.
  for (const char* name : {"olvenic-1.5.0-linux-x86_64.tar.gz", "console.tar.gz", "com0", "lpt10.zip", "LPT0.txt",
                           "a+b_c-d", "x"})
    EXPECT_TRUE(is_safe_file_name(name)) << name;
  // A device name is refused in either letter case and whatever follows its first dot, so
  // "con.tar.gz" fails like "con". The remaining rows cover a dot at either end, separators, a
  // space, the empty name, a non-ASCII letter and one byte more than the limit of 200.
  const std::string bad[] = {"con.tar.gz", "Lpt5", "aux", "NUL.txt", "com9.x", ".hidden", "trailing.", "a/b",
                                 "a b", "a\\b", "", "caf\u00e9", std::string(201, 'a')};
  for (const std::string& name : bad)
    EXPECT_FALSE(is_safe_file_name(name)) << name;
  // The longest accepted name, paired with the 201 characters refused above.
  EXPECT_TRUE(is_safe_file_name(std::string(200, 'a')));
}

TEST(ReleaseNames, TagRuleAndDownloadLinks) {
  // A "+" is written as "%2B" in the tag and in the file name alike. This is the canonical link
  // that read_asset expects a published asset to carry.
  EXPECT_EQ(release_download_url(kRepo, "v1.5.0+linux", "olvenic+x.zip"),
            kPage + "/download/v1.5.0%2Blinux/olvenic%2Bx.zip");
  // The tag rule is separate from the file name rule: 64 characters at most, not empty, no leading
  // dot and no slash.
  const std::string bad_tags[] = {std::string(65, '1'), ".1.0", "a/b", ""};
  for (const std::string& tag : bad_tags)
    EXPECT_EQ(release_download_url(kRepo, tag, "f.zip"), std::nullopt) << tag;
  EXPECT_TRUE(release_download_url(kRepo, std::string(64, '1'), "f.zip"));
  // A good tag doesn't rescue a bad file name: both rules must hold before a link is built.
  EXPECT_EQ(release_download_url(kRepo, "v1", "con.zip"), std::nullopt);

  // "%2B" in the first link stands for a plain "+" in the second. The match is on that exact
  // spelling, so the lower-case "%2b" is a different link.
  EXPECT_TRUE(download_urls_match("https://h/a%2Bb", "https://h/a+b"));
  EXPECT_TRUE(download_urls_match("https://h/a+b", "https://h/a+b"));
  EXPECT_FALSE(download_urls_match("https://h/a%2bb", "https://h/a+b"));
  EXPECT_FALSE(download_urls_match("https://h/a%2Bb", "https://h/a-b"));
}

TEST(ReleaseNames, TruncatesAtCharacterBoundaries) {
  // The limit counts the bytes kept from the text. The ellipsis comes on top, so a shortened text
  // can be three bytes longer than the limit, while one of exactly the limit stays untouched.
  EXPECT_EQ(truncate_text("abc", 3), "abc");
  EXPECT_EQ(truncate_text("abcd", 3), "abc\u2026");
  std::string name(121, 'n');
  EXPECT_EQ(truncate_text(name, 120), std::string(120, 'n') + "\u2026");
  // "é" takes bytes 119 and 120: the cut falls before it.
  std::string accented = std::string(119, 'n') + "\u00e9" + "x";
  EXPECT_EQ(truncate_text(accented, 120), std::string(119, 'n') + "\u2026");
}

TEST(ReleaseNames, ReleasePageLinks) {
  // A link must be the repository's release page itself or a path below it without empty, "." or
  // ".." segments. Encoded slashes and backslashes, queries, fragments and spaces are refused too.
  // The row with a bare "x" appended shows that sharing the prefix isn't enough: what follows must
  // begin with a slash.
  const struct {
    std::string link;
    bool accepted;
  } cases[] = {
      {kPage, true},
      {kPage + "/tag/v1.5.0", true},
      {kPage + "/tag/v1.5.0+x", true},
      {kPage + "/", false},
      {kPage + "//x", false},
      {kPage + "/tag/../x", false},
      {kPage + "/./x", false},
      {kPage + "/tag/a%2Fb", false},
      {kPage + "/tag/a%5cb", false},
      {kPage + "/tag/x?y", false},
      {kPage + "/tag/x#y", false},
      {kPage + "x", false},
      {"https://github.com/other/repo/releases/tag/v1", false},
      {"http://github.com/orrisk/olvenic/releases", false},
      {kPage + "/tag/a b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(accept_release_page_link(c.link, kRepo).has_value(), c.accepted) << c.link;
}

TEST(ReleaseAssets, ReadsOnlyCanonicalAssets) {
  // The canonical folder for tag "v1.5.0+x", the tag given to read_asset below, with its "+"
  // already encoded.
  const std::string url = kPage + "/download/v1.5.0%2Bx/";
  // Two degrees of strictness: a bad name or link drops the whole asset, while an unusable digest
  // or size is just left empty or 0. Sizes of -3, 1.5 and "7" all become 0. In the raw strings the
  // sequence )" ends the literal, so a piece often ends with the JSON quote that opens a value,
  // and the next piece closes it.
  const struct {
    std::string json;
    std::optional<ReleaseAsset> want;
  } cases[] = {
      {R"({"name":"a.zip","browser_download_url":")" + url + R"(a.zip","digest":"sha256:)" + kHash +
           R"(","size":42})",
       ReleaseAsset{"a.zip", url + "a.zip", kHash, 42}},
      // Upper-case hex is lowered; an upper-case prefix or 63 digits leave no digest.
      {R"({"name":"a.zip","browser_download_url":")" + url + R"(a.zip","digest":"sha256:ABCDEF)" +
           kHash.substr(6) + R"("})",
       ReleaseAsset{"a.zip", url + "a.zip", "abcdef" + kHash.substr(6), 0}},
      {R"({"name":"a.zip","browser_download_url":")" + url + R"(a.zip","digest":"SHA256:)" + kHash + R"("})",
       ReleaseAsset{"a.zip", url + "a.zip", std::nullopt, 0}},
      {R"({"name":"a.zip","browser_download_url":")" + url + R"(a.zip","digest":"sha256:)" + kHash.substr(1) +
           R"(","size":-3})",
       ReleaseAsset{"a.zip", url + "a.zip", std::nullopt, 0}},
      {R"({"name":"a.zip","browser_download_url":")" + url + R"(a.zip","size":1.5})",
       ReleaseAsset{"a.zip", url + "a.zip", std::nullopt, 0}},
      {R"({"name":"a.zip","browser_download_url":")" + url + R"(a.zip","size":"7"})",
       ReleaseAsset{"a.zip", url + "a.zip", std::nullopt, 0}},
      // A plain "+" where the canonical link has "%2B" drops the asset.
      {R"({"name":"a.zip","browser_download_url":")" + kPage + R"(/download/v1.5.0+x/a.zip"})", std::nullopt},
      {R"({"name":"con.zip","browser_download_url":")" + url + R"(con.zip"})", std::nullopt},
      {R"({"name":"a.zip"})", std::nullopt},
      {R"({"name":7,"browser_download_url":")" + url + R"(a.zip"})", std::nullopt},
      {R"(["a.zip"])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto json = olv::parse_json(c.json);
    // Guards the dereference below; a row with broken JSON ends the test instead of reading an
    // empty result.
    ASSERT_TRUE(json) << c.json;
    EXPECT_EQ(read_asset(*json, kRepo, "v1.5.0+x"), c.want) << c.json;
  }
}

TEST(ReleaseList, AnswersThatAreNoList) {
  // Text that isn't JSON gives an error with the parser's detail in brackets. The test checks the
  // words around that detail, not the detail itself.
  auto garbage = parse_release_list("<html>", kRepo, false);
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("unreadable answer from GitHub (")) << garbage.error();
  EXPECT_TRUE(garbage.error().ends_with(")"));
  // Nothing but white space may follow the document.
  EXPECT_FALSE(parse_release_list("[] []", kRepo, false));
  EXPECT_TRUE(parse_release_list(" [] \n", kRepo, false));
  // Valid JSON that isn't an array gets a different, fixed message, also for the object GitHub
  // sends with an error.
  for (const char* body : {R"({"message":"Not Found"})", "\"x\"", "null"}) {
    auto r = parse_release_list(body, kRepo, false);
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error(), "unexpected answer from GitHub");
  }
  // An empty list, or one holding nothing but drafts, is a success without a release, not an
  // error.
  EXPECT_EQ(best_of("[]"), std::nullopt);
  EXPECT_EQ(best_of(R"([{"tag_name":"1.0.0","draft":true}])"), std::nullopt);
}

TEST(ReleaseList, ChoosesTheGreatestEligibleVersion) {
  // The position in the list matters only between equal versions, where the first wins: 1.2.0
  // before v1.2.0, and 1.0.0+b before 1.0.0+a because build metadata doesn't rank. Flags count
  // just with their proper JSON type: draft true excludes a release, the string "true" doesn't; a
  // string message excludes, the number 3 doesn't. Entries that aren't objects or have unusable
  // tags are skipped without failing the list.
  const struct {
    const char* body;
    std::optional<std::string> tag;
  } cases[] = {
      {R"([{"tag_name":"1.2.0","name":"first"},{"tag_name":"v1.2.0","name":"second"}])", "1.2.0"},
      {R"([{"tag_name":"1.2.0"},{"tag_name":"v1.3.0"},{"tag_name":"1.2.9"}])", "v1.3.0"},
      {R"([{"tag_name":"1.3.0-beta.1"},{"tag_name":"1.2.0"}])", "1.2.0"},
      {R"([{"tag_name":"1.3.0","prerelease":true},{"tag_name":"1.2.0","prerelease":"yes"}])", "1.2.0"},
      {R"([{"tag_name":"9.0.0","draft":true},{"tag_name":"1.0.0","draft":"true"}])", "1.0.0"},
      {R"([{"tag_name":"9.0.0","message":"x"},{"tag_name":"1.0.0","message":3}])", "1.0.0"},
      {R"([{"tag_name":"nightly"},{"tag_name":"v9/0.0"},{"tag_name":".9.0.0"},{"tag_name":9},
           {"tag_name":"1111111111111111111111111111111111111111111111111111111111111.0.0"},{"tag_name":"0.1.0"}])",
       "0.1.0"},
      {R"([1,null,"x",[],{"tag_name":"1.0.0+b"},{"tag_name":"1.0.0+a"}])", "1.0.0+b"},
  };
  for (const auto& c : cases) {
    auto best = best_of(c.body);
    EXPECT_EQ(best ? std::optional(best->tag_name) : std::nullopt, c.tag) << c.body;
  }
  // With pre-releases admitted, the same two tags give the other answer: 1.3.0-beta.1 ranks above
  // 1.2.0.
  auto with_pre = parse_release_list(R"([{"tag_name":"1.3.0-beta.1"},{"tag_name":"1.2.0"}])", kRepo, true);
  ASSERT_TRUE(with_pre && *with_pre);
  EXPECT_EQ((*with_pre)->tag_name, "1.3.0-beta.1");
}

TEST(ReleaseList, FillsTheRecord) {
  const std::string url = kPage + "/download/v1.5.0/";
  // One release that uses the fields together: a name one character over its limit, a date with
  // spaces around it, and a foreign link between two good assets.
  const std::string body = R"([{"tag_name":"v1.5.0","name":")" + std::string(121, 'n') +
                           R"(","html_url":")" + kPage + R"(/tag/v1.5.0","body":"notes",
      "published_at":" 2024-05-01T12:34:56Z ","prerelease":false,"assets":[
        {"name":"b.zip","browser_download_url":")" + url + R"(b.zip","size":5},
        {"name":"bad.zip","browser_download_url":"https://example.com/bad.zip"},
        {"name":"a.zip","browser_download_url":")" + url + R"(a.zip"}]}])";
  auto r = best_of(body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tag_name, "v1.5.0");
  EXPECT_EQ(r->name, std::string(120, 'n') + "\u2026");
  EXPECT_EQ(r->html_url, kPage + "/tag/v1.5.0");
  EXPECT_EQ(r->body, "notes");
  // The list reader trims the date first; parse_rfc3339 by itself refuses a trailing space.
  EXPECT_EQ(r->published_at, 1714566896);
  EXPECT_FALSE(r->prerelease);
  // The asset with the foreign link is gone and the others keep their order. The assertion also
  // protects the indexing below.
  ASSERT_EQ(r->assets.size(), 2u);
  EXPECT_EQ(r->assets[0].name, "b.zip");
  EXPECT_EQ(r->assets[0].size, 5u);
  EXPECT_EQ(r->assets[1].name, "a.zip");
  EXPECT_EQ(r->repository, kRepo);
  EXPECT_EQ(r->version, parse_version("1.5.0"));

  // Missing or unusable fields fall back.
  auto bare = best_of(R"([{"tag_name":"1.0.0","name":"","html_url":"https://evil.example/x",
                           "body":7,"published_at":"yesterday","assets":{}}])");
  ASSERT_TRUE(bare);
  // An empty name falls back to the tag, and a link outside the repository's release page falls
  // back to that page.
  EXPECT_EQ(bare->name, "1.0.0");
  EXPECT_EQ(bare->html_url, kPage);
  EXPECT_EQ(bare->body, "");
  EXPECT_EQ(bare->published_at, std::nullopt);
  EXPECT_TRUE(bare->assets.empty());

  std::string long_notes(70000, 'x');
  auto noted = best_of(R"([{"tag_name":"1.0.0","body":")" + long_notes + R"("}])");
  ASSERT_TRUE(noted);
  // The three extra bytes are the UTF-8 form of the ellipsis.
  EXPECT_EQ(noted->body.size(), kReleaseBodyLimit + 3);
}

TEST(ReleaseChecksums, ReadsTheCommonFormat) {
  const std::string other(64, 'b');
  // Has to exist before the parse, or the warning it is meant to catch would be missed.
  LogCapture log;
  const std::string text = "# comment\n" + kHash + "  a.zip\r\n" +                     // plain line, CRLF
                           "  " + std::string(64, 'C') + " *b.tar.gz  \n" +           // mode marker, upper case
                           kHash + "  a.zip\n" +                                        // same hash again
                           kHash + "  dir/c.zip\n" +                                    // a folder: ignored
                           kHash.substr(1) + "  d.zip\n" +                              // 63 digits
                           "\n" + kHash + "  e.zip\n" + other + "  e.zip\n" + kHash + "  e.zip\n" +
                           other + "\u3000e.zip\n" +                                    // conflicts: one warning
                           kHash + "\tf.zip";                                           // no final line feed
  auto entries = parse_checksum_list(text);
  // Results follow the order of first appearance, and a repeated line with the same hash counts
  // once. e.zip stays out for good after its first conflict, even though its first hash is listed
  // again later.
  const std::vector<ChecksumEntry> want = {
      {kHash, "a.zip"}, {std::string(64, 'c'), "b.tar.gz"}, {kHash, "f.zip"}};
  EXPECT_EQ(entries, want);
  // One record in total: the conflict warns once however often it recurs, and the comment, folder,
  // short hash and empty lines are skipped silently.
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, LogLevel::Warning);
  EXPECT_EQ(log.records()[0].target, "vrell_update::release");
  EXPECT_EQ(log.records()[0].message, "SHA256SUMS.txt lists e.zip with different checksums; ignoring it");
}

TEST(ReleaseDates, ReadsRfc3339) {
  // Offsets are taken off to reach UTC: 14:34:56+02:00 and 12:04:56-00:30 are both 12:34:56Z.
  // Fractions are dropped, so half a second before 1970 gives -1. A leap second, 23:59:60, is held
  // at 23:59:59, one less than the 1483228800 at which 2017 begins. Seconds and a zone are
  // required, and the offset needs its colon.
  const struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-05-01T12:34:56Z", 1714566896},
      {"2024-05-01t12:34:56z", 1714566896},
      {"2024-05-01 12:34:56Z", 1714566896},
      {"2024-05-01T14:34:56+02:00", 1714566896},
      {"2024-05-01T12:04:56.999-00:30", 1714566896},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"1969-12-31T23:59:59.5Z", -1},
      {"2016-12-31T23:59:60Z", 1483228799},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T12:34:56", std::nullopt},
      {"2024-05-01T12:34:56.Z", std::nullopt},
      {"2024-05-01T12:34Z", std::nullopt},
      {"2024-05-01T12:34:56+0200", std::nullopt},
      {"2024-05-01T12:34:56Z ", std::nullopt},
      {"2024-5-01T12:34:56Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.want) << c.text;
}

TEST(ReleaseChannels, LogForms) {
  EXPECT_EQ(to_string(ReleaseChannel{ReleaseChannel::Stable{}}), "Stable");
  EXPECT_EQ(to_string(ReleaseChannel{ReleaseChannel::Nightly{}}), "Nightly");
  EXPECT_EQ(to_string(ReleaseChannel{ReleaseChannel::Pinned{"1.2.0"}}), "Pinned(\"1.2.0\")");
  // Quotes, backslashes and line feeds in a pinned tag are escaped, so the result stays on one
  // line and the end of the tag is clear.
  EXPECT_EQ(to_string(ReleaseChannel{ReleaseChannel::Pinned{"a\"b\\c\n"}}), "Pinned(\"a\\\"b\\\\c\\n\")");
}

}  // namespace release_test
}  // namespace vrell::update
