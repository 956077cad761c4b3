/*
 * Pins down how version texts are read, printed back and ordered, mostly through tables of
 * strings. One helper turns a text into its printed form or nothing, so a single comparison covers
 * both acceptance and normalisation. The other demands a parse and feeds the ordering tests. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vrell-libs/update/version.hpp"

namespace vrell::update {
namespace version_test {

std::optional<std::string> read(std::string_view text) {
  auto v = parse_version(text);
  return v ? std::optional(to_string(*v)) : std::nullopt;
}

// value() throws on a text that doesn't parse, so a typo in a table ends the test instead of
// comparing something else.
SemanticVersion ver(std::string_view text) { return parse_version(text).value(); }

// The rows with "~" expect a "-" after it to end the prerelease ("1.0.0~beta1-3" gives beta1),
// while a "-" before it drops the rest. Leading zeros are refused in numbers but kept in build
// metadata. 18446744073709551615 is the largest 64-bit number, so one more must fail.
TEST(VersionReader, ReadsTagsLeniently) {
  const struct {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"1.2.3", "1.2.3"},
      {" V1.2.3 ", "1.2.3"},
      {"v1.2.3", "1.2.3"},
      {"\t1.2.3\n", "1.2.3"},
      {"vv1.2.3", std::nullopt},
      {"1.2", "1.2.0"},
      {"1.2-rc.1", "1.2.0-rc.1"},
      {"1.2+build.5", "1.2.0+build.5"},
      {"1", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.3-01", std::nullopt},
      {"1.2.3+01", "1.2.3+01"},
      {"1.2.3-", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"1.a.3", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"1.0.0~beta1-3", "1.0.0-beta1"},
      {"1.0.0~beta1", "1.0.0-beta1"},
      {"1.0.0-1~x", "1.0.0"},
      {"1.4.0~rc1-2", "1.4.0-rc1"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", std::nullopt},
      {"nightly", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << '"' << c.text << '"';
}

// 6 + 58 characters make 64, the longest text accepted. With the letter, 65 bytes still pass; with
// one more "b" instead they don't.
TEST(VersionReader, LengthIsMeasuredWithoutTheLetter) {
  std::string text64 = "1.0.0+" + std::string(58, 'b');
  ASSERT_EQ(text64.size(), 64u);
  EXPECT_TRUE(parse_version(text64));
  EXPECT_TRUE(parse_version("v" + text64));
  EXPECT_FALSE(parse_version(text64 + "b"));
}

TEST(ReleaseOrder, FollowsSemanticVersionPrecedence) {
  // Each version is less than the next.
  const char* ascending[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.1",            "1.1.0",         "2.0.0-1",          "2.0.0-a",
                             "2.0.0",            "10.0.0"};
  // Only neighbours are compared, in both directions; pairs further apart rest on the order being
  // transitive.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(release_order(ver(ascending[i]), ver(ascending[i + 1])) < 0) << ascending[i];
    EXPECT_TRUE(release_order(ver(ascending[i + 1]), ver(ascending[i])) > 0) << ascending[i];
  }
  // Build metadata never counts in the order, but full equality sees it.
  EXPECT_TRUE(release_order(ver("1.0.0+a"), ver("1.0.0+b")) == 0);
  EXPECT_NE(ver("1.0.0+a"), ver("1.0.0+b"));
  EXPECT_EQ(ver("v1.0.0+a"), ver("1.0.0+a"));
  // Long numeric identifiers compare as numbers.
  EXPECT_TRUE(release_order(ver("1.0.0-99999999999999999999"), ver("1.0.0-100000000000000000000")) < 0);
}

TEST(ReleaseOrder, NewerThanRunning) {
  const struct {
    const char* release;
    const char* running;
    bool newer;
  } cases[] = {
      {"1.4.0", "1.4.0-dev.3", false},
      {"1.4.1", "1.4.0-dev.3", true},
      {"1.5.0", "1.5.0-rc.2", true},
      {"2.0.0", "2.0.0-Beta.1", true},
      {"2.0.0", "2.0.0-preview.1", false},
      {"2.0.1", "2.0.0-preview.1", true},
      {"1.5.0", "1.5.0-rc1", false},
      {"1.5.0", "1.5.0", false},
      {"1.5.0+x", "1.5.0", false},
      {"1.4.9", "1.5.0", false},
      {"1.5.1", "1.5.0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_newer_than_running(ver(c.release), ver(c.running)), c.newer) << c.release << " vs " << c.running;
  EXPECT_FALSE(is_newer_than_running(ver("9.0.0"), std::nullopt));
  EXPECT_FALSE(is_newer_than_running(std::nullopt, ver("1.0.0")));
}

// Names match whole and without regard to case, so "BETA" is known while "rc1" and "alphabet"
// aren't. A plain release has no name to doubt.
TEST(ReleaseOrder, RecognisedPrereleaseNames) {
  for (const char* v : {"1.0.0", "1.0.0-alpha", "1.0.0-BETA.2", "1.0.0-rc.1", "1.0.0-Nightly.20240101"})
    EXPECT_FALSE(has_unrecognised_prerelease(ver(v))) << v;
  for (const char* v : {"1.0.0-dev", "1.0.0-3-gabcdef", "1.0.0-rc1", "1.0.0-alphabet"})
    EXPECT_TRUE(has_unrecognised_prerelease(ver(v))) << v;
}

}  // namespace version_test
}  // namespace vrell::update
