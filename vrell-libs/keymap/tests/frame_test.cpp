/*
 * Tests key press matching on its own and then whole keyboard frames, using small keymaps built in
 * each test. The matching tests call chord_of_key_press, candidate_chords and on_key_press
 * directly with hand-made presses and times. The frame tests queue events in a fake input, run
 * process_frame, and check both the matches returned and the events left in the queue for the
 * widgets. The adapter carries state from one frame to the next, so the order of the frames within
 * a test matters.
 */
#include <gtest/gtest.h>

#include "vrell-libs/keymap/frame.hpp"

namespace vrell {
namespace frame_test {

KeyChord ch(bool command, bool ctrl, bool alt, bool shift, Key k) { return {command, ctrl, alt, shift, k}; }
KeyChord cmd(Key k) { return ch(true, false, false, false, k); }

// The "Application" context applies whatever has the focus, so these actions resolve even with the
// empty ResolveContext the tests pass.
Action action(std::string id, KeyChord chord, bool double_press = false) {
  Action a;
  a.id = std::move(id);
  a.title = a.id;
  a.context = "Application";
  a.bindings.push_back({chord, double_press, std::nullopt});
  return a;
}

Keymap keymap(std::vector<Action> actions) {
  return build_keymap(std::move(actions), KeymapConfig{{}, {}, true}, kPlatformOther);
}

ChordModifiers mods(bool command, bool shift = false) { return {command, false, false, shift}; }

// Stands in for the toolkit with plain fields that a test sets before a frame. Taking the events
// empties the queue and putting them back replaces it, so after process_frame the events field
// shows what was left over.
class FakeInput : public KeyboardInput {
 public:
  InputModifiers held;
  double now = 0;
  std::optional<bool> hint;
  std::vector<KeyCharacter> chars;
  std::vector<InputEvent> events;

  InputModifiers modifiers() const override { return held; }
  double time() const override { return now; }
  std::optional<bool> latin_hint() const override { return hint; }
  std::vector<KeyCharacter> key_characters() const override { return chars; }
  std::vector<InputEvent> take_events() override { return std::exchange(events, {}); }
  void put_events(std::vector<InputEvent> e) override { events = std::move(e); }
};

InputEvent key(std::string name, bool pressed = true, bool ctrl = false, bool shift = false,
               std::optional<std::string> physical = std::nullopt) {
  KeyEvent k;
  // The physical key defaults to the same name and has to be set before the next line moves the
  // name away.
  k.physical_key = physical ? physical : std::optional<std::string>(name);
  k.key = std::move(name);
  k.pressed = pressed;
  k.modifiers.ctrl = ctrl;
  // Control is reported in both flags, so a press made with ctrl can match the chords built by
  // cmd().
  k.modifiers.command = ctrl;
  k.modifiers.shift = shift;
  return InputEvent::key_event(std::move(k));
}

const AcceptShortcut kAcceptAll = [](const ShortcutMatch&) { return true; };

TEST(KeyPressMatching, ChordsFollowTheTypedCharacterAndTheLayout) {
  LayoutMemory layout;
  // The typed letter decides, whatever the toolkit's logical key.
  EXPECT_EQ(chord_of_key_press(layout, KeyPress{U'a', mods(true), Key::Q, Key::Q}), cmd(Key::A));
  // A layout without Latin letters falls back to the key's position.
  layout.latin = false;
  // The logical key Num1 is not a letter, so the letter at the physical position, C, is taken.
  EXPECT_EQ(chord_of_key_press(layout, KeyPress{std::nullopt, mods(true), Key::Num1, Key::C}), cmd(Key::C));
  // With nothing learned and no hint, the layout counts as Latin again.
  layout.latin.reset();
  // Letters keep Shift.
  EXPECT_EQ(chord_of_key_press(layout, KeyPress{U'A', mods(false, true), Key::A, Key::A}),
            ch(false, false, false, true, Key::A));
  // Shift and the key typing "+" are Plus without Shift, then the alternatives.
  EXPECT_EQ(candidate_chords(layout, KeyPress{U'+', mods(false, true), Key::Plus, Key::Equals}),
            (std::vector<KeyChord>{ch(false, false, false, false, Key::Plus),
                                   ch(false, false, false, true, Key::Equals),
                                   ch(false, false, false, false, Key::Equals)}));
  // A digit-row key typing a symbol is also tried as its digit.
  EXPECT_EQ(candidate_chords(layout, KeyPress{std::nullopt, mods(true), Key::Minus, Key::Num6}),
            (std::vector<KeyChord>{cmd(Key::Minus), cmd(Key::Num6)}));
  // Neither text nor a key: there is no primary chord, and so there are no alternatives either.
  EXPECT_TRUE(candidate_chords(layout, KeyPress{}).empty());
}

TEST(KeyPressMatching, DoublePresses) {
  // Both actions share one chord and differ only in the double flag, so the id shows which lookup
  // answered.
  const Keymap map = keymap({action("once", cmd(Key::D)), action("twice", cmd(Key::D), true)});
  const LayoutMemory layout;
  const KeyPress press{std::nullopt, mods(true), Key::D, Key::D};
  // Each id belongs to the press at the same index. A gap of 0.5 is inside the limit of 0.6, while
  // 10.6 falls on the limit and is excluded.
  const struct {
    std::vector<double> times;
    std::vector<std::string> ids;
  } cases[] = {
      {{10.0, 10.5}, {"once", "twice"}},
      {{10.0, 10.6}, {"once", "once"}},
      {{10.0, 10.5, 10.8}, {"once", "twice", "once"}},  // a third press starts a new pair
      {{10.0, 9.9}, {"once", "once"}},                 // time running backwards
  };
  for (const auto& c : cases) {
    // Fresh for each case, so the last press of one case cannot pair with the first of the next.
    PressMemory memory;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      const auto m = on_key_press(memory, layout, press, false, map, {}, c.times[i]);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->invocation.id, c.ids[i]) << i;
      EXPECT_EQ(m->double_press, c.ids[i] == "twice");
    }
  }
  // A repeat neither completes nor starts a pair.
  PressMemory memory;
  on_key_press(memory, layout, press, false, map, {}, 1.0);
  // The repeat looks up the single binding and leaves the stored press at 1.0, so the press at 1.2
  // still completes the pair with it.
  EXPECT_EQ(on_key_press(memory, layout, press, true, map, {}, 1.1)->invocation.id, "once");
  EXPECT_EQ(on_key_press(memory, layout, press, false, map, {}, 1.2)->invocation.id, "twice");
}

TEST(KeyboardFrame, ClipboardRequestsTieToTheirKeyPress) {
  const Keymap map = keymap({action("edit.copy", cmd(Key::C)), action("edit.paste", cmd(Key::V))});
  KeyboardAdapter adapter;
  FakeInput input;
  // The toolkit reports one Cmd+C twice, as a key press and as a copy request. It must give one
  // match, and both events must leave the queue together.
  input.events = {key("C", true, true), InputEvent::copy(), key("C", false, true)};
  auto matches = process_frame(adapter, input, map, {}, kAcceptAll);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].match.invocation.id, "edit.copy");
  // The index is the key press's place in the frame's events, not that of the copy request.
  EXPECT_EQ(matches[0].event_index, 0u);
  ASSERT_EQ(input.events.size(), 1u);  // the release only
  EXPECT_FALSE(input.events[0].key.pressed);

  // Without a binding both events reach the widgets.
  const Keymap empty = keymap({});
  input.events = {key("C", true, true), InputEvent::copy()};
  // The copy request stays queued here, so a text field can still do its own copying when no
  // shortcut claims the chord.
  EXPECT_TRUE(process_frame(adapter, input, empty, {}, kAcceptAll).empty());
  EXPECT_EQ(input.events.size(), 2u);

  // A refused match leaves both as well.
  input.events = {key("C", true, true), InputEvent::copy()};
  // Finding a binding is not enough to consume events: the callback has the last word.
  EXPECT_TRUE(process_frame(adapter, input, map, {}, [](const ShortcutMatch&) { return false; }).empty());
  EXPECT_EQ(input.events.size(), 2u);

  // A lone paste is its chord, with the pasted text.
  input.events = {InputEvent::other(7), InputEvent::paste("hello")};
  matches = process_frame(adapter, input, map, {}, kAcceptAll);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].match.invocation.id, "edit.paste");
  // No key event came with the paste, so the chord is made up from the request itself.
  EXPECT_EQ(matches[0].match.chord, cmd(Key::V));
  EXPECT_EQ(matches[0].match.paste_text, "hello");
  ASSERT_EQ(input.events.size(), 1u);
  // Only the paste was consumed; the unrelated event passes through with its token intact.
  EXPECT_EQ(input.events[0].token, 7u);

  // Shift+Insert pastes; its tied request carries the text to the match.
  const Keymap ins = keymap({action("paste.alt", ch(false, false, false, true, Key::Insert))});
  input.events = {key("Insert", true, false, true), InputEvent::paste("x")};
  matches = process_frame(adapter, input, ins, {}, kAcceptAll);
  ASSERT_EQ(matches.size(), 1u);
  // The press supplies the chord and the request supplies the text, joined in one match although
  // the key is not V.
  EXPECT_EQ(matches[0].match.paste_text, "x");
  EXPECT_TRUE(input.events.empty());
}

TEST(KeyboardFrame, TextOfAFiredKeyIsTakenOut) {
  const Keymap map = keymap({action("rename", ch(false, false, false, false, Key::F2)),
                             action("graph.frame", ch(false, false, false, false, Key::F))});
  KeyboardAdapter adapter;
  FakeInput input;
  // The text arrives after the key's release, and it must still be recognized as belonging to the
  // F press. Otherwise a focused widget would type the "f" of a shortcut that has already fired.
  input.events = {key("F", true), key("F", false), InputEvent::text_input("f"), key("F2", true)};
  const auto matches = process_frame(adapter, input, map, {}, kAcceptAll);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].match.invocation.id, "graph.frame");
  EXPECT_EQ(matches[1].match.invocation.id, "rename");
  ASSERT_EQ(input.events.size(), 1u);  // the release
  EXPECT_EQ(input.events[0].kind, InputEvent::Kind::Key);

  // Two presses and one text: the text pairs with the second press only.
  const auto pairing = pair_text_events({key("A"), key("B"), InputEvent::text_input("b")});
  // One entry per event, holding the index of its text: A has none, B has the text at index 2, and
  // the text event itself has none.
  EXPECT_EQ(pairing, (std::vector<std::optional<std::size_t>>{std::nullopt, 2u, std::nullopt}));
}

TEST(KeyboardFrame, LearnsTheLayoutButNotUnderAltGr) {
  KeyboardAdapter adapter;
  FakeInput input;
  const Keymap map = keymap({});
  input.events = {key("AltGraph", true, false, false, "AltGraph"), key("Q", true),
                  InputEvent::text_input("@")};
  process_frame(adapter, input, map, {}, kAcceptAll);
  // The "@" came from AltGr with Q, so it says nothing about what Q types by itself.
  EXPECT_TRUE(adapter.layout.letter_keys.empty());
  // Losing the focus ends AltGr even without its release.
  input.events = {InputEvent::window_focus(false), key("Q", true), InputEvent::text_input("\u00C9")};
  process_frame(adapter, input, map, {}, kAcceptAll);
  // The upper-case É is stored as its lower-case form, and it counts as a Latin letter. AltGr was
  // still down from the previous frame, so learning works here only because the focus loss cleared
  // it.
  EXPECT_EQ(adapter.layout.letter_keys.at(Key::Q), U'\u00E9');
  EXPECT_EQ(adapter.layout.latin, true);

  // A separate memory, so the calls below start with nothing learned.
  LayoutMemory layout;
  learn_key_text(layout, Key::W, {}, "\u0436");  // Cyrillic
  EXPECT_EQ(layout.latin, false);
  learn_key_text(layout, Key::M, {}, "\u00B5");  // micro sign: stored, latin unchanged
  EXPECT_EQ(layout.latin, false);
  EXPECT_EQ(layout.letter_keys.at(Key::M), U'\u00B5');
  learn_key_text(layout, Key::E, mods(true), "e");  // with command: nothing
  learn_key_text(layout, Key::R, {}, "ab");         // two characters: nothing
  learn_key_text(layout, Key::T, {}, "\xFF");       // not UTF-8: nothing
  // Only W and M were stored; the three rejected texts left no entry.
  EXPECT_EQ(layout.letter_keys.size(), 2u);

  // A new layout hint forgets the letters.
  input.hint = false;
  input.events = {};
  // The hint goes from none to false in a frame without events, so the Q learned earlier is
  // dropped by the change of hint alone.
  process_frame(adapter, input, map, {}, kAcceptAll);
  EXPECT_TRUE(adapter.layout.letter_keys.empty());
}

}  // namespace frame_test
}  // namespace vrell
