/*
 * Turns SDL events into the toolkit's own input events. Each SDL event appends zero or more
 * entries to the caller's list, with pointer positions scaled to points and keys looked up by both
 * their place on the keyboard and their meaning in the layout. Clipboard shortcuts become separate
 * events after the key event that caused them. A last function works on the translated list and
 * finds where a drag's release should be split from the moves before it.
 */
#include "vrell-libs/toolkit/shell_sdl/sdl_input.hpp"

#include <array>
#include <utility>

#include "vrell-libs/toolkit/core/constants.hpp"

namespace vrell::tk::sdl {
namespace {

// Only keys without a regular numbering are listed; letters and function keys are filled in by the
// table builder. Keypad keys stay distinct from the top-row digits, while both Return codes give
// Enter.
constexpr std::pair<SDL_Scancode, Key> kScancodes[] = {
    {SDL_SCANCODE_DOWN, Key::ArrowDown}, {SDL_SCANCODE_LEFT, Key::ArrowLeft},
    {SDL_SCANCODE_RIGHT, Key::ArrowRight}, {SDL_SCANCODE_UP, Key::ArrowUp},
    {SDL_SCANCODE_ESCAPE, Key::Escape}, {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace}, {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_RETURN2, Key::Enter}, {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_INSERT, Key::Insert}, {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_HOME, Key::Home}, {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_PAGEUP, Key::PageUp}, {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    {SDL_SCANCODE_COPY, Key::Copy}, {SDL_SCANCODE_CUT, Key::Cut}, {SDL_SCANCODE_PASTE, Key::Paste},
    {SDL_SCANCODE_COMMA, Key::Comma}, {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_SLASH, Key::Slash}, {SDL_SCANCODE_LEFTBRACKET, Key::OpenBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::CloseBracket}, {SDL_SCANCODE_GRAVE, Key::Backtick},
    {SDL_SCANCODE_MINUS, Key::Minus}, {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_EQUALS, Key::Equals}, {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::Quote}, {SDL_SCANCODE_NONUSBACKSLASH, Key::IntlBackslash},
    {SDL_SCANCODE_0, Key::Num0}, {SDL_SCANCODE_1, Key::Num1}, {SDL_SCANCODE_2, Key::Num2},
    {SDL_SCANCODE_3, Key::Num3}, {SDL_SCANCODE_4, Key::Num4}, {SDL_SCANCODE_5, Key::Num5},
    {SDL_SCANCODE_6, Key::Num6}, {SDL_SCANCODE_7, Key::Num7}, {SDL_SCANCODE_8, Key::Num8},
    {SDL_SCANCODE_9, Key::Num9},
    {SDL_SCANCODE_KP_0, Key::Numpad0}, {SDL_SCANCODE_KP_1, Key::Numpad1}, {SDL_SCANCODE_KP_2, Key::Numpad2},
    {SDL_SCANCODE_KP_3, Key::Numpad3}, {SDL_SCANCODE_KP_4, Key::Numpad4}, {SDL_SCANCODE_KP_5, Key::Numpad5},
    {SDL_SCANCODE_KP_6, Key::Numpad6}, {SDL_SCANCODE_KP_7, Key::Numpad7}, {SDL_SCANCODE_KP_8, Key::Numpad8},
    {SDL_SCANCODE_KP_9, Key::Numpad9}, {SDL_SCANCODE_KP_PLUS, Key::NumpadAdd},
    {SDL_SCANCODE_KP_MINUS, Key::NumpadSubtract}, {SDL_SCANCODE_KP_MULTIPLY, Key::NumpadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, Key::NumpadDivide}, {SDL_SCANCODE_KP_PERIOD, Key::NumpadDecimal},
    {SDL_SCANCODE_KP_ENTER, Key::NumpadEnter}, {SDL_SCANCODE_KP_EQUALS, Key::NumpadEqual},
    {SDL_SCANCODE_LSHIFT, Key::ShiftLeft}, {SDL_SCANCODE_RSHIFT, Key::ShiftRight},
    {SDL_SCANCODE_LCTRL, Key::ControlLeft}, {SDL_SCANCODE_RCTRL, Key::ControlRight},
    {SDL_SCANCODE_LALT, Key::AltLeft}, {SDL_SCANCODE_RALT, Key::AltRight},
    {SDL_SCANCODE_LGUI, Key::MetaLeft}, {SDL_SCANCODE_RGUI, Key::MetaRight},
    {SDL_SCANCODE_CAPSLOCK, Key::CapsLock}, {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock}, {SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
    {SDL_SCANCODE_PAUSE, Key::Pause}, {SDL_SCANCODE_APPLICATION, Key::ContextMenu},
    {SDL_SCANCODE_AC_BACK, Key::BrowserBack}, {SDL_SCANCODE_AC_FORWARD, Key::BrowserForward},
    {SDL_SCANCODE_AUDIOPLAY, Key::MediaPlayPause}, {SDL_SCANCODE_MUTE, Key::AudioVolumeMute},
    {SDL_SCANCODE_VOLUMEDOWN, Key::AudioVolumeDown}, {SDL_SCANCODE_VOLUMEUP, Key::AudioVolumeUp},
};

// The offset arithmetic relies on Key listing A to Z, F1 to F12 and F13 to F24 as consecutive
// values; reordering that enum would silently remap keys. Codes not filled in stay empty.
std::array<std::optional<Key>, SDL_NUM_SCANCODES> build_scancode_table() {
  std::array<std::optional<Key>, SDL_NUM_SCANCODES> t{};
  for (const auto& [code, key] : kScancodes) t[code] = key;
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<Key>(static_cast<int>(Key::A) + i);
  // F1-F12 and F13-F24 are two runs in SDL's numbering.
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<Key>(static_cast<int>(Key::F1) + i);
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = static_cast<Key>(static_cast<int>(Key::F13) + i);
  return t;
}

// Returns null for other buttons and then leaves `out` unset, so the result must be tested before
// `out` is read.
PointerButton* button_from(Uint8 b, PointerButton& out) {
  switch (b) {
    case SDL_BUTTON_LEFT: out = PointerButton::Primary; return &out;
    case SDL_BUTTON_RIGHT: out = PointerButton::Secondary; return &out;
    case SDL_BUTTON_MIDDLE: out = PointerButton::Middle; return &out;
    default: return nullptr;
  }
}

}  // namespace

std::optional<Key> key_from_scancode(SDL_Scancode code) {
  static const auto table = build_scancode_table();
  // The code may come from a masked keycode, so the range is checked before indexing.
  if (code < 0 || code >= SDL_NUM_SCANCODES) return std::nullopt;
  return table[code];
}

// Gives the key by the layout's meaning. Space, Enter, Tab, Escape, Backspace and Delete have
// plain control or space codes outside the range below and carry no marker bit, so they yield
// nothing here and the caller uses the scan code.
std::optional<Key> key_from_keycode(SDL_Keycode code) {
  if (code > 0x20 && code < 0x7f) {
    const char c = static_cast<char>(code);
    if (auto k = key_from_name(std::string_view(&c, 1))) return k;
  }
  // Keycodes of non-printing keys are their scan codes with a marker bit.
  if (code & SDLK_SCANCODE_MASK) return key_from_scancode(static_cast<SDL_Scancode>(code & ~SDLK_SCANCODE_MASK));
  return std::nullopt;
}

Modifiers modifiers_from(Uint16 mod) {
  Modifiers m;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  // Command follows Ctrl, so a test for "shift without command" also rules out Ctrl.
  m.command = m.ctrl;
  return m;
}

void translate(const SDL_Event& e, const Translation& how, std::vector<Event>& out) {
  const float s = how.points_per_unit;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      out.push_back(ev::PointerMoved{{static_cast<float>(e.motion.x) * s, static_cast<float>(e.motion.y) * s}});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PointerButton b;
      if (!button_from(e.button.button, b)) break;
      const Vec2 pos{static_cast<float>(e.button.x) * s, static_cast<float>(e.button.y) * s};
      // SDL's mouse events carry no modifiers, so the state is read at translation time; key
      // events below use the state stored with them.
      out.push_back(ev::PointerButton{pos, b, e.type == SDL_MOUSEBUTTONDOWN, modifiers_from(SDL_GetModState())});
      break;
    }
    case SDL_MOUSEWHEEL: {
      // Wheel up moves the content down; precise (fractional) notches.
      float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
      // With flipped scrolling SDL reports the opposite sign; negating brings both directions to
      // one convention.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
      const float notch = constants::kWheelPointsPerNotch;
      // One notch up (y = 1) gives plus one notch of points vertically; one notch right (x = 1)
      // gives minus one horizontally.
      out.push_back(ev::MouseWheel{{-dx * notch, dy * notch}, WheelUnit::Point, TouchPhase::Move,
                                   modifiers_from(SDL_GetModState())});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool pressed = e.type == SDL_KEYDOWN;
      const auto physical = key_from_scancode(e.key.keysym.scancode);
      const auto logical = key_from_keycode(e.key.keysym.sym);
      const Modifiers m = modifiers_from(e.key.keysym.mod);
      // The layout's meaning wins, so shortcuts follow the printed letter: on an AZERTY keyboard
      // the key at the position of Q is A. When the layout gives no known key, the position
      // decides.
      const std::optional<Key> key = logical ? logical : physical;
      if (!key) break;
      out.push_back(ev::Key{*key, physical, pressed, e.key.repeat != 0, m});
      // Holding a shortcut repeats the key event but copies, cuts or pastes only once.
      if (!pressed || e.key.repeat) break;
      const bool cmd = m.command && !m.shift && !m.alt;
      const bool shift_only = m.shift && !m.command && !m.alt;
      // Ctrl+Insert, Shift+Delete and Shift+Insert work beside Ctrl+C, X and V. The dedicated keys
      // act whatever modifiers are held.
      if ((cmd && *key == Key::C) || (cmd && *key == Key::Insert) || *key == Key::Copy) {
        out.push_back(ev::Copy{});
      } else if ((cmd && *key == Key::X) || (shift_only && *key == Key::Delete) || *key == Key::Cut) {
        out.push_back(ev::Cut{});
      } else if ((cmd && *key == Key::V) || (shift_only && *key == Key::Insert) || *key == Key::Paste) {
        // The clipboard is read only when a paste happens; without a reader the event is still
        // sent, with empty text.
        out.push_back(ev::Paste{how.clipboard_text ? how.clipboard_text() : std::string()});
      }
      break;
    }
    case SDL_TEXTINPUT:
      // The cast matters because UTF-8 lead bytes are negative where char is signed and would fail
      // the test. Empty text and control characters are dropped.
      if (static_cast<unsigned char>(e.text.text[0]) >= 0x20 && e.text.text[0] != 0x7f)
        out.push_back(ev::Text{e.text.text});
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(ev::WindowFocused{true}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(ev::WindowFocused{false}); break;
        case SDL_WINDOWEVENT_LEAVE: out.push_back(ev::PointerGone{}); break;
        default: break;
      }
      break;
    default: break;
  }
}

// Returns the index of the first release of a button that was held through a move in this span, or
// the span's size when there is none. `held` carries pressed buttons from one call to the next.
// For press, move, release with nothing held before, the result is 2 and the button stays in
// `held`; a following call that starts at that release sees no move yet, so it passes the release
// and clears the button.
std::size_t drag_release_cut(std::span<const Event> events, unsigned& held) {
  unsigned moved_with = 0;  // the buttons held through a move
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (std::holds_alternative<ev::PointerMoved>(events[i])) {
      moved_with |= held;
    } else if (const auto* b = std::get_if<ev::PointerButton>(&events[i])) {
      const unsigned bit = 1u << static_cast<unsigned>(b->button);
      if (b->pressed) {
        held |= bit;
        // Moves before this press do not belong to its drag.
        moved_with &= ~bit;
      } else {
        // Returning before the bit is cleared keeps `held` true to the events ahead of the cut. A
        // click without a move falls through and makes no cut.
        if ((moved_with & held & bit) != 0) return i;
        held &= ~bit;
      }
    }
  }
  return events.size();
}

}  // namespace vrell::tk::sdl
