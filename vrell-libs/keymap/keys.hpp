#pragma once
// Keys and key chords: the closed set of 105 keys, chords of four modifier
// flags and one key, reading chords from text ("Cmd+Shift+S", "ctrl + page
// up", "⌘⇧S") and writing them for menus, in words or in Apple glyphs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vrell {

// Codes are fixed: name lookup tries keys in code order, and tables store them.
enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18,
  F19, F20, F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  Up, Down, Left, Right,
  Minus, Equals, Plus, OpenBracket, CloseBracket, Backslash, Semicolon, Quote, Backtick,
  Comma, Period, Slash, IntlBackslash, Colon, Pipe, Questionmark, Exclamationmark,
  OpenCurlyBracket, CloseCurlyBracket,
};

inline constexpr int kKeyCount = 105;
// Where an optional key is stored in one byte, this means none.
inline constexpr std::uint8_t kNoKey = 255;

constexpr std::uint8_t key_code(Key k) noexcept { return static_cast<std::uint8_t>(k); }
constexpr bool is_letter(Key k) noexcept { return key_code(k) <= key_code(Key::Z); }
constexpr bool is_digit(Key k) noexcept {
  return key_code(k) >= key_code(Key::Num0) && key_code(k) <= key_code(Key::Num9);
}
constexpr bool is_function_key(Key k) noexcept {
  return key_code(k) >= key_code(Key::F1) && key_code(k) <= key_code(Key::F35);
}
constexpr bool is_punctuation(Key k) noexcept { return key_code(k) >= key_code(Key::Minus); }
inline std::optional<Key> key_from_code(std::uint8_t code) noexcept {
  if (code >= kKeyCount) return std::nullopt;
  return static_cast<Key>(code);
}

// The short text shown to users ("A", "0", "F5", "PageUp", "-").
std::string_view key_label(Key k) noexcept;
// The key a label, name or alias names (ASCII letters in any case); the text
// is not trimmed.
std::optional<Key> parse_key_name(std::string_view text) noexcept;
// The key whose label is that one character (ASCII letters in any case),
// among letters, digits and punctuation.
std::optional<Key> key_for_char(char32_t c) noexcept;

// The GUI toolkit's key names: "ArrowUp", "Enter", "PageUp", "F1" to "F35",
// letters "A" and digits "0" (also as physical key codes "KeyA", "Digit0"),
// the numeric pad ("Numpad0", "NumpadAdd", ...), punctuation as the single
// character or its name ("-" or "Minus", "Equal", "BracketLeft", ...),
// "IntlBackslash". Copy, Cut, Paste and every other toolkit key (modifiers,
// media keys) give none.
std::optional<Key> key_from_toolkit(std::string_view toolkit_key) noexcept;
// The toolkit's name of the key that selects alternative characters.
inline constexpr std::string_view kToolkitAltGr = "AltGraph";

struct KeyChord {
  bool command = false;  // ⌘ on Apple systems, Control elsewhere
  bool ctrl = false;     // Control as distinct from command (Apple systems)
  bool alt = false;
  bool shift = false;
  Key key = Key::A;
  bool operator==(const KeyChord&) const = default;
};

// 0: Apple conventions; 1: other systems; 2: unknown system (treated as 1).
using KeyPlatform = std::uint8_t;
inline constexpr KeyPlatform kPlatformApple = 0;
inline constexpr KeyPlatform kPlatformOther = 1;
inline constexpr KeyPlatform kPlatformUnknown = 2;

struct ChordParseError {
  enum class Kind : std::uint8_t {
    Empty,
    TooLong,
    MissingKey,
    UnknownKey,
    UnknownModifier,
    DuplicateModifier,
  };
  Kind kind;
  std::string text;  // the offending part, for the last three kinds
  bool operator==(const ChordParseError&) const = default;
};

inline constexpr std::size_t kMaxChordText = 72;

std::expected<KeyChord, ChordParseError> parse_key_chord(std::string_view text);

// Display text of a chord: "Ctrl+Shift+S" on other platforms, "⇧⌘S" on
// Apple's; `key_text` replaces the key's part when given.
std::string format_key_chord(const KeyChord& chord, KeyPlatform platform,
                             std::optional<std::string_view> key_text = std::nullopt);

}  // namespace vrell
