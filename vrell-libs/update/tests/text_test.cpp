/*
 * Checks the filling of placeholders in update messages and the rule for which web links are
 * accepted. Both are tested as plain functions from text to result, with no state between calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "vrell-libs/update/text.hpp"

namespace vrell::update {
namespace text_test {

TEST(UpdatePlaceholders, FillsKnownNamesAndKeepsEverythingElse) {
  // "app" appears twice on purpose: the first pair wins.
  const TextPairs pairs = {{"app", "Olvenic"}, {"version", "0.4.1"}, {"app", "Other"}};
  // A name runs from an opening brace to the next closing one. "{{app}}" therefore holds the
  // unknown name "{app" and is kept whole instead of becoming "{Olvenic}".
  const struct {
    const char* templ;
    const char* want;
  } cases[] = {
      {"{app} {version} is the newest version available.", "Olvenic 0.4.1 is the newest version available."},
      {"{reason} stays", "{reason} stays"},
      {"Hello {app", "Hello {app"},
      {"{{app}}", "{{app}}"},
      {"{a {app}", "{a {app}"},
      {"{}", "{}"},
      {"}{app}{", "}Olvenic{"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_update_placeholders(c.templ, pairs), c.want) << c.templ;
}

TEST(UpdatePlaceholders, ValuesAreInsertedAsTheyAre) {
  // A value holding a placeholder is never filled again; the empty name is a
  // name like any other.
  EXPECT_EQ(fill_update_placeholders("{from} to {version}", {{"from", "{version}"}, {"version", "1.5.0"}}),
            "{version} to 1.5.0");
  EXPECT_EQ(fill_update_placeholders("[{}]", {{"", "empty"}}), "[empty]");
}

TEST(UpdateLinks, AcceptsHttpsLinksWithPlainHosts) {
  // "@" and a backslash are fine once the host has ended; the same characters inside the host are
  // refused below.
  const char* good[] = {
      "https://github.com/orrisk/olvenic/releases/tag/v1.5.0",
      "https://h",
      "https://h/a#frag",
      "https://h/a?x=1",
      "https://h/a@b\\c",
      "https://h/\u00e9t\u00e9",
  };
  for (const char* link : good) EXPECT_TRUE(is_safe_web_link(link)) << link;
}

TEST(UpdateLinks, RefusesSchemesHostsAndCharacters) {
  const std::string bad[] = {
      "HTTPS://x",
      "https://",
      "https:/",
      "http://h/",
      "https:///path",
      "https://u@h/",
      "https://h\\x/",
      "https://h/a b",
      "https://h/a\tb",
      "https://h/%41",
      "https://h/a&b",
      "https://h/\"",
      "https://h/'",
      "https://h/{x}",
      "https://h/\u00a0",
      "https://h/\u3000",
      "https://h/\u0085",
      "https://h/\x7f",
      "https://h/\xff",
      "https://h/" + std::string(2001 - 10, 'a'),
  };
  for (const std::string& link : bad) EXPECT_FALSE(is_safe_web_link(link)) << link;
  EXPECT_TRUE(is_safe_web_link("https://h/" + std::string(2000 - 10, 'a')));
}

}  // namespace text_test
}  // namespace vrell::update
