// Key press matching.
#include "vrell-libs/keymap/press.hpp"

#include <algorithm>

namespace vrell {

namespace {

// Symbols that are themselves typed with Shift.
bool is_shifted_symbol(Key k) noexcept {
  switch (k) {
    case Key::Plus: case Key::Colon: case Key::Pipe: case Key::Questionmark:
    case Key::Exclamationmark: case Key::OpenCurlyBracket: case Key::CloseCurlyBracket:
      return true;
    default:
      return false;
  }
}

// The pairs follow the US layout, such as "!" above 1 and "?" above "/". A key outside the list
// comes back unchanged.
Key unshifted(Key k) noexcept {
  switch (k) {
    case Key::Plus: return Key::Equals;
    case Key::Colon: return Key::Semicolon;
    case Key::Pipe: return Key::Backslash;
    case Key::Questionmark: return Key::Slash;
    case Key::Exclamationmark: return Key::Num1;
    case Key::OpenCurlyBracket: return Key::OpenBracket;
    case Key::CloseCurlyBracket: return Key::CloseBracket;
    default: return k;
  }
}

KeyChord with_key(const ChordModifiers& m, Key k) { return KeyChord{m.command, m.ctrl, m.alt, m.shift, k}; }

bool letter(std::optional<Key> k) { return k && is_letter(*k); }

void add_unique(std::vector<KeyChord>& list, const KeyChord& c) {
  if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

}  // namespace

std::optional<KeyChord> chord_of_key_press(const LayoutMemory& layout, const KeyPress& press) {
  const ChordModifiers& m = press.modifiers;
  // A typed letter settles the chord before the toolkit's keys are looked at: text "a" from the
  // key at position Q gives A. Shift stays in the modifiers.
  if (press.text_char) {
    const std::optional<Key> k = key_for_char(*press.text_char);
    if (letter(k)) return with_key(m, *k);
  }
  // The toolkit's hint wins, then what was learned. With neither, the layout counts as Latin and
  // the fallback to the key's position is skipped.
  const bool latin = layout.latin_hint.value_or(layout.latin.value_or(true));
  if (!press.text_char && !latin) {
    const std::optional<Key> k = letter(press.logical_key) ? press.logical_key : press.physical_key;
    if (letter(k)) return with_key(m, *k);
  }
  // Here the logical key adds nothing to the position, so the learned character is the check: if
  // the Q key last typed "é", the press is not Shift+Q and gets no chord.
  if (m.shift && letter(press.physical_key) &&
      (!press.logical_key || press.logical_key == press.physical_key)) {
    const auto learned = layout.letter_keys.find(*press.physical_key);
    if (learned != layout.letter_keys.end() && key_for_char(learned->second) != press.physical_key)
      return std::nullopt;
  }
  std::optional<Key> k = press.logical_key ? press.logical_key : press.physical_key;
  if (!k) return std::nullopt;
  // Text that gets this far is not a letter, so it overrules a letter key: logical M with text ","
  // becomes Comma.
  if (is_letter(*k) && press.text_char) {
    k = key_for_char(*press.text_char);
    if (!k) return std::nullopt;
  }
  ChordModifiers mods = m;
  // Shift is dropped when it was spent on producing the symbol: Plus typed on the Equals key loses
  // it, Minus on its own key keeps it. If the physical key is unknown or itself a shifted symbol,
  // only a shifted symbol loses it.
  if (is_punctuation(*k) && mods.shift) {
    const std::optional<Key> phys = press.physical_key;
    if (!phys || is_shifted_symbol(*phys)) {
      if (is_shifted_symbol(*k)) mods.shift = false;
    } else if (*k != *phys) {
      mods.shift = false;
    }
  }
  return with_key(mods, *k);
}

std::vector<KeyChord> candidate_chords(const LayoutMemory& layout, const KeyPress& press) {
  std::vector<KeyChord> list;
  const std::optional<KeyChord> primary = chord_of_key_press(layout, press);
  if (!primary) return list;
  list.push_back(*primary);
  // The base key gets Shift back: "!" on the 1 key adds Shift+Num1. The digit rule below yields
  // that chord again, and add_unique drops it.
  if (press.modifiers.shift && !primary->shift && is_shifted_symbol(primary->key))
    add_unique(list, with_key(press.modifiers, unshifted(primary->key)));
  if (primary->key == Key::Equals && primary->shift) {
    add_unique(list, KeyChord{primary->command, primary->ctrl, primary->alt, false, Key::Plus});
  } else if (primary->key == Key::Plus) {
    KeyChord c = *primary;
    c.key = Key::Equals;
    add_unique(list, c);
  }
  if (is_punctuation(primary->key) && press.physical_key && is_digit(*press.physical_key))
    add_unique(list, with_key(press.modifiers, *press.physical_key));
  return list;
}

std::optional<ShortcutMatch> match_candidates(const Keymap& keymap, const std::vector<KeyChord>& candidates,
                                              bool double_press, const ResolveContext& context,
                                              const KeyChord& primary) {
  // Candidate order outranks context: an earlier chord's match wins even if a later chord is bound
  // in a context of stronger precedence.
  for (const KeyChord& c : candidates) {
    Resolution r = resolve_chord(keymap, c, double_press, context);
    if (r.kind == Resolution::Kind::NoMatch || r.invocations.empty()) continue;
    ShortcutMatch m;
    // Copied first, because the next line may move the whole list away.
    m.invocation = r.invocations.front();
    if (r.kind == Resolution::Kind::Multiple) m.all = std::move(r.invocations);
    m.chord = c;
    m.double_press = double_press;
    m.primary = c == primary;
    return m;
  }
  return std::nullopt;
}

std::optional<ShortcutMatch> on_key_press(PressMemory& memory, const LayoutMemory& layout,
                                          const KeyPress& press, bool is_repeat, const Keymap& keymap,
                                          const ResolveContext& context, double time) {
  const std::vector<KeyChord> candidates = candidate_chords(layout, press);
  if (candidates.empty()) return std::nullopt;
  const KeyChord& primary = candidates.front();
  if (is_repeat) return match_candidates(keymap, candidates, false, context, primary);
  std::optional<ShortcutMatch> doubled;
  // Only primary chords are compared, and the window is half open: after a press at 10.0, one at
  // 10.5 pairs and one at 10.6 does not.
  if (memory && memory->chord == primary && !memory->fired_double &&
      memory->focused_context == context.focused_context && time >= memory->time &&
      time < memory->time + kDoublePressSeconds)
    doubled = match_candidates(keymap, candidates, true, context, primary);
  // Written after the check above, which needs the previous press, and even when nothing matches.
  // Only a double press that found a binding sets fired_double, so otherwise this press can still
  // pair with the next one.
  memory = PreviousPress{context.focused_context, time, primary, doubled.has_value()};
  if (doubled) return doubled;
  return match_candidates(keymap, candidates, false, context, primary);
}

}  // namespace vrell
