// The action table and what is derived from it.
#include "gui/shell/actions.hpp"

#include <algorithm>
#include <array>

#include "engine/command_catalogue.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

namespace {

using std::nullopt;

// The submenu comes before the shortcut, so a row with a shortcut but no submenu has to pass
// nullopt in between.
constexpr MenuItemSpec row(std::string_view menu, std::string_view label, std::string_view id,
                           std::optional<std::string_view> submenu = nullopt,
                           std::optional<std::string_view> shortcut = nullopt) {
  return MenuItemSpec{menu, label, id, submenu, shortcut};
}
// A separator is a row with the label "-" and an empty id; it has no shortcut, so it never yields
// a key binding.
constexpr MenuItemSpec separator(std::string_view menu) { return MenuItemSpec{menu, "-", "", nullopt, nullopt}; }

// Row order is kept by the code that walks the table, and shortcuts are collected in it. The size
// is written out: when a row is added, the number must grow or the code does not compile; when one
// is removed without lowering it, an empty row is left at the end. "Ctrl" in a shortcut stands for
// the command modifier, as parse_menu_chord reads it.
constexpr std::array<MenuItemSpec, 66> kActionTable = {{
    row("File", "Graph...", "ui.newGraph", "New", "Ctrl+N"),
    row("File", "Function Graph...", "ui.newFunctionGraph", "New"),
    row("File", "Empty package", "file.newPackage", "New"),
    row("File", "Open...", "file.open", nullopt, "Ctrl+O"),
    separator("File"),
    row("File", "Save", "file.save", nullopt, "Ctrl+S"),
    row("File", "Save as...", "file.saveAs", nullopt, "Ctrl+Shift+S"),
    row("File", "Close all", "ui.closeAll"),
    separator("File"),
    row("File", "Import bitmap...", "file.importBitmap"),
    row("File", "Import vector graphics...", "file.importVector"),
    row("File", "Export outputs...", "ui.export", nullopt, "Ctrl+Shift+E"),
    row("File", "Export material...", "file.exportMaterial"),
    row("File", "Send to Dunmere", "file.sendToDunmere"),
    row("File", "Reload resources", "ui.reloadResources"),
    separator("File"),
    row("File", "Exit", "ui.quit", nullopt, "Ctrl+Q"),
    row("Edit", "Undo", "edit.undo", nullopt, "Ctrl+Z"),
    row("Edit", "Redo", "edit.redo", nullopt, "Ctrl+Y"),
    separator("Edit"),
    row("Edit", "Copy", "edit.copy", nullopt, "Ctrl+C"),
    row("Edit", "Cut", "edit.cut", nullopt, "Ctrl+X"),
    row("Edit", "Paste", "edit.paste", nullopt, "Ctrl+V"),
    row("Edit", "Duplicate", "edit.duplicate", nullopt, "Ctrl+D"),
    row("Edit", "Delete", "edit.delete", nullopt, "Delete"),
    row("Edit", "Delete and relink", "edit.deleteRelink", nullopt, "Backspace"),
    row("Edit", "Select all", "edit.selectAll", nullopt, "Ctrl+A"),
    row("Edit", "Edit node graph", "graph.node.edit", nullopt, "Ctrl+E"),
    row("Edit", "Parent graph", "ui.graph.parent", nullopt, "Alt+ArrowLeft"),
    separator("Edit"),
    row("Edit", "Preferences...", "ui.preferences"),
    row("Tools", "Compute graph", "graph.cook"),
    row("Tools", "Snap to grid", "ui.graph.snapToGrid"),
    row("Tools", "Compute nodes thumbnails", "ui.graph.computeThumbnails"),
    row("Tools", "Clear nodes thumbnails", "ui.graph.clearThumbnails", nullopt, "F5"),
    row("Tools", "Previous pin", "ui.graph.previousPin", nullopt, "Shift+F2"),
    row("Tools", "Next pin", "ui.graph.nextPin", nullopt, "F2"),
    row("Tools", "View outputs in 3D view", "ui.graph.viewOutputs"),
    row("Tools", "Reset and view outputs in 3D view", "ui.graph.resetViewOutputs"),
    row("Tools", "Clear cache", "ui.clearCache"),
    row("Tools", "256 px", "ui.preview.256", "Preview size"),
    row("Tools", "512 px", "ui.preview.512", "Preview size"),
    row("Tools", "1024 px", "ui.preview.1024", "Preview size"),
    row("Tools", "2048 px", "ui.preview.2048", "Preview size"),
    row("Tools", "Full size", "ui.preview.0", "Preview size"),
    row("Tools", "Create graph from selection", "graph.createFromSelection"),
    row("Windows", "Explorer", "ui.view.explorer"),
    row("Windows", "Graph", "ui.view.graph"),
    row("Windows", "Properties", "ui.view.properties"),
    row("Windows", "Console", "ui.view.console"),
    row("Windows", "3D View", "ui.view.3d"),
    row("Windows", "2D View", "ui.view.2d"),
    row("Windows", "Library", "ui.view.library"),
    row("Windows", "History", "ui.view.history"),
    separator("Windows"),
    row("Windows", "Reset layout", "ui.resetLayout"),
    row("Help", "Home screen...", "ui.home"),
    row("Help", "Documentation...", "ui.help.docs"),
    row("Help", "Shortcuts list...", "ui.help.shortcuts"),
    separator("Help"),
    row("Help", "Join the community (Discord)...", "ui.help.discord"),
    row("Help", "Tamsel website...", "ui.help.website"),
    row("Help", "Report a bug...", "ui.help.bug"),
    separator("Help"),
    row("Help", "Check for updates...", "ui.help.checkForUpdates"),
    row("Help", "About Olvenic...", "ui.about"),
}};

}  // namespace

// The span points at constant data with static storage, so callers may keep it.
std::span<const MenuItemSpec> action_table() { return kActionTable; }

// iOS counts as Apple together with macOS; a system that is neither of these nor Windows becomes
// Other.
PlatformKind platform_kind(vrell::tk::OperatingSystem os) noexcept {
  using OS = vrell::tk::OperatingSystem;
  if (os == OS::Mac || os == OS::Ios) return PlatformKind::Apple;
  if (os == OS::Windows) return PlatformKind::Windows;
  return PlatformKind::Other;
}

// Windows and Other share one key platform, so their default bindings come out the same.
vrell::KeyPlatform key_platform(PlatformKind kind) noexcept {
  return kind == PlatformKind::Apple ? vrell::kPlatformApple : vrell::kPlatformOther;
}

// Reads a shortcut as the tables write it. "Ctrl+Shift+S" is handed to the key parser as
// "Cmd+Shift+S", so one table serves all platforms. The match is case-sensitive, and text the
// parser refuses gives no chord.
std::optional<vrell::KeyChord> parse_menu_chord(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Near the end substr returns fewer than four characters, which simply fails to match; only a
    // start beyond the end would throw, and the loop condition rules that out.
    if (text.substr(i, 4) == "Ctrl") {
      s += "Cmd";
      i += 4;
    } else {
      s += text[i++];
    }
  }
  auto chord = vrell::parse_key_chord(s);
  if (!chord) return std::nullopt;
  return *chord;
}

// Chords bound besides the one a menu shows: Redo also answers the chord
// most users press for it.
constexpr std::pair<std::string_view, std::string_view> kSecondChords[] = {{"edit.redo", "Ctrl+Shift+Z"}};

// Collects (action id, chord text) pairs in order of precedence: menu rows, second chords, then
// catalogue commands. An id may occur more than once, as "edit.redo" does with "Ctrl+Y" and
// "Ctrl+Shift+Z".
std::vector<std::pair<std::string, std::string>> default_shortcut_pairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const MenuItemSpec& r : kActionTable)
    if (r.shortcut) pairs.emplace_back(std::string(r.id), std::string(*r.shortcut));
  for (const auto& [id, text] : kSecondChords) pairs.emplace_back(std::string(id), std::string(text));
  for (const CommandSpec& c : command_catalogue()) {
    if (!c.shortcut) continue;
    bool listed = false;
    // A command that already has a pair keeps it and its catalogue shortcut is left out, so the
    // menu's chord wins. The search also covers pairs added earlier in this loop, so a repeated
    // catalogue id counts once.
    for (const auto& p : pairs) listed = listed || p.first == c.id;
    if (!listed) pairs.emplace_back(std::string(c.id), std::string(*c.shortcut));
  }
  return pairs;
}

// Turns the pairs into one action per id, in order of first appearance. An id whose texts all fail
// to parse gets no action.
std::vector<vrell::Action> default_binding_entries(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<vrell::Action> out;
  for (const auto& [id, text] : pairs) {
    const std::optional<vrell::KeyChord> chord = parse_menu_chord(text);
    // Skipped before the lookup, so no action is created without a binding.
    if (!chord) continue;
    // A second chord of an action is one more binding of it.
    if (auto it = std::ranges::find(out, id, &vrell::Action::id); it != out.end()) {
      // Bindings keep the order of the pairs: for "edit.redo" the menu's chord comes first and the
      // second chord after it.
      it->bindings.push_back(vrell::BindingSpec{*chord, false, std::nullopt});
      continue;
    }
    vrell::Action a;
    a.id = id;
    a.title = id;
    a.context = "Application";
    a.bindings.push_back(vrell::BindingSpec{*chord, false, std::nullopt});
    out.push_back(std::move(a));
  }
  return out;
}

// Builds the default keymap with an empty configuration. The chord texts are the same for every
// platform; the kind only selects the key platform they are resolved for.
vrell::Keymap default_key_bindings(PlatformKind kind) {
  return vrell::build_keymap(default_binding_entries(default_shortcut_pairs()), vrell::KeymapConfig{},
                             key_platform(kind));
}

// The text to show for a shortcut on the given platform. A text that does not parse is returned
// unchanged rather than dropped.
std::string shortcut_text(PlatformKind kind, std::string_view text) {
  const std::optional<vrell::KeyChord> chord = parse_menu_chord(text);
  if (!chord) return std::string(text);
  std::string out;
  // Apple modifiers are written in the fixed order Cmd, Ctrl, Alt, Shift, whatever order the table
  // used. "Ctrl+Shift+S" was read with Cmd in place of Ctrl, so it shows as "Cmd+Shift+" followed
  // by the key's label.
  if (kind == PlatformKind::Apple) {
    if (chord->command) out += "Cmd+";
    if (chord->ctrl) out += "Ctrl+";
    if (chord->alt) out += "Alt+";
    if (chord->shift) out += "Shift+";
    out += vrell::key_label(chord->key);
    return out;
  }
  return vrell::format_key_chord(*chord, vrell::kPlatformOther);
}

// Ids starting with "ui." are accepted by the prefix alone, without a lookup, so a misspelt one
// also gives true. Other ids must be found among the commands.
bool action_implemented(std::string_view id) {
  if (id.size() >= 3 && id.starts_with("ui.")) return true;
  return find_command(id) != nullptr;
}

// Gate 255 lets every id through and gate 1 only the file actions listed below. Any other value, 0
// included, refuses everything.
bool action_gate_allows(std::uint8_t gate, std::string_view id) {
  if (gate == 255) return true;
  if (gate != 1) return false;
  return id == "file.open" || id == "file.saveAs" || id == "file.saveCopyAs" || id == "file.importBitmap" ||
         id == "file.importVector";
}

// Each entry carries the same seven keys: a row without a submenu or shortcut stores an empty Json
// there instead of leaving the key out. The shortcut is the table's own text, not the platform's
// spelling from shortcut_text, and `enabled` is passed through as the caller decided it.
Json menu_list_entry(const MenuItemSpec& r, bool enabled) {
  JsonObject o;
  o.insert_or_assign("menu", Json(r.menu));
  o.insert_or_assign("submenu", r.submenu ? Json(*r.submenu) : Json());
  o.insert_or_assign("label", Json(r.label));
  o.insert_or_assign("id", Json(r.id));
  o.insert_or_assign("shortcut", r.shortcut ? Json(*r.shortcut) : Json());
  o.insert_or_assign("implemented", Json(action_implemented(r.id)));
  o.insert_or_assign("enabled", Json(enabled));
  return Json(std::move(o));
}

}  // namespace olv::gui
