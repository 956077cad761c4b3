/*
 * Checks the text side of key chords: parse_key_chord from words, glyphs and aliases to a KeyChord
 * or an error, format_key_chord back to text per platform, and the lookups from characters and
 * toolkit key names to keys. Cases are kept in tables, and a failing parse prints its text. The
 * last test feeds random pieces to the parser and expects a non-empty text for every chord it
 * accepts.
 */
#include <gtest/gtest.h>

#include <random>

#include "vrell-libs/keymap/keys.hpp"

namespace vrell {
namespace keys_test {

using Kind = ChordParseError::Kind;

KeyChord ch(bool command, bool ctrl, bool alt, bool shift, Key k) { return {command, ctrl, alt, shift, k}; }

// Letter case does not matter, nor do spaces around a plus sign or the order of modifiers. A glyph
// needs no plus after it, so glyphs alone and a glyph followed by "+Shift+S" can give the same
// chord.
TEST(KeyChords, ParsesWordsGlyphsAndAliases) {
  // A plus sign is both separator and key. In "Ctrl++" the first one separates and the second is
  // the key. After a glyph a single plus is already the key, and two of them mean the same.
  const struct {
    const char* text;
    KeyChord chord;
  } cases[] = {
      {"A", ch(false, false, false, false, Key::A)},
      {"ctrl+a", ch(false, true, false, false, Key::A)},
      {"CTRL+A", ch(false, true, false, false, Key::A)},
      {"Control + A", ch(false, true, false, false, Key::A)},
      {"Cmd+S", ch(true, false, false, false, Key::S)},
      {"Shift+Ctrl+Z", ch(false, true, false, true, Key::Z)},
      {"+", ch(false, false, false, false, Key::Plus)},
      {"Ctrl++", ch(false, true, false, false, Key::Plus)},
      {"\u2318+", ch(true, false, false, false, Key::Plus)},
      {"\u2318++", ch(true, false, false, false, Key::Plus)},
      {"\u2318\u21E7S", ch(true, false, false, true, Key::S)},
      {"\u21E7\u2318S", ch(true, false, false, true, Key::S)},
      {"\u2318+Shift+S", ch(true, false, false, true, Key::S)},
      {"\u2303\u2325Delete", ch(false, true, true, false, Key::Delete)},
      {"page up", ch(false, false, false, false, Key::PageUp)},
      {"PgUp", ch(false, false, false, false, Key::PageUp)},
      {"pageup", ch(false, false, false, false, Key::PageUp)},
      {"ctrl + page down", ch(false, true, false, false, Key::PageDown)},
      {"Num1", ch(false, false, false, false, Key::Num1)},
      {"1", ch(false, false, false, false, Key::Num1)},
      {"F35", ch(false, false, false, false, Key::F35)},
      {"\u2212", ch(false, false, false, false, Key::Minus)},
      {"\u3000Alt+Esc\u3000", ch(false, false, true, false, Key::Escape)},  // Unicode white space trimmed
  };
  for (const auto& c : cases) {
    const auto r = parse_key_chord(c.text);
    // ASSERT and not EXPECT, because the next line reads the value, which a refused text does not
    // have.
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(*r, c.chord) << c.text;
  }
}

// The error quotes the offending word as typed: "Ctrl+Control+A" names Control, the second
// spelling of the modifier. Empty, TooLong and MissingKey carry no text. A missing key is reported
// ahead of a bad modifier, so "Foo+" is MissingKey and not UnknownModifier.
TEST(KeyChords, RefusesWithTheRightVariant) {
  // "A" with 72 spaces is 73 bytes and TooLong, although it would trim to a plain A: the limit
  // applies to the raw text. The two spaces inside "Page  Up" are not folded into one, which
  // leaves an unknown key.
  const struct {
    std::string text;
    ChordParseError error;
  } cases[] = {
      {"", {Kind::Empty, ""}},
      {"   ", {Kind::Empty, ""}},
      {"A" + std::string(72, ' '), {Kind::TooLong, ""}},
      {"Ctrl+", {Kind::MissingKey, ""}},
      {"Ctrl+Shift", {Kind::MissingKey, ""}},
      {"Shift", {Kind::MissingKey, ""}},
      {"++", {Kind::MissingKey, ""}},
      {"Foo+", {Kind::MissingKey, ""}},
      {"\u2318", {Kind::MissingKey, ""}},
      {"Ctrl+Control+A", {Kind::DuplicateModifier, "Control"}},
      {"\u2318\u2318A", {Kind::DuplicateModifier, "\u2318"}},
      {"Cmd+Meta+A", {Kind::DuplicateModifier, "Meta"}},
      {"Hyper+A", {Kind::UnknownModifier, "Hyper"}},
      {"Ctrl+Foo", {Kind::UnknownKey, "Foo"}},
      {"Page  Up", {Kind::UnknownKey, "Page  Up"}},
      {"F36", {Kind::UnknownKey, "F36"}},
      {"\u2318 \u21E7A", {Kind::UnknownKey, "\u21E7A"}},
  };
  for (const auto& c : cases) {
    const auto r = parse_key_chord(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // 72 bytes are still read.
  EXPECT_TRUE(parse_key_chord("A" + std::string(71, ' ')).has_value());
}

// Outside Apple, command is written as Ctrl, so a chord with both command and ctrl shows one Ctrl;
// on Apple the two keep separate glyphs. An unknown platform is formatted like the non-Apple one.
TEST(KeyChords, FormatsInWordsAndGlyphs) {
  const struct {
    KeyChord chord;
    const char* other;
    const char* apple;
  } cases[] = {
      {ch(true, false, false, true, Key::S), "Ctrl+Shift+S", "\u21E7\u2318S"},
      {ch(true, true, false, false, Key::S), "Ctrl+S", "\u2303\u2318S"},
      {ch(false, false, true, false, Key::PageDown), "Alt+Page Down", "\u2325Page Down"},
      {ch(true, false, false, false, Key::Minus), "Ctrl+-", "\u2318-"},
      {ch(false, false, false, false, Key::Enter), "Enter", "\u23CE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_key_chord(c.chord, kPlatformOther), c.other);
    EXPECT_EQ(format_key_chord(c.chord, kPlatformUnknown), c.other);
    EXPECT_EQ(format_key_chord(c.chord, kPlatformApple), c.apple);
  }
  // The third argument replaces the key's own label, here Ä for A, and leaves the modifiers alone.
  EXPECT_EQ(format_key_chord(ch(true, false, false, false, Key::A), kPlatformOther, "Ä"), "Ctrl+Ä");
}

TEST(KeyChords, CharactersAndToolkitKeys) {
  // Both cases of a letter give one key. A character without a key, such as é, and a lone
  // surrogate, such as 0xD800, give nullopt.
  EXPECT_EQ(key_for_char(U'a'), Key::A);
  EXPECT_EQ(key_for_char(U'A'), Key::A);
  EXPECT_EQ(key_for_char(U'!'), Key::Exclamationmark);
  EXPECT_EQ(key_for_char(U'7'), Key::Num7);
  EXPECT_EQ(key_for_char(U'\u00E9'), std::nullopt);
  EXPECT_EQ(key_for_char(U'F'), Key::F);  // not a function key
  EXPECT_EQ(key_for_char(0xD800), std::nullopt);

  // Unlike in the chord parser, case matters in these names: "A" is a key and "a" is not. The
  // modifier, media and clipboard names listed give nullopt.
  const struct {
    const char* name;
    std::optional<Key> key;
  } cases[] = {
      {"ArrowUp", Key::Up}, {"ArrowLeft", Key::Left}, {"Enter", Key::Enter}, {"PageDown", Key::PageDown},
      {"A", Key::A}, {"KeyQ", Key::Q}, {"Digit6", Key::Num6}, {"0", Key::Num0}, {"F35", Key::F35},
      {"-", Key::Minus}, {"Minus", Key::Minus}, {"Equal", Key::Equals}, {"BracketLeft", Key::OpenBracket},
      {"NumpadAdd", Key::Plus}, {"IntlBackslash", Key::IntlBackslash}, {"Backquote", Key::Backtick},
      {"Copy", std::nullopt}, {"Paste", std::nullopt}, {"ShiftLeft", std::nullopt},
      {"AltGraph", std::nullopt}, {"MediaPlayPause", std::nullopt}, {"a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(key_from_toolkit(c.name), c.key) << c.name;

  // Every key's label reads back as that key, and so do the spelled-out
  // names where they differ from the label.
  for (int code = 0; code < kKeyCount; ++code) {
    // The loop relies on key codes running without gaps from 0 to kKeyCount - 1.
    const Key k = static_cast<Key>(code);
    EXPECT_EQ(parse_key_name(key_label(k)), k);
  }
  const std::pair<const char*, Key> names[] = {
      {"Num0", Key::Num0}, {"Num9", Key::Num9}, {"Minus", Key::Minus}, {"Equals", Key::Equals},
      {"OpenBracket", Key::OpenBracket}, {"Backslash", Key::Backslash}, {"Backtick", Key::Backtick},
      {"Pipe", Key::Pipe}, {"Questionmark", Key::Questionmark}, {"CloseCurlyBracket", Key::CloseCurlyBracket},
  };
  for (const auto& [name, k] : names) EXPECT_EQ(parse_key_name(name), k) << name;
}

TEST(KeyChords, RandomTextsNeverCrash) {
  // A fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 rng(55);
  // Besides real names and glyphs the pieces hold broken UTF-8: a three-byte sequence cut after
  // two bytes, a stray continuation byte, and 0xFF, which occurs in no valid UTF-8.
  const std::string_view pieces[] = {"+", " ", "Ctrl", "\u2318", "\u21E7", "a", "Page", "\xE2\x8C", "\xFF",
                                     "\u3000", "Shift", "F1", "\u2212", "++", "\x80", ""};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int j = 0; j < n; ++j) text += pieces[rng() % std::size(pieces)];
    // About one text in four also gets an arbitrary byte at its end.
    if (rng() % 4 == 0) text.push_back(static_cast<char>(rng()));
    const auto r = parse_key_chord(text);
    if (r) {
      // A parsed chord always formats to something that ends in its key.
      EXPECT_FALSE(format_key_chord(*r, kPlatformOther).empty());
    }
  }
}

}  // namespace keys_test
}  // namespace vrell
