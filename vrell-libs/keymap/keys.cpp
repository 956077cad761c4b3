// Keys and key chords.
#include "vrell-libs/keymap/keys.hpp"

#include <array>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"

namespace vrell {

namespace {

using olv::ascii_iequal;
using olv::trim_unicode;

// Label and name of every key, by code.
struct KeyText {
  std::string_view label;
  std::string_view name;
};

constexpr std::array<KeyText, kKeyCount> kKeyTexts = {{
    {"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}, {"E", "E"}, {"F", "F"}, {"G", "G"},
    {"H", "H"}, {"I", "I"}, {"J", "J"}, {"K", "K"}, {"L", "L"}, {"M", "M"}, {"N", "N"},
    {"O", "O"}, {"P", "P"}, {"Q", "Q"}, {"R", "R"}, {"S", "S"}, {"T", "T"}, {"U", "U"},
    {"V", "V"}, {"W", "W"}, {"X", "X"}, {"Y", "Y"}, {"Z", "Z"},
    {"0", "Num0"}, {"1", "Num1"}, {"2", "Num2"}, {"3", "Num3"}, {"4", "Num4"},
    {"5", "Num5"}, {"6", "Num6"}, {"7", "Num7"}, {"8", "Num8"}, {"9", "Num9"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"},
    {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
    {"F13", "F13"}, {"F14", "F14"}, {"F15", "F15"}, {"F16", "F16"}, {"F17", "F17"},
    {"F18", "F18"}, {"F19", "F19"}, {"F20", "F20"}, {"F21", "F21"}, {"F22", "F22"},
    {"F23", "F23"}, {"F24", "F24"}, {"F25", "F25"}, {"F26", "F26"}, {"F27", "F27"},
    {"F28", "F28"}, {"F29", "F29"}, {"F30", "F30"}, {"F31", "F31"}, {"F32", "F32"},
    {"F33", "F33"}, {"F34", "F34"}, {"F35", "F35"},
    {"Escape", "Escape"}, {"Tab", "Tab"}, {"Backspace", "Backspace"}, {"Enter", "Enter"},
    {"Space", "Space"}, {"Insert", "Insert"}, {"Delete", "Delete"}, {"Home", "Home"},
    {"End", "End"}, {"PageUp", "PageUp"}, {"PageDown", "PageDown"}, {"Up", "Up"},
    {"Down", "Down"}, {"Left", "Left"}, {"Right", "Right"},
    {"-", "Minus"}, {"=", "Equals"}, {"+", "Plus"}, {"[", "OpenBracket"}, {"]", "CloseBracket"},
    {"\\", "Backslash"}, {";", "Semicolon"}, {"'", "Quote"}, {"`", "Backtick"},
    {",", "Comma"}, {".", "Period"}, {"/", "Slash"}, {"IntlBackslash", "IntlBackslash"},
    {":", "Colon"}, {"|", "Pipe"}, {"?", "Questionmark"}, {"!", "Exclamationmark"},
    {"{", "OpenCurlyBracket"}, {"}", "CloseCurlyBracket"},
}};

struct Alias {
  std::string_view text;
  Key key;
};

constexpr std::array<Alias, 28> kAliases = {{
    {"esc", Key::Escape}, {"\u238B", Key::Escape}, {"return", Key::Enter},
    {"\u23CE", Key::Enter}, {"\u21A9", Key::Enter}, {"del", Key::Delete},
    {"\u2326", Key::Delete}, {"\u232B", Key::Backspace}, {"\u21E5", Key::Tab},
    {"pgup", Key::PageUp}, {"pgdn", Key::PageDown}, {"page up", Key::PageUp},
    {"page down", Key::PageDown}, {"\u2212", Key::Minus},
    {"arrowup", Key::Up}, {"arrowdown", Key::Down}, {"arrowleft", Key::Left},
    {"arrowright", Key::Right}, {"\u2191", Key::Up}, {"\u2193", Key::Down},
    {"\u2190", Key::Left}, {"\u2192", Key::Right}, {"spacebar", Key::Space},
    {"ins", Key::Insert}, {"equal", Key::Equals}, {"grave", Key::Backtick},
    {"backquote", Key::Backtick}, {"apostrophe", Key::Quote},
}};

enum Flag : std::uint8_t { kCommand, kCtrl, kAlt, kShift };

struct ModifierWord {
  std::string_view word;
  Flag flag;
};

constexpr std::array<ModifierWord, 16> kModifierWords = {{
    {"cmd", kCommand}, {"command", kCommand}, {"meta", kCommand}, {"super", kCommand},
    {"mod", kCommand}, {"\u2318", kCommand},
    {"ctrl", kCtrl}, {"control", kCtrl}, {"ctl", kCtrl}, {"\u2303", kCtrl},
    {"alt", kAlt}, {"opt", kAlt}, {"option", kAlt}, {"\u2325", kAlt},
    {"shift", kShift}, {"\u21E7", kShift},
}};

constexpr std::array<ModifierWord, 4> kModifierGlyphs = {{
    {"\u2318", kCommand}, {"\u2303", kCtrl}, {"\u2325", kAlt}, {"\u21E7", kShift},
}};

std::optional<Flag> modifier_word(std::string_view part) noexcept {
  for (const ModifierWord& m : kModifierWords)
    if (ascii_iequal(part, m.word)) return m.flag;
  return std::nullopt;
}

bool& flag_of(KeyChord& c, Flag f) noexcept {
  switch (f) {
    case kCommand: return c.command;
    case kCtrl: return c.ctrl;
    case kAlt: return c.alt;
    case kShift: break;
  }
  return c.shift;
}

std::unexpected<ChordParseError> fail(ChordParseError::Kind kind, std::string_view text = {}) {
  return std::unexpected(ChordParseError{kind, std::string(text)});
}

}  // namespace

std::string_view key_label(Key k) noexcept { return kKeyTexts[key_code(k)].label; }

std::optional<Key> parse_key_name(std::string_view text) noexcept {
  for (int code = 0; code < kKeyCount; ++code) {
    const KeyText& t = kKeyTexts[static_cast<std::size_t>(code)];
    if (ascii_iequal(text, t.label) || ascii_iequal(text, t.name)) return static_cast<Key>(code);
  }
  for (const Alias& a : kAliases)
    if (ascii_iequal(text, a.text)) return a.key;
  return std::nullopt;
}

std::optional<Key> key_for_char(char32_t c) noexcept {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  std::string utf8;
  olv::append_utf8(utf8, c);
  for (int code = 0; code < kKeyCount; ++code) {
    if (code >= key_code(Key::F1) && code <= key_code(Key::Right)) continue;
    const std::string_view label = kKeyTexts[static_cast<std::size_t>(code)].label;
    if (label.size() == utf8.size() && ascii_iequal(label, utf8)) return static_cast<Key>(code);
  }
  return std::nullopt;
}

std::optional<Key> key_from_toolkit(std::string_view toolkit_key) noexcept {
  static const std::unordered_map<std::string_view, Key> table = [] {
    std::unordered_map<std::string_view, Key> t;
    // Names and labels of the keys themselves ("A", "Num0", "0", "F12",
    // "PageUp", "Minus", "-", "IntlBackslash").
    for (int code = 0; code < kKeyCount; ++code) {
      t.emplace(kKeyTexts[static_cast<std::size_t>(code)].name, static_cast<Key>(code));
      t.emplace(kKeyTexts[static_cast<std::size_t>(code)].label, static_cast<Key>(code));
    }
    static constexpr std::array<std::string_view, 26> kLetterCodes = {
        "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
        "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
        "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
    static constexpr std::array<std::string_view, 10> kDigitCodes = {
        "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
    static constexpr std::array<std::string_view, 10> kPadCodes = {
        "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
        "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
    for (int i = 0; i < 26; ++i) t.emplace(kLetterCodes[static_cast<std::size_t>(i)], static_cast<Key>(i));
    for (int i = 0; i < 10; ++i) {
      t.emplace(kDigitCodes[static_cast<std::size_t>(i)], static_cast<Key>(key_code(Key::Num0) + i));
      t.emplace(kPadCodes[static_cast<std::size_t>(i)], static_cast<Key>(key_code(Key::Num0) + i));
    }
    static constexpr std::array<std::pair<std::string_view, Key>, 16> kOther = {{
        {"ArrowUp", Key::Up}, {"ArrowDown", Key::Down}, {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right}, {"Equal", Key::Equals}, {"BracketLeft", Key::OpenBracket},
        {"BracketRight", Key::CloseBracket}, {"Backquote", Key::Backtick},
        {"NumpadAdd", Key::Plus}, {"NumpadSubtract", Key::Minus}, {"NumpadDecimal", Key::Period},
        {"NumpadDivide", Key::Slash}, {"NumpadEqual", Key::Equals}, {"NumpadEnter", Key::Enter},
        {"NumpadComma", Key::Comma}, {"Esc", Key::Escape},
    }};
    for (const auto& [name, key] : kOther) t.emplace(name, key);
    return t;
  }();
  const auto it = table.find(toolkit_key);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::expected<KeyChord, ChordParseError> parse_key_chord(std::string_view text) {
  using Kind = ChordParseError::Kind;
  if (text.size() > kMaxChordText) return fail(Kind::TooLong);
  std::string_view rest = trim_unicode(text);
  if (rest.empty()) return fail(Kind::Empty);
  KeyChord chord;
  for (;;) {
    const ModifierWord* glyph = nullptr;
    for (const ModifierWord& g : kModifierGlyphs)
      if (rest.starts_with(g.word)) glyph = &g;
    if (glyph != nullptr) {
      bool& flag = flag_of(chord, glyph->flag);
      if (flag) return fail(Kind::DuplicateModifier, glyph->word);
      flag = true;
      rest.remove_prefix(glyph->word.size());
      if (rest.size() > 1 && rest.front() == '+') rest.remove_prefix(1);
      if (trim_unicode(rest).empty()) return fail(Kind::MissingKey);
      continue;
    }
    // A "+" in the first position belongs to the part, so "+" is a key.
    const std::size_t plus = rest.find('+', 1);
    if (plus != std::string_view::npos) {
      const std::string_view part = trim_unicode(rest.substr(0, plus));
      rest = rest.substr(plus + 1);
      if (trim_unicode(rest).empty()) return fail(Kind::MissingKey);
      const std::optional<Flag> word = part.size() <= 15 ? modifier_word(part) : std::nullopt;
      if (!word) return fail(Kind::UnknownModifier, part);
      bool& flag = flag_of(chord, *word);
      if (flag) return fail(Kind::DuplicateModifier, part);
      flag = true;
      continue;
    }
    const std::string_view part = trim_unicode(rest);
    if (part.size() < 16 && modifier_word(part)) return fail(Kind::MissingKey);
    const std::optional<Key> key = parse_key_name(part);
    if (!key) return fail(Kind::UnknownKey, part);
    chord.key = *key;
    return chord;
  }
}

std::string format_key_chord(const KeyChord& chord, KeyPlatform platform,
                             std::optional<std::string_view> key_text) {
  std::string out;
  std::string_view key_part;
  if (key_text) {
    key_part = *key_text;
  } else if (chord.key == Key::PageUp) {
    key_part = "Page Up";
  } else if (chord.key == Key::PageDown) {
    key_part = "Page Down";
  } else {
    key_part = key_label(chord.key);
    if (platform == kPlatformApple) {
      switch (chord.key) {
        case Key::Escape: key_part = "\u238B"; break;
        case Key::Tab: key_part = "\u21E5"; break;
        case Key::Backspace: key_part = "\u232B"; break;
        case Key::Enter: key_part = "\u23CE"; break;
        case Key::Delete: key_part = "\u2326"; break;
        case Key::Up: key_part = "\u2191"; break;
        case Key::Down: key_part = "\u2193"; break;
        case Key::Left: key_part = "\u2190"; break;
        case Key::Right: key_part = "\u2192"; break;
        default: break;
      }
    }
  }
  if (platform == kPlatformApple) {
    if (chord.ctrl) out += "\u2303";
    if (chord.alt) out += "\u2325";
    if (chord.shift) out += "\u21E7";
    if (chord.command) out += "\u2318";
  } else {
    if (chord.command || chord.ctrl) out += "Ctrl+";
    if (chord.alt) out += "Alt+";
    if (chord.shift) out += "Shift+";
  }
  out += key_part;
  return out;
}

}  // namespace vrell
