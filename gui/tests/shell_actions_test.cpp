/*
 * Pins down the table of menu actions and what is derived from it: the JSON listing, the gate, the
 * default key bindings and the shortcut texts. The row counts tie the tests together, since 66
 * rows less 8 separators leave the 58 listed entries. Binding checks go from a menu chord text
 * through parsing and folding to the keymap's chord index, or through `resolve_chord` to the
 * action it yields. No session or frame is needed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/command_catalogue.hpp"
#include "gui/shell/actions.hpp"
#include "vrell-libs/keymap/resolve.hpp"

namespace olv::gui {
namespace shell_actions_test {

// Reads the chord index directly, so a shared chord gives every id bound to it, in index order.
// The chord is folded for the keymap's platform first because the lookup key holds a folded chord.
// An unbound chord gives an empty list.
std::vector<std::string> bound_ids(const vrell::Keymap& km, std::string_view chord_text) {
  const auto chord = parse_menu_chord(chord_text);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value; the early return below guards the dereference.
  EXPECT_TRUE(chord) << chord_text;
  std::vector<std::string> ids;
  if (!chord) return ids;
  const vrell::KeyChord folded = vrell::fold_chord(*chord, km.platform);
  const auto it = km.chord_index.find(vrell::ChordKey{folded, false});
  if (it == km.chord_index.end()) return ids;
  for (const auto& [action, binding] : it->second) ids.push_back(km.actions[action].id);
  return ids;
}

TEST(ActionTable, RowsSeparatorsShortcutsAndSubmenusAreContiguous) {
  const auto table = action_table();
  ASSERT_EQ(table.size(), 66u);
  std::size_t separators = 0, shortcuts = 0;
  std::set<std::string_view> seen_menus, seen_submenus;
  std::string_view last_menu, last_submenu;
  for (const MenuItemSpec& r : table) {
    if (r.label == "-") {
      ++separators;
      EXPECT_TRUE(r.id.empty());
    }
    shortcuts += r.shortcut.has_value();
    // A name is inserted only when it differs from the row before, so a second insert of the same
    // name means other rows came between. Menus in the order File, Edit, File would fail at the
    // third row.
    if (r.menu != last_menu) {
      EXPECT_TRUE(seen_menus.insert(r.menu).second) << r.menu << " is split";
    }
    if (r.submenu && *r.submenu != last_submenu) {
      EXPECT_TRUE(seen_submenus.insert(*r.submenu).second) << *r.submenu << " is split";
    }
    last_menu = r.menu;
    // A row without a submenu resets this to empty, so a submenu interrupted by plain rows and
    // then resumed counts as split.
    last_submenu = r.submenu.value_or("");
  }
  EXPECT_EQ(separators, 8u);
  EXPECT_EQ(shortcuts, 20u);
  EXPECT_EQ(table.front().id, "ui.newGraph");
  EXPECT_EQ(table.back().id, "ui.about");
}

TEST(ActionTable, MenuListRowsLeaveOutSeparatorsAndFollowTheGate) {
  std::size_t asked = 0;
  const Json all = menu_list_entries(255, [&](std::string_view) { ++asked; return true; });
  ASSERT_TRUE(all.is_array());
  EXPECT_EQ(all.if_array()->size(), 58u);
  // The predicate runs once per listed row, and separators never reach it.
  EXPECT_EQ(asked, 58u);
  EXPECT_EQ(json_text((*all.if_array())[0]),
            R"({"enabled":true,"id":"ui.newGraph","implemented":true,"label":"Graph...","menu":"File","shortcut":"Ctrl+N","submenu":"New"})");
  EXPECT_EQ(json_text((*all.if_array())[2]),
            R"({"enabled":true,"id":"file.newPackage","implemented":true,"label":"Empty package","menu":"File","shortcut":null,"submenu":"New"})");

  // A window holds the gate: nothing is enabled and nothing is asked.
  asked = 0;
  // The predicate would still say yes, so the false values can come only from the gate.
  const Json held = menu_list_entries(3, [&](std::string_view) { ++asked; return true; });
  for (const Json& row : *held.if_array())
    EXPECT_EQ(row.get("enabled")->as_bool(), false);
  EXPECT_EQ(asked, 0u);

  // A file dialog holds it: the four file rows of the table ask, the rest are off.
  std::vector<std::string> enabled;
  // The gate and the predicate must both agree: the gate lets `file.importVector` through, the
  // predicate refuses it, and three of the four file rows stay enabled.
  const Json dialog = menu_list_entries(1, [](std::string_view id) { return id != "file.importVector"; });
  for (const Json& row : *dialog.if_array())
    if (*row.get("enabled")->as_bool()) enabled.emplace_back(row.get("id")->if_string()->view());
  EXPECT_EQ(enabled, (std::vector<std::string>{"file.open", "file.saveAs", "file.importBitmap"}));
}

TEST(ActionTable, GateOneAllowsExactlyTheFiveFileActions) {
  std::set<std::string> allowed;
  // Ids added by hand widen the check beyond the table: `file.saveCopyAs` passes gate 1 without
  // being one of the table's file rows. An id listed twice does no harm, as the results go into a
  // set.
  std::vector<std::string> ids{"file.saveCopyAs", "file.save", "edit.undo", "ui.quit", "file.exportMaterial"};
  for (const MenuItemSpec& r : action_table()) ids.emplace_back(r.id);
  for (const std::string& id : ids) {
    if (action_gate_allows(1, id)) allowed.insert(id);
    EXPECT_TRUE(action_gate_allows(255, id));
    // `int(g)` makes a failure print the gate as a number; a `std::uint8_t` would be streamed as a
    // character.
    for (std::uint8_t g : {0, 2, 3, 4}) EXPECT_FALSE(action_gate_allows(g, id)) << int(g) << " " << id;
  }
  EXPECT_EQ(allowed, (std::set<std::string>{"file.open", "file.saveAs", "file.saveCopyAs", "file.importBitmap",
                                            "file.importVector"}));
}

TEST(ActionTable, DefaultBindingsTakeTheTableFirstThenTheCatalogue) {
  const auto pairs = default_shortcut_pairs();
  ASSERT_GE(pairs.size(), 20u);
  EXPECT_EQ(pairs.front(), (std::pair<std::string, std::string>{"ui.newGraph", "Ctrl+N"}));
  std::size_t select_all = 0;
  for (const auto& [id, text] : pairs) select_all += id == "edit.selectAll";
  EXPECT_EQ(select_all, 1u) << "a table id is not listed again from the catalogue";

  const vrell::Keymap km = default_key_bindings(PlatformKind::Other);
  EXPECT_EQ(bound_ids(km, "Shift+D"), (std::vector<std::string>{"graph.node.disable"}));
  // Order matters here: the table's id comes before the catalogue's for the same chord, and the
  // resolution below picks the first.
  EXPECT_EQ(bound_ids(km, "Ctrl+N"), (std::vector<std::string>{"ui.newGraph", "file.new"}));
  EXPECT_EQ(bound_ids(km, "Ctrl+Shift+E"), (std::vector<std::string>{"ui.export", "file.export"}));
  EXPECT_EQ(bound_ids(km, "Ctrl+Shift+V"), (std::vector<std::string>{"edit.pasteWithoutLinks"}));
  EXPECT_EQ(bound_ids(km, "Ctrl+A"), (std::vector<std::string>{"edit.selectAll"}));
  EXPECT_EQ(bound_ids(km, "Alt+ArrowLeft"), (std::vector<std::string>{"ui.graph.parent"}));
  // Redo answers both of its usual chords.
  EXPECT_EQ(bound_ids(km, "Ctrl+Y"), (std::vector<std::string>{"edit.redo"}));
  EXPECT_EQ(bound_ids(km, "Ctrl+Shift+Z"), (std::vector<std::string>{"edit.redo"}));

  // The keymap yields the table's action for a shared chord.
  const vrell::Resolution r = vrell::resolve_chord(km, *parse_menu_chord("Ctrl+N"), false, {});
  ASSERT_EQ(r.kind, vrell::Resolution::Kind::Single);
  EXPECT_EQ(r.invocations[0].id, "ui.newGraph");

  // "Ctrl" is the command key on Apple systems, Control elsewhere.
  const vrell::Keymap apple = default_key_bindings(PlatformKind::Apple);
  EXPECT_EQ(apple.platform, vrell::kPlatformApple);
  vrell::KeyChord cmd_z{.command = true, .key = vrell::Key::Z};
  EXPECT_EQ(vrell::resolve_chord(apple, cmd_z, false, {}).invocations.at(0).id, "edit.undo");
  vrell::KeyChord ctrl_z{.ctrl = true, .key = vrell::Key::Z};
  // The same chord is undo on the other platform, so a plain Control must not be folded into
  // Command on Apple.
  EXPECT_EQ(vrell::resolve_chord(apple, ctrl_z, false, {}).kind, vrell::Resolution::Kind::NoMatch);
  EXPECT_EQ(vrell::resolve_chord(km, ctrl_z, false, {}).invocations.at(0).id, "edit.undo");

  // A text the keymap cannot read gives no binding.
  EXPECT_TRUE(default_binding_entries({{"x.bad", "Ctrl+Nothing"}, {"x.empty", ""}}).empty());
  const auto entries = default_binding_entries({{"x.ok", "Shift+F2"}});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].title, "x.ok");
  EXPECT_EQ(entries[0].context, "Application");
}

// Display texts shorten the arrow names and show Ctrl as Cmd on Apple. A text that does not parse
// comes back unchanged, as "Ctrl+Nothing" does.
TEST(ActionTable, ShortcutTextsPerPlatform) {
  struct Case {
    PlatformKind kind;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {PlatformKind::Other, "Alt+ArrowLeft", "Alt+Left"},
      {PlatformKind::Other, "Ctrl+Shift+S", "Ctrl+Shift+S"},
      {PlatformKind::Windows, "Ctrl+Z", "Ctrl+Z"},
      {PlatformKind::Other, "Shift+F2", "Shift+F2"},
      {PlatformKind::Other, "Delete", "Delete"},
      {PlatformKind::Apple, "Ctrl+Z", "Cmd+Z"},
      {PlatformKind::Apple, "Ctrl+Shift+S", "Cmd+Shift+S"},
      {PlatformKind::Apple, "Alt+ArrowLeft", "Alt+Left"},
      {PlatformKind::Other, "Ctrl+Nothing", "Ctrl+Nothing"},
      {PlatformKind::Apple, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shortcut_text(c.kind, c.text), c.shown) << c.text;
}

// Any id that starts with "ui." counts, even with nothing after the dot, and case matters. Other
// ids must match in full: "edit.undo" passes and "edit.undo2" does not.
TEST(ActionTable, ImplementedIds) {
  const std::pair<const char*, bool> cases[] = {
      {"ui", false},      {"u.", false},       {"ui.", true},       {"ui.x", true},     {"ui.view.graph", true},
      {"edit.undo", true}, {"edit.undo2", false}, {"", false},       {"file.open", true}, {"Ui.x", false},
  };
  for (const auto& [id, implemented] : cases) EXPECT_EQ(action_implemented(id), implemented) << id;
  for (const MenuItemSpec& r : action_table())
    if (r.label != "-") {
      EXPECT_TRUE(action_implemented(r.id)) << r.id;
    }
}

}  // namespace shell_actions_test
}  // namespace olv::gui
