// SDL events to raw events, from hand-made SDL events (no display).
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/shell_sdl/sdl_input.hpp"

namespace vrell::tk {
namespace sdl_input_test {

// The event starts zeroed, so what isn't set here reads as 0. Direction goes into both `type` and
// `key.state`, as SDL itself fills them; `mod` takes KMOD bits.
SDL_Event key_event(bool down, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// Translates the events one after another into a single list, so a test sees their order and also
// which ones gave nothing. `scale` turns SDL positions into points, and the clipboard is a fixed
// text, which keeps the tests off the real one.
std::vector<Event> run(std::initializer_list<SDL_Event> events, float scale = 1.f) {
  std::vector<Event> out;
  sdl::Translation how{scale, [] { return std::string("from clipboard"); }};
  for (const SDL_Event& e : events) sdl::translate(e, how, out);
  return out;
}

TEST(SdlInput, KeyTapsInOneBatchAllArriveInOrderWithTheirPhysicalKeys) {
  // An AZERTY layout: the key at the US "A" position types "q".
  const auto out = run({key_event(true, SDL_SCANCODE_A, 'q'), key_event(false, SDL_SCANCODE_A, 'q'),
                        key_event(true, SDL_SCANCODE_F1, SDLK_F1), key_event(false, SDL_SCANCODE_F1, SDLK_F1),
                        key_event(true, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_LSHIFT, true)});
  ASSERT_EQ(out.size(), 5u);
  // The key follows the layout's symbol and the physical key follows the scancode: scancode A with
  // symbol 'q' gives `Key::Q` and `Key::A`.
  const Key want_key[] = {Key::Q, Key::Q, Key::F1, Key::F1, Key::NumpadAdd};
  const Key want_physical[] = {Key::A, Key::A, Key::F1, Key::F1, Key::NumpadAdd};
  const bool want_pressed[] = {true, false, true, false, true};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& k = std::get<ev::Key>(out[i]);
    EXPECT_EQ(k.key, want_key[i]) << i;
    EXPECT_EQ(k.physical_key, want_physical[i]) << i;
    EXPECT_EQ(k.pressed, want_pressed[i]) << i;
  }
  const auto& last = std::get<ev::Key>(out[4]);
  EXPECT_TRUE(last.repeat);
  EXPECT_TRUE(last.modifiers.shift);
  // F13-F24 follow F12 although SDL numbers them apart.
  const auto f13 = run({key_event(true, SDL_SCANCODE_F13, SDLK_F13)});
  // SDL's scancode for F12 is 69 but for F13 it is 104, so counting on from F1 would miss it.
  EXPECT_EQ(std::get<ev::Key>(f13[0]).key, Key::F13);
}

TEST(SdlInput, ClipboardChordsAddCopyCutAndPasteAfterTheKey) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    int kind;  // 0 none, 1 copy, 2 cut, 3 paste
  } cases[] = {
      {SDL_SCANCODE_C, 'c', KMOD_LCTRL, 1},           {SDL_SCANCODE_X, 'x', KMOD_RCTRL, 2},
      {SDL_SCANCODE_V, 'v', KMOD_LCTRL, 3},           {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LSHIFT, 3},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_LSHIFT, 2}, {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LCTRL, 1},
      {SDL_SCANCODE_C, 'c', 0, 0},                    {SDL_SCANCODE_C, 'c', KMOD_LCTRL | KMOD_LSHIFT, 0},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 0},
  };
  // The key event comes first in each case and the clipboard event, if there is one, second.
  // Ctrl+Shift+C and a plain Delete must give the key alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.sc));
    const auto out = run({key_event(true, c.sc, c.sym, c.mod)});
    ASSERT_EQ(out.size(), c.kind == 0 ? 1u : 2u);
    EXPECT_TRUE(std::holds_alternative<ev::Key>(out[0]));
    if (c.kind == 1) {
      EXPECT_TRUE(std::holds_alternative<ev::Copy>(out[1]));
    } else if (c.kind == 2) {
      EXPECT_TRUE(std::holds_alternative<ev::Cut>(out[1]));
    } else if (c.kind == 3) {
      // `std::get` throws on another kind of event, so this checks the kind as well as the text.
      EXPECT_EQ(std::get<ev::Paste>(out[1]).text, "from clipboard");
    }
  }
  // Releases and repeats never copy again.
  EXPECT_EQ(run({key_event(false, SDL_SCANCODE_C, 'c', KMOD_LCTRL)}).size(), 1u);
  // The one event left is the key itself; a held Ctrl+C must not copy over and over.
  EXPECT_EQ(run({key_event(true, SDL_SCANCODE_C, 'c', KMOD_LCTRL, true)}).size(), 1u);
}

TEST(SdlInput, PointerWheelTextAndFocusInPoints) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 40;
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 10;
  press.button.y = 20;
  SDL_Event extra = press;
  extra.button.button = SDL_BUTTON_X1;  // no toolkit button
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 0.5f;
  wheel.wheel.preciseX = 1.f;
  SDL_Event flipped = wheel;
  flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // SDL's text field is a fixed array, so the copy is bounded and ends with a zero.
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xd8\xb9");
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_Event leave = focus;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;

  const auto out = run({motion, press, extra, wheel, flipped, text, focus, leave}, 0.5f);
  // Eight events give seven: the X1 button yields nothing, so from the wheel on each result sits
  // one place before its input.
  ASSERT_EQ(out.size(), 7u);
  // At scale 0.5 the position (100, 40) becomes (50, 20).
  EXPECT_EQ(std::get<ev::PointerMoved>(out[0]).pos, (Vec2{50.f, 20.f}));
  const auto& b = std::get<ev::PointerButton>(out[1]);
  EXPECT_EQ(b.button, PointerButton::Secondary);
  EXPECT_TRUE(b.pressed);
  EXPECT_EQ(b.pos, (Vec2{5.f, 10.f}));
  // Half a notch up and one notch right: content moves down and left.
  const auto& w = std::get<ev::MouseWheel>(out[2]);
  EXPECT_EQ(w.unit, WheelUnit::Point);
  // A notch comes to 50 points here: one notch right gives x = -50, half a notch up gives y = 25.
  // The flipped wheel below has the same amounts with both signs turned.
  EXPECT_EQ(w.delta, (Vec2{-50.f, 25.f}));
  EXPECT_EQ(std::get<ev::MouseWheel>(out[3]).delta, (Vec2{50.f, -25.f}));
  EXPECT_EQ(std::get<ev::Text>(out[4]).text, "\xd8\xb9");
  EXPECT_FALSE(std::get<ev::WindowFocused>(out[5]).focused);
  EXPECT_TRUE(std::holds_alternative<ev::PointerGone>(out[6]));
}

// A release that follows moves with its button held waits for the next
// frame; a click, even right after a jump, stays in one frame.
TEST(SdlInput, ADragsReleaseIsCutIntoTheNextFrame) {
  const ev::PointerButton press{{10.f, 10.f}, PointerButton::Primary, true, {}};
  const ev::PointerButton release{{90.f, 40.f}, PointerButton::Primary, false, {}};
  const ev::PointerButton right_press{{10.f, 10.f}, PointerButton::Secondary, true, {}};
  const ev::PointerMoved move{{90.f, 40.f}};
  // Held buttons are a bit set: the primary button is bit 1, and the last case expects 2 for the
  // secondary.
  constexpr unsigned kPrimary = 1u;
  struct Case {
    const char* name;
    unsigned held;
    std::vector<Event> events;
    // How many leading events belong to this frame; the rest wait. For press, move, move, release
    // it is 3, which leaves the release for the next frame.
    std::size_t cut;
    // Counts only the events before the cut, so a button whose release was put off is still held.
    unsigned held_after;
  };
  const Case cases[] = {
      {"press, moves and release at once", 0, {press, move, move, release}, 3, kPrimary},
      {"moves and release of a press an earlier frame took", kPrimary, {move, release, press}, 1, kPrimary},
      {"the release cut off before, in the next frame", kPrimary, {release, move}, 2, 0},
      {"a click right after a jump", 0, {move, press, release}, 3, 0},
      {"a click without a move", 0, {press, release, move}, 3, 0},
      {"another button held through the moves", 0, {right_press, move, press, release}, 4, 2u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned held = c.held;
    // `held` is updated in place, hence the copy of the case's value. A release is cut only when a
    // move came after its own press or while an earlier frame's press was held: in the last case
    // the move precedes the primary press, so all four events stay and only the secondary bit
    // remains.
    EXPECT_EQ(sdl::drag_release_cut(c.events, held), c.cut);
    EXPECT_EQ(held, c.held_after);
  }
}

}  // namespace sdl_input_test
}  // namespace vrell::tk
