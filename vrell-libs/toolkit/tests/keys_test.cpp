/*
 * Checks the mapping between key names and Key values in both directions. A table of accepted
 * spellings, from single characters to aliases, goes through key_from_name, and a list of near
 * misses must give no key. A walk over all key codes then checks that key_name and key_code_name
 * read back to the same key.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vrell-libs/toolkit/core/keys.hpp"

namespace vrell::tk {
namespace keys_test {

TEST(ToolkitKeys, NamesOfScriptedInput) {
  const std::pair<const char*, Key> cases[] = {
      {"Enter", Key::Enter},         {"Escape", Key::Escape},       {"Tab", Key::Tab},
      {"Space", Key::Space},         {"Backspace", Key::Backspace}, {"Delete", Key::Delete},
      {"Home", Key::Home},           {"End", Key::End},             {"PageUp", Key::PageUp},
      {"PageDown", Key::PageDown},   {"ArrowUp", Key::ArrowUp},     {"F1", Key::F1},
      {"F24", Key::F24},             {"F35", Key::F35},             {"A", Key::A},
      {"z", Key::Z},                 {"7", Key::Num7},              {"KeyA", Key::A},
      {"Digit0", Key::Num0},         {"NumpadAdd", Key::NumpadAdd}, {"-", Key::Minus},
      {"+", Key::Plus},              {"/", Key::Slash},             {"?", Key::Questionmark},
      {"{", Key::OpenCurlyBracket},  {"\\", Key::Backslash},        {"BracketLeft", Key::OpenBracket},
      // Names and aliases of the key-chord library.
      {"Num5", Key::Num5},           {"Up", Key::ArrowUp},          {"esc", Key::Escape},
      {"Return", Key::Enter},        {"page up", Key::PageUp},      {"PgDn", Key::PageDown},
      {"\u2191", Key::ArrowUp},      {"\u2212", Key::Minus},        {"spacebar", Key::Space},
      {"grave", Key::Backtick},      {"IntlBackslash", Key::IntlBackslash},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(key_from_name(name), key) << name;
  // F0 and F36 lie just outside the accepted F1 to F35. "page up" is a valid alias, yet a doubled
  // space or a trailing one is not forgiven.
  for (const char* bad : {"", "F36", "F0", "Page  Up", "Enter ", "Hyper", "é"})
    EXPECT_EQ(key_from_name(bad), std::nullopt) << bad;
}

TEST(ToolkitKeys, EveryKeyHasADistinctNameThatReadsBack) {
  std::set<std::string> names;
  // The cast relies on key codes running from 0 to kKeyCount - 1 without gaps.
  for (std::size_t code = 0; code < kKeyCount; ++code) {
    const Key k = static_cast<Key>(code);
    const std::string_view name = key_name(k);
    ASSERT_FALSE(name.empty());
    // emplace reports false when an earlier key already used the name.
    EXPECT_TRUE(names.emplace(name).second) << name;
    EXPECT_EQ(key_from_name(name), k) << name;
    // A key may have no code name, and an empty string would not read back.
    if (!key_code_name(k).empty()) {
      EXPECT_EQ(key_from_name(key_code_name(k)), k) << key_code_name(k);
    }
  }
  EXPECT_EQ(names.size(), kKeyCount);
}

}  // namespace keys_test
}  // namespace vrell::tk
