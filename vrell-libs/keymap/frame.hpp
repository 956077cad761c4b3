#pragma once
// Keyboard frame processing: once per frame the keyboard adapter reads the
// frame's input events, learns what the keyboard layout types, matches every
// key press against the keymap and takes the events that fired an action out
// of the input.
//
// The input side is a plain event record and a small interface, so any GUI
// toolkit can serve it: keys are named with the toolkit's key names (see
// `key_from_toolkit`), and events of other kinds travel as opaque tokens.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vrell-libs/keymap/press.hpp"

namespace vrell {

struct InputModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;  // the ⌘ key
  bool command = false;  // the platform's command modifier
};

struct KeyEvent {
  std::string key;                          // the toolkit's logical key name
  std::optional<std::string> physical_key;  // the toolkit's physical key name
  bool pressed = false;
  bool repeat = false;
  InputModifiers modifiers;
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    Copy,         // copy request
    Cut,          // cut request
    Paste,        // paste request with `text`
    Text,         // text input with `text`
    Key,          // `key`
    WindowFocus,  // `focused`: the window now has the focus
    Other,        // any other event, kept as the toolkit's `token`
  };
  Kind kind = Kind::Other;
  std::string text;
  KeyEvent key;
  bool focused = false;
  std::uint64_t token = 0;

  static InputEvent copy() { return {Kind::Copy, {}, {}, false, 0}; }
  static InputEvent cut() { return {Kind::Cut, {}, {}, false, 0}; }
  static InputEvent paste(std::string t) { return {Kind::Paste, std::move(t), {}, false, 0}; }
  static InputEvent text_input(std::string t) { return {Kind::Text, std::move(t), {}, false, 0}; }
  static InputEvent key_event(KeyEvent k) { return {Kind::Key, {}, std::move(k), false, 0}; }
  static InputEvent window_focus(bool f) { return {Kind::WindowFocus, {}, {}, f, 0}; }
  static InputEvent other(std::uint64_t t) { return {Kind::Other, {}, {}, false, t}; }
};

// The character a physical key typed recently, as the toolkit reports it.
struct KeyCharacter {
  std::string physical_key;
  char32_t character = 0;
};

// What the adapter needs of the toolkit's input for one frame.
class KeyboardInput {
 public:
  virtual ~KeyboardInput() = default;
  virtual InputModifiers modifiers() const = 0;  // held now
  virtual double time() const = 0;               // the input time, seconds
  virtual std::optional<bool> latin_hint() const = 0;
  // Recently pressed keys and their characters, oldest first.
  virtual std::vector<KeyCharacter> key_characters() const = 0;
  virtual std::vector<InputEvent> take_events() = 0;
  virtual void put_events(std::vector<InputEvent> events) = 0;
};

struct KeyboardAdapter {
  PressMemory press;
  LayoutMemory layout;
  bool altgr_held = false;
};

struct FrameMatch {
  ShortcutMatch match;
  std::size_t event_index = 0;
};

struct ClipboardTie {
  std::size_t request = 0;  // event index of the copy, cut or paste request
  std::optional<std::string> paste_text;
};

ChordModifiers event_chord_modifiers(const InputModifiers& m, KeyPlatform platform) noexcept;

// The text character a physical key typed, searched from the newest entry.
std::optional<char32_t> key_character(const std::vector<KeyCharacter>& chars,
                                      const std::optional<std::string>& physical_key);
// The key press of a pressed key event.
KeyPress key_press_of(const KeyEvent& event, KeyPlatform platform, const std::vector<KeyCharacter>& chars);

std::vector<std::optional<std::size_t>> pair_text_events(const std::vector<InputEvent>& events);
void learn_key_text(LayoutMemory& layout, Key key, const ChordModifiers& modifiers, std::string_view text);
void learn_layout(KeyboardAdapter& adapter, const std::vector<InputEvent>& events,
                  const std::vector<std::optional<std::size_t>>& pairing, KeyPlatform platform);
std::vector<std::optional<ClipboardTie>> clipboard_pairing(const std::vector<InputEvent>& events,
                                                           const LayoutMemory& layout, KeyPlatform platform,
                                                           const std::vector<KeyCharacter>& chars);

using AcceptShortcut = std::function<bool(const ShortcutMatch&)>;

// Matches the frame's key presses and clipboard requests; the events that
// fired an accepted match (and the text they typed) are taken out of the
// input, every other event is put back in order.
std::vector<FrameMatch> process_frame(KeyboardAdapter& adapter, KeyboardInput& input, const Keymap& keymap,
                                      const ResolveContext& context, const AcceptShortcut& accept);

}  // namespace vrell
