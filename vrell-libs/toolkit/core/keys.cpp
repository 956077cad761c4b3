/*
 * Answers key-name lookups in both directions from one constant table. kRows is expanded from the
 * same macro list as Key, so a key's numeric value is its row index and key_name and key_code_name
 * are plain indexed reads. key_from_name goes the other way with a linear search over the rows and
 * then kAliases, once exactly and once with ASCII case folded. Returned views point at string
 * literals and stay valid for the whole run.
 */
#include "vrell-libs/toolkit/core/keys.hpp"

#include <array>
#include <utility>

namespace vrell::tk {
namespace {

// An empty typed or code column means the key has none; find skips such columns.
struct KeyRow {
  Key key;
  std::string_view name;
  std::string_view typed;
  std::string_view code;
};

// Row order must stay that of the enum: Key::Escape is 4, so kRows[4] has to be its row.
constexpr std::array<KeyRow, kKeyCount> kRows{{
#define VRELL_TK_KEY_ROW(e, name, ch, code) {Key::e, name, ch, code},
    VRELL_TK_KEYS(VRELL_TK_KEY_ROW)
#undef VRELL_TK_KEY_ROW
}};

// Further spellings: the key-chord library's names where they differ from
// the toolkit's, its aliases, and a few common words.
constexpr std::pair<std::string_view, Key> kAliases[] = {
    {"Up", Key::ArrowUp},
    {"Down", Key::ArrowDown},
    {"Left", Key::ArrowLeft},
    {"Right", Key::ArrowRight},
    {"Num0", Key::Num0},
    {"Num1", Key::Num1},
    {"Num2", Key::Num2},
    {"Num3", Key::Num3},
    {"Num4", Key::Num4},
    {"Num5", Key::Num5},
    {"Num6", Key::Num6},
    {"Num7", Key::Num7},
    {"Num8", Key::Num8},
    {"Num9", Key::Num9},
    {"esc", Key::Escape},
    {"\u238B", Key::Escape},
    {"return", Key::Enter},
    {"\u23CE", Key::Enter},
    {"\u21A9", Key::Enter},
    {"del", Key::Delete},
    {"\u2326", Key::Delete},
    {"\u232B", Key::Backspace},
    {"\u21E5", Key::Tab},
    {"pgup", Key::PageUp},
    {"pgdn", Key::PageDown},
    {"page up", Key::PageUp},
    {"page down", Key::PageDown},
    {"\u2212", Key::Minus},
    {"arrowup", Key::ArrowUp},
    {"arrowdown", Key::ArrowDown},
    {"arrowleft", Key::ArrowLeft},
    {"arrowright", Key::ArrowRight},
    {"\u2191", Key::ArrowUp},
    {"\u2193", Key::ArrowDown},
    {"\u2190", Key::ArrowLeft},
    {"\u2192", Key::ArrowRight},
    {"spacebar", Key::Space},
    {"ins", Key::Insert},
    {"equal", Key::Equals},
    {"grave", Key::Backtick},
    {"backquote", Key::Backtick},
    {"apostrophe", Key::Quote},
};

// Folds only A to Z, byte by byte and independent of the locale; the bytes of the arrow and other
// symbol aliases are compared unchanged.
bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

// The first match wins, rows before aliases, so an alias cannot override a spelling that a row
// already has under the same eq.
template <class Eq>
std::optional<Key> find(std::string_view text, Eq eq) {
  for (const KeyRow& r : kRows) {
    if (eq(text, r.name) || (!r.typed.empty() && eq(text, r.typed)) || (!r.code.empty() && eq(text, r.code)))
      return r.key;
  }
  for (const auto& [alias, key] : kAliases)
    if (eq(text, alias)) return key;
  return std::nullopt;
}

}  // namespace

std::string_view key_name(Key key) {
  const auto i = static_cast<std::size_t>(key);
  // A number cast to Key from outside the table gives an empty view instead of a read past the
  // array.
  return i < kKeyCount ? kRows[i].name : std::string_view{};
}

std::string_view key_code_name(Key key) {
  const auto i = static_cast<std::size_t>(key);
  return i < kKeyCount ? kRows[i].code : std::string_view{};
}

std::optional<Key> key_from_name(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The exact pass covers rows and aliases before any folding: "Num0" matches its alias here,
  // while "ESC" fails here and finds "esc" in the folded pass.
  if (auto k = find(text, [](std::string_view a, std::string_view b) { return a == b; })) return k;
  return find(text, equal_fold);
}

}  // namespace vrell::tk
