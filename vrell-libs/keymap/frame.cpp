// Keyboard frame processing.
#include "vrell-libs/keymap/frame.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "core/text.hpp"

namespace vrell {

namespace {

using Kind = InputEvent::Kind;

bool is_request(Kind k) { return k == Kind::Copy || k == Kind::Cut || k == Kind::Paste; }

bool is_latin_letter(char32_t c) {
  return (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) || (c >= 0xC0 && c <= 0x24F) ||
         (c >= 0x1E00 && c <= 0x1EFF);
}

// The first character of the full Unicode lower-case mapping of c.
char32_t first_of_lower_case(char32_t c) {
  UChar src[2];
  int32_t n = 0;
  UBool error = false;
  U16_APPEND(src, n, 2, static_cast<UChar32>(c), error);
  if (error) return c;
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToLower(dst, 8, src, n, "", &status);
  if (U_FAILURE(status) || len <= 0 || len > 8) return c;
  int32_t i = 0;
  UChar32 first;
  U16_NEXT(dst, i, len, first);
  return static_cast<char32_t>(first);
}

enum class RequestState : unsigned char { Open, Used, Left };

}  // namespace

ChordModifiers event_chord_modifiers(const InputModifiers& m, KeyPlatform platform) noexcept {
  if (platform == kPlatformApple) return {m.mac_cmd || m.command, m.ctrl, m.alt, m.shift};
  return {m.ctrl || m.command, false, m.alt, m.shift};
}

std::optional<char32_t> key_character(const std::vector<KeyCharacter>& chars,
                                      const std::optional<std::string>& physical_key) {
  if (!physical_key) return std::nullopt;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it)
    if (it->physical_key == *physical_key) return it->character;
  return std::nullopt;
}

KeyPress key_press_of(const KeyEvent& event, KeyPlatform platform, const std::vector<KeyCharacter>& chars) {
  KeyPress p;
  p.text_char = key_character(chars, event.physical_key);
  p.modifiers = event_chord_modifiers(event.modifiers, platform);
  p.logical_key = key_from_toolkit(event.key);
  if (event.physical_key) p.physical_key = key_from_toolkit(*event.physical_key);
  return p;
}

std::vector<std::optional<std::size_t>> pair_text_events(const std::vector<InputEvent>& events) {
  std::vector<std::optional<std::size_t>> pairing(events.size());
  std::optional<std::size_t> text;
  for (std::size_t i = events.size(); i-- > 0;) {
    const InputEvent& e = events[i];
    if (e.kind == Kind::Text && !e.text.empty()) {
      text = i;
    } else if (e.kind == Kind::Key && e.key.pressed) {
      pairing[i] = text;
      text.reset();
    }
  }
  return pairing;
}

void learn_key_text(LayoutMemory& layout, Key key, const ChordModifiers& modifiers, std::string_view text) {
  if (modifiers.command || modifiers.ctrl || modifiers.alt) return;
  const olv::Utf8Char d = olv::decode_utf8(text, 0);
  if (d.length == 0 || d.length != text.size()) return;
  if (!is_letter(key)) return;
  const char32_t c = d.code;
  if (c != 0xAA && c != 0xB5 && c != 0xBA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
    layout.latin = is_latin_letter(c);
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
  char32_t lower = c;
  if (c >= 'A' && c <= 'Z') lower = c - 'A' + 'a';
  else if (c >= 0xC0) lower = first_of_lower_case(c);
  layout.letter_keys[key] = lower;
}

void learn_layout(KeyboardAdapter& adapter, const std::vector<InputEvent>& events,
                  const std::vector<std::optional<std::size_t>>& pairing, KeyPlatform platform) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    if (e.kind == Kind::WindowFocus && !e.focused) adapter.altgr_held = false;
    if (e.kind != Kind::Key) continue;
    if (e.key.physical_key == kToolkitAltGr) adapter.altgr_held = e.key.pressed;
    if (adapter.altgr_held || i >= pairing.size() || !pairing[i] || !e.key.physical_key) continue;
    const std::optional<Key> physical = key_from_toolkit(*e.key.physical_key);
    if (!physical) continue;
    learn_key_text(adapter.layout, *physical, event_chord_modifiers(e.key.modifiers, platform),
                   events[*pairing[i]].text);
  }
}

std::vector<std::optional<ClipboardTie>> clipboard_pairing(const std::vector<InputEvent>& events,
                                                           const LayoutMemory& layout, KeyPlatform platform,
                                                           const std::vector<KeyCharacter>& chars) {
  std::vector<std::optional<ClipboardTie>> ties(events.size());
  std::optional<std::size_t> copy, cut, paste;
  for (std::size_t i = events.size(); i-- > 0;) {
    const InputEvent& e = events[i];
    if (e.kind == Kind::Copy) copy = i;
    else if (e.kind == Kind::Cut) cut = i;
    else if (e.kind == Kind::Paste) paste = i;
    if (e.kind != Kind::Key || !e.key.pressed) continue;
    const std::optional<KeyChord> c = chord_of_key_press(layout, key_press_of(e.key, platform, chars));
    if (!c) continue;
    std::optional<std::size_t>* slot = nullptr;
    if (c->command && c->key == Key::C) slot = &copy;
    else if (c->command && c->key == Key::V) slot = &paste;
    else if (c->command && c->key == Key::X) slot = &cut;
    else if (c->key == Key::Insert && c->shift) slot = &paste;
    else if (c->key == Key::Insert && (c->command || c->ctrl)) slot = &copy;
    else if (c->key == Key::Delete && c->shift) slot = &cut;
    if (slot == nullptr || !*slot) continue;
    ClipboardTie tie{**slot, std::nullopt};
    if (events[tie.request].kind == Kind::Paste) tie.paste_text = events[tie.request].text;
    ties[i] = std::move(tie);
    slot->reset();
  }
  return ties;
}

std::vector<FrameMatch> process_frame(KeyboardAdapter& adapter, KeyboardInput& input, const Keymap& keymap,
                                      const ResolveContext& context, const AcceptShortcut& accept) {
  const KeyPlatform platform = keymap.platform;
  const ChordModifiers now = event_chord_modifiers(input.modifiers(), platform);
  const double time = input.time();
  std::vector<InputEvent> events = input.take_events();
  const std::vector<KeyCharacter> chars = input.key_characters();

  const auto pairing = pair_text_events(events);
  if (const std::optional<bool> hint = input.latin_hint()) {
    if (hint != adapter.layout.latin_hint) adapter.layout.letter_keys.clear();
    adapter.layout.latin_hint = hint;
  }
  learn_layout(adapter, events, pairing, platform);
  const auto ties = clipboard_pairing(events, adapter.layout, platform, chars);

  std::vector<RequestState> state(events.size(), RequestState::Open);
  std::vector<bool> keep(events.size(), true);
  std::vector<FrameMatch> matches;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    if (is_request(e.kind)) {
      if (state[i] == RequestState::Used) {
        keep[i] = false;
      } else if (state[i] == RequestState::Open) {
        // A request no key press of this frame caused: matched as its chord.
        KeyPress p;
        p.modifiers = ChordModifiers{true, now.ctrl, now.alt, now.shift};
        if (e.kind == Kind::Copy) {
          p.logical_key = Key::C;
        } else if (e.kind == Kind::Cut) {
          p.logical_key = Key::X;
          if (now.shift && !now.command) p = KeyPress{{}, {false, now.ctrl, now.alt, true}, Key::Delete, {}};
        } else {
          p.logical_key = Key::V;
          if (now.shift && !now.command) p = KeyPress{{}, {false, now.ctrl, now.alt, true}, Key::Insert, {}};
        }
        std::optional<ShortcutMatch> m =
            on_key_press(adapter.press, adapter.layout, p, false, keymap, context, time);
        if (m && e.kind == Kind::Paste) m->paste_text = e.text;
        if (m && accept(*m)) {
          matches.push_back({std::move(*m), i});
          keep[i] = false;
        }
      }
      continue;
    }
    if (e.kind != Kind::Key || !e.key.pressed) continue;
    const KeyPress p = key_press_of(e.key, platform, chars);
    std::optional<ShortcutMatch> m =
        on_key_press(adapter.press, adapter.layout, p, e.key.repeat, keymap, context, time);
    const std::optional<ClipboardTie>& tie = ties[i];
    if (m && tie) m->paste_text = tie->paste_text;
    if (m && accept(*m)) {
      matches.push_back({std::move(*m), i});
      keep[i] = false;
      if (tie) state[tie->request] = RequestState::Used;
      if (pairing[i] && !p.modifiers.command && !p.modifiers.ctrl) keep[*pairing[i]] = false;
    } else if (tie) {
      state[tie->request] = RequestState::Left;
    }
  }
  std::vector<InputEvent> kept;
  kept.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i)
    if (keep[i]) kept.push_back(std::move(events[i]));
  input.put_events(std::move(kept));
  return matches;
}

}  // namespace vrell
