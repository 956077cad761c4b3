/*
 * Exercises the keymap end to end: small action lists go through build_keymap, and the resulting
 * Keymap is asked through resolve_chord which invocations a key press yields. The early tests
 * check action keys, dropped duplicates and size limits; the later ones check resolution under
 * typing, focus, modal contexts, groups and double presses. The helpers build chords, actions and
 * a default config, so that a test spells out just what it varies.
 */
#include <gtest/gtest.h>

#include "vrell-libs/keymap/resolve.hpp"

namespace vrell {
namespace keymap_test {

KeyChord ch(bool command, bool ctrl, bool alt, bool shift, Key k) { return {command, ctrl, alt, shift, k}; }
KeyChord cmd(Key k) { return ch(true, false, false, false, k); }

// Each chord becomes a single-press binding with no context of its own, so it falls under the
// action's context. Double-press or context-bound bindings are pushed by the tests themselves.
Action action(std::string id, std::vector<KeyChord> chords, olv::Json args = {},
              std::string context = "Application") {
  Action a;
  a.id = std::move(id);
  a.args = std::move(args);
  a.title = a.id;
  a.context = std::move(context);
  for (const KeyChord& c : chords) a.bindings.push_back({c, false, std::nullopt});
  return a;
}

// No modal contexts, no related contexts, and the fallback on, which lets an action fire even
// though its context is neither focused nor related.
KeymapConfig app_config() { return KeymapConfig{{}, {}, true}; }

std::vector<std::string> ids(const Resolution& r) {
  std::vector<std::string> out;
  for (const Invocation& i : r.invocations) out.push_back(i.id);
  return out;
}

TEST(Keymap, ActionKeysAndCanonicalJson) {
  // The entries are given as b, a to show that the key does not depend on insertion order: it
  // comes out as the id, a space and the arguments sorted by name.
  olv::JsonObject ab = olv::JsonObject::from_entries({{"b", 1}, {"a", 2}});
  EXPECT_EQ(action_key(action("x.y", {}, olv::Json(ab))), "x.y {\"a\":2,\"b\":1}");
  // Empty and absent arguments add nothing, not even the space, so both spellings name the same
  // action.
  EXPECT_EQ(action_key(action("x.y", {}, olv::Json(olv::JsonObject{}))), "x.y");
  EXPECT_EQ(action_key(action("x.y", {})), "x.y");

  std::string out;
  // Tab, quote, backslash, newline and the control byte 0x01 are escaped, whereas 0x7F and é go
  // through as they are.
  write_canonical_json(olv::Json(std::string("\t\"\x01\\\n\x7F\u00E9")), out);
  EXPECT_EQ(out, "\"\\t\\\"\\u0001\\\\\\n\x7F\u00E9\"");
  out.clear();
  // "a" is a prefix of "ab" and sorts first; the array keeps its order.
  olv::JsonObject nested = olv::JsonObject::from_entries(
      {{"ab", olv::Json(olv::JsonArray{1, -2, 0.5, true, nullptr})}, {"a", "x"}});
  write_canonical_json(olv::Json(nested), out);
  EXPECT_EQ(out, "{\"a\":\"x\",\"ab\":[1,-2,0.5,true,null]}");
}

TEST(Keymap, DropsDuplicatesAndKeepsLimits) {
  std::vector<Action> actions;
  actions.push_back(action("edit.copy", {cmd(Key::C)}));
  actions.push_back(action("edit.copy", {cmd(Key::K)}));  // same key: dropped with its bindings
  olv::JsonObject ba = olv::JsonObject::from_entries({{"b", 1}, {"a", 2}});
  olv::JsonObject ab = olv::JsonObject::from_entries({{"a", 2}, {"b", 1}});
  // The same id with the same arguments in another order gives one key, so the second action goes,
  // and its Key::H chord with it.
  actions.push_back(action("go", {cmd(Key::G)}, olv::Json(ba)));
  actions.push_back(action("go", {cmd(Key::H)}, olv::Json(ab)));
  Action many = action("many", {});
  // Key codes 0 to 19 begin with Key::A and Key::B. With the repeat of A inserted at position 1
  // the action declares 21 bindings.
  for (int i = 0; i < 20; ++i) many.bindings.push_back({ch(false, false, false, false, static_cast<Key>(i)), false, {}});
  // A chord repeated with the action's own context written out is the same binding.
  many.bindings.insert(many.bindings.begin() + 1, BindingSpec{ch(false, false, false, false, Key::A), false,
                                                              std::string("Application")});
  actions.push_back(many);
  actions.push_back(action(std::string(300, 'x'), {cmd(Key::L)}));  // key too long

  const Keymap map = build_keymap(std::move(actions), app_config(), kPlatformOther);
  // Left over are edit.copy, go and many, at indices 0, 1 and 2.
  ASSERT_EQ(map.actions.size(), 3u);
  // 21 declared, less the repeat, makes 20, of which the first 16 are kept. Slot 1 holding B shows
  // that the repeat was taken out and not counted against the limit.
  EXPECT_EQ(map.bindings[2].size(), 16u);
  EXPECT_EQ(map.bindings[2][1].chord.key, Key::B);
  // A dropped action must leave no chord in the index, or a press would lead to an action that is
  // no longer there.
  EXPECT_FALSE(map.chord_index.contains(ChordKey{cmd(Key::K), false}));
  EXPECT_FALSE(map.chord_index.contains(ChordKey{cmd(Key::H), false}));
  EXPECT_FALSE(map.chord_index.contains(ChordKey{cmd(Key::L), false}));
  EXPECT_EQ(map.key_index.at("go {\"a\":2,\"b\":1}"), 1u);

  std::vector<Action> lots;
  // One action more than the 4096 that are kept.
  for (int i = 0; i < 4097; ++i) lots.push_back(action("a" + std::to_string(i), {}));
  EXPECT_EQ(build_keymap(std::move(lots), app_config(), kPlatformOther).actions.size(), 4096u);
}

// On the other platform Ctrl+S and Command+S reach the same action; on Apple they stay two
// different chords, so Command+S finds nothing. Folding affects the lookup, not the stored
// binding.
TEST(Keymap, FoldsControlIntoCommandExceptOnApple) {
  const KeyChord ctrl_s = ch(false, true, false, false, Key::S);
  for (KeyPlatform p : {kPlatformApple, kPlatformOther}) {
    const Keymap map = build_keymap({action("file.save", {ctrl_s})}, app_config(), p);
    const ResolveContext none;
    EXPECT_EQ(resolve_chord(map, ctrl_s, false, none).kind, Resolution::Kind::Single);
    EXPECT_EQ(resolve_chord(map, cmd(Key::S), false, none).kind,
              p == kPlatformApple ? Resolution::Kind::NoMatch : Resolution::Kind::Single);
    EXPECT_EQ(map.bindings[0][0].chord, ctrl_s);  // kept as declared
  }
}

// With text_input set, undo, Shift with a letter and Delete are left to the text field and yield
// NoMatch, while F5 and Alt+K still fire. The idle context at the end shows that the withheld
// bindings work once nobody is typing.
TEST(ChordResolution, TextGateOnlyWhileTyping) {
  const Keymap map = build_keymap(
      {action("edit.undo", {cmd(Key::Z)}), action("select", {ch(false, false, false, true, Key::A)}),
       action("refresh", {ch(false, false, false, false, Key::F5)}),
       action("delete", {ch(false, false, false, false, Key::Delete)}),
       action("kill", {ch(false, false, true, false, Key::K)})},
      app_config(), kPlatformOther);
  ResolveContext typing;
  typing.text_input = true;
  EXPECT_EQ(resolve_chord(map, cmd(Key::Z), false, typing).kind, Resolution::Kind::NoMatch);
  // Ctrl+Z is folded into Command+Z on this platform, so it is held back just the same.
  EXPECT_EQ(resolve_chord(map, ch(false, true, false, false, Key::Z), false, typing).kind,
            Resolution::Kind::NoMatch);
  EXPECT_EQ(resolve_chord(map, ch(false, false, false, true, Key::A), false, typing).kind,
            Resolution::Kind::NoMatch);
  EXPECT_EQ(resolve_chord(map, ch(false, false, false, false, Key::Delete), false, typing).kind,
            Resolution::Kind::NoMatch);
  EXPECT_EQ(ids(resolve_chord(map, ch(false, false, false, false, Key::F5), false, typing)),
            std::vector<std::string>{"refresh"});
  EXPECT_EQ(ids(resolve_chord(map, ch(false, false, true, false, Key::K), false, typing)),
            std::vector<std::string>{"kill"});

  const ResolveContext idle;
  EXPECT_EQ(ids(resolve_chord(map, ch(false, false, false, false, Key::Delete), false, idle)),
            std::vector<std::string>{"delete"});
  EXPECT_EQ(ids(resolve_chord(map, cmd(Key::Z), false, idle)), std::vector<std::string>{"edit.undo"});
}

// Ctrl+K while typing is held back on Apple and passed on elsewhere, so the result depends on the
// platform the map was built for.
TEST(ChordResolution, ReservedTablesDifferByPlatform) {
  const KeyChord ctrl_k = ch(false, true, false, false, Key::K);
  ResolveContext typing;
  typing.text_input = true;
  const Keymap apple = build_keymap({action("cut.line", {ctrl_k})}, app_config(), kPlatformApple);
  const Keymap other = build_keymap({action("cut.line", {ctrl_k})}, app_config(), kPlatformOther);
  EXPECT_EQ(resolve_chord(apple, ctrl_k, false, typing).kind, Resolution::Kind::NoMatch);
  EXPECT_EQ(resolve_chord(other, ctrl_k, false, typing).kind, Resolution::Kind::Single);

  // An active modal context wins even over the gate.
  Action modal = action("modal.undo", {cmd(Key::Z)}, {}, "Dialog");
  // "Dialog" is declared modal and the fallback is off: the action fires while Dialog is among the
  // active contexts and finds no match without it, even when no text field is in the way.
  const Keymap m = build_keymap({modal}, KeymapConfig{{"Dialog"}, {}, false}, kPlatformOther);
  typing.active_contexts = {"Dialog"};
  EXPECT_EQ(resolve_chord(m, cmd(Key::Z), false, typing).kind, Resolution::Kind::Single);
  typing.active_contexts.clear();
  EXPECT_EQ(resolve_chord(m, cmd(Key::Z), false, ResolveContext{}).kind, Resolution::Kind::NoMatch);
}

TEST(ChordResolution, PrecedenceGroupsAndDoublePress) {
  const KeyChord k = cmd(Key::D);
  Action first = action("first", {k});
  Action second = action("second", {k});
  Action focused = action("focused", {k}, {}, "Graph");
  Action loose = action("loose", {k}, {}, "Elsewhere");

  const Keymap plain = build_keymap({first, second}, app_config(), kPlatformOther);
  // Two ungrouped actions on one chord: the one declared first wins alone.
  const Resolution r = resolve_chord(plain, k, false, {});
  EXPECT_EQ(r.kind, Resolution::Kind::Single);
  EXPECT_EQ(ids(r), std::vector<std::string>{"first"});

  // Actions sharing a chord are returned together, in declaration order, when they carry the same
  // named group. Moving second to the unnamed group ends that, and a single one is picked again.
  first.group = ActionGroup::named("g");
  second.group = ActionGroup::named("g");
  const Keymap grouped = build_keymap({first, second}, app_config(), kPlatformOther);
  EXPECT_EQ(resolve_chord(grouped, k, false, {}).kind, Resolution::Kind::Multiple);
  EXPECT_EQ(ids(resolve_chord(grouped, k, false, {})), (std::vector<std::string>{"first", "second"}));
  second.group = ActionGroup::unnamed();
  EXPECT_EQ(resolve_chord(build_keymap({first, second}, app_config(), kPlatformOther), k, false, {}).kind,
            Resolution::Kind::Single);

  ResolveContext in_graph;
  in_graph.focused_context = "Graph";
  // app is declared first and still loses, since the rank of the context counts before declaration
  // order.
  const Keymap mixed = build_keymap({action("app", {k}), focused}, app_config(), kPlatformOther);
  EXPECT_EQ(ids(resolve_chord(mixed, k, false, in_graph)), std::vector<std::string>{"focused"});
  // Related contexts rank between the focused one and "Application".
  const Keymap related = build_keymap({action("app", {k}), action("rel", {k}, {}, "Canvas")},
                                      KeymapConfig{{}, {{"Canvas", "Graph"}}, false}, kPlatformOther);
  // The pair ties Canvas to Graph, so with Graph focused the Canvas action outranks the
  // Application one.
  EXPECT_EQ(ids(resolve_chord(related, k, false, in_graph)), std::vector<std::string>{"rel"});
  // Without the fallback a loose context never fires.
  const Keymap strict = build_keymap({loose}, KeymapConfig{{}, {}, false}, kPlatformOther);
  EXPECT_EQ(resolve_chord(strict, k, false, in_graph).kind, Resolution::Kind::NoMatch);
  EXPECT_EQ(resolve_chord(build_keymap({loose}, app_config(), kPlatformOther), k, false, in_graph).kind,
            Resolution::Kind::Single);

  Action twice = action("twice", {});
  // The true marks a double press. Single and double presses of one chord are looked up apart, so
  // twice and once can share a chord without competing.
  twice.bindings.push_back({k, true, std::nullopt});
  const Keymap dp = build_keymap({twice, action("once", {k})}, app_config(), kPlatformOther);
  EXPECT_EQ(ids(resolve_chord(dp, k, true, {})), std::vector<std::string>{"twice"});
  EXPECT_EQ(ids(resolve_chord(dp, k, false, {})), std::vector<std::string>{"once"});
}

}  // namespace keymap_test
}  // namespace vrell
