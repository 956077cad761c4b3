#pragma once
// Key press matching: the chord a key press means, its alternative chords,
// double presses, and the first candidate that resolves.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vrell-libs/keymap/resolve.hpp"

namespace vrell {

struct ChordModifiers {
  bool command = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const ChordModifiers&) const = default;
};

struct KeyPress {
  std::optional<char32_t> text_char;  // what the physical key types, when known
  ChordModifiers modifiers;
  std::optional<Key> logical_key;
  std::optional<Key> physical_key;
};

// What has been learned of the keyboard layout.
struct LayoutMemory {
  std::map<Key, char32_t> letter_keys;  // letter key -> the lower-case character it last typed
  std::optional<bool> latin;            // the letter keys type Latin letters
  std::optional<bool> latin_hint;       // the toolkit's report; wins over `latin`
};

struct PreviousPress {
  std::optional<std::string> focused_context;
  double time = 0;
  KeyChord chord;
  bool fired_double = false;
};
using PressMemory = std::optional<PreviousPress>;

struct ShortcutMatch {
  Invocation invocation;
  std::vector<Invocation> all;  // every invocation of a Multiple resolution
  std::optional<std::string> paste_text;
  KeyChord chord;
  bool double_press = false;
  bool primary = false;
};

// Two presses of one chord closer than this are a double press.
inline constexpr double kDoublePressSeconds = 0.6;

std::optional<KeyChord> chord_of_key_press(const LayoutMemory& layout, const KeyPress& press);
// One to four chords, the primary first; empty when the press has no chord.
std::vector<KeyChord> candidate_chords(const LayoutMemory& layout, const KeyPress& press);
std::optional<ShortcutMatch> match_candidates(const Keymap& keymap, const std::vector<KeyChord>& candidates,
                                              bool double_press, const ResolveContext& context,
                                              const KeyChord& primary);
std::optional<ShortcutMatch> on_key_press(PressMemory& memory, const LayoutMemory& layout,
                                          const KeyPress& press, bool is_repeat, const Keymap& keymap,
                                          const ResolveContext& context, double time);

}  // namespace vrell
