// Preferences, New graph, Shortcuts, About and the Rename dialog's pieces.
#include "gui/windows/window_bodies.hpp"

#include <cmath>
#include <string>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/shell/actions.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "engine/package_paths.hpp"
#include "gui/widgets/combo_row.hpp"
#include "gui/widgets/preview_size.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"

#ifndef OLVENIC_LICENSE_EXPRESSION
// Used when the build doesn't define the expression itself.
#define OLVENIC_LICENSE_EXPRESSION "GPL-3.0-or-later"
#endif

namespace olv::gui {

namespace tk = vrell::tk;

std::string_view license_expression() noexcept { return OLVENIC_LICENSE_EXPRESSION; }

namespace window_bodies_detail {

// Pairs a value with its English name, which the callers pass through `tr` when showing it.
struct BrightnessChoice {
  Brightness value;
  std::string_view name;
};
// Darkest first, not in declaration order.
constexpr std::array<BrightnessChoice, 4> kBrightnessChoices = {{
    {Brightness::Dark, "Dark"},
    {Brightness::MediumDark, "Medium dark"},
    {Brightness::MediumLight, "Medium light"},
    {Brightness::Light, "Light"},
}};

struct AccentChoice {
  Accent value;
  std::string_view name;
};
// The order here is the order in the list.
constexpr std::array<AccentChoice, 8> kAccentChoices = {{
    {Accent::Cyan, "Cyan"},
    {Accent::Copper, "Copper"},
    {Accent::Coral, "Coral"},
    {Accent::Blue, "Blue"},
    {Accent::Violet, "Violet"},
    {Accent::Green, "Green"},
    {Accent::Amber, "Amber"},
    {Accent::Pink, "Pink"},
}};

std::string px_text(std::uint32_t size) { return std::to_string(size) + " px"; }

// Returns the untranslated name. A value missing from the table, such as one cast from a bad
// number, falls back to a fixed name, so the closed box is never blank.
std::string_view brightness_name(Brightness b) {
  for (const BrightnessChoice& c : kBrightnessChoices)
    if (c.value == b) return c.name;
  return "Medium dark";
}

// Works like brightness_name, with its own fallback.
std::string_view accent_name(Accent a) {
  for (const AccentChoice& c : kAccentChoices)
    if (c.value == a) return c.name;
  return "Cyan";
}


// A label with a row of its own: a combo box filling the rest of it.
void combo_row(tk::Ui& ui, std::string_view label, std::string_view current,
               const std::function<void(tk::Ui&)>& items) {
  ui.horizontal([&](tk::Ui& row) { labelled_combo_row(row, label, current, items); });
}

// The rows' fields hand Enter on to the window, which it closes: every
// change is live, so there is nothing to confirm but being done.
constexpr ValueFieldForm kPreferenceField{.enter_to_default = true};

// Writes straight into the preference, so a change counts in the frame it is made.
void preference_row(tk::Ui& ui, std::string_view label, float& value, unsigned decimals, float min, float max) {
  drag_value_row(ui, label, value, decimals, min, max, nullptr, kPreferenceField);
}

// A whole-number preference edited as a float.
void unsigned_row(tk::Ui& ui, std::string_view label, std::uint32_t& stored, float min, float max) {
  // The row works on a copy, and the stored number is written back only after a change. Merely
  // showing the window therefore doesn't alter a value outside the row's range. A float holds
  // whole numbers exactly up to 16777216, far above the limits used here.
  float edited = static_cast<float>(stored);
  if (drag_value_row(ui, label, edited, 0, min, max, nullptr, kPreferenceField).changed)
    stored = unsigned_from_row_value(edited);
}

// Without the scheme ("https://") and the trailing slash.
std::string_view address_text(std::string_view url) {
  if (const auto at = url.find("://"); at != std::string_view::npos) url.remove_prefix(at + 3);
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

}  // namespace window_bodies_detail

using namespace window_bodies_detail;

// Lays out the text, reserves exactly its size and paints it there. The text is also described as
// a label, since painting alone would leave it out of the accessibility tree. It reacts to
// hovering but not to clicks.
tk::Response sized_strong_text(tk::Ui& ui, std::string_view text, float size, tk::Color32 color) {
  auto galley = ui.ctx().layout(text, tk::FontId{size, tk::FontFamily::Strong}, color);
  const tk::Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("strong-text", text), tk::Sense::hover());
  ui.painter().galley(r.rect.min, galley);
  ui.ctx().describe_widget(r, tk::AccessRole::Label, text);
  return r;
}

std::uint32_t unsigned_from_row_value(float value) noexcept {
  // Written as a negated comparison so that NaN ends up here too, along with zero and negatives.
  if (!(value > 0.0f)) return 0;
  // Rounds halves away from zero: 2.5 gives 3, and 0.4 gives 0.
  const double r = std::round(static_cast<double>(value));
  // Converting a float beyond the target's range is undefined, so it is capped first. The bound is
  // 2^32 because the largest 32-bit value has no exact float: the nearest one is 4294967296.
  if (r >= 4294967296.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// Every row edits `prefs` directly, so there is no confirm or cancel, and closing the window takes
// nothing back.
void preferences_window_body(tk::Ui& ui, Prefs& prefs) {
  // 1. Language: the native names, never translated; a choice switches `tr` now.
  // The first row takes the keyboard as the window opens.
  const std::string_view current_language = arabic_active() ? LANGUAGES[1].native_name : LANGUAGES[0].native_name;
  ui.horizontal([&](tk::Ui& row) {
    const tk::Response language = labelled_combo_row(row, tr("Language"), current_language, [&](tk::Ui& list) {
      for (const Language& lang : LANGUAGES) {
        if (tk::selectable_label(list, prefs.language == lang.code, lang.native_name).primary_clicked()) {
          // The stored code and the active language have to change together: the list marks its
          // choice by the first, while `tr` and the closed box go by the second. The rows below
          // already use the new language in this frame.
          prefs.language = std::string(lang.code);
          set_arabic_active(lang.code == "ar");
        }
      }
    });
    focus_on_opening(row.ctx(), language.id);
  });
  // 2, 3. Theme.
  combo_row(ui, tr("Brightness"), tr(brightness_name(prefs.brightness)), [&](tk::Ui& list) {
    // Picking an entry writes its value into the preference, and the closed box shows the new name
    // from the next frame on.
    for (const BrightnessChoice& c : kBrightnessChoices) tk::selectable_value(list, prefs.brightness, c.value, tr(c.name));
  });
  combo_row(ui, tr("Accent color"), tr(accent_name(prefs.accent)), [&](tk::Ui& list) {
    for (const AccentChoice& c : kAccentChoices) tk::selectable_value(list, prefs.accent, c.value, tr(c.name));
  });
  // 4 to 6.
  preference_row(ui, tr("Interface scale"), prefs.ui_scale, 2, 0.75f, 2.0f);
  // The range includes 0 because that is how autosaving is turned off.
  unsigned_row(ui, tr("Autosave every (minutes, 0 = off)"), prefs.autosave_minutes, 0.0f, 60.0f);
  // Starts at 1, so at least one step can be kept and the row can't switch undo off.
  unsigned_row(ui, tr("Undo history (steps)"), prefs.history.undo_limit, 1.0f, 10000.0f);
  // 7. Preview size.
  combo_row(ui, tr("Preview size while editing"), preview_size_text(prefs.preview_size),
            [&](tk::Ui& list) { preview_size_choices(list, prefs.preview_size); });
  // 8 to 10.
  tk::checkbox(ui, prefs.thumbnails, tr("Show node thumbnails"));
  preference_row(ui, tr("3D pan limit (mesh radii)"), prefs.camera.pan_limit, 1, 0.0f, 20.0f);
  preference_row(ui, tr("3D pan speed"), prefs.camera.pan_speed, 2, 0.1f, 4.0f);
}

// Edits the caller's values in place and reports through two flags: `create` is set by the button,
// by Enter in the name field or by an Enter nobody took, and `open` is cleared by Cancel. Creating
// the graph is left to the caller. The spare Enter is looked at last, once every control has had
// its chance at it, and not after Cancel.
void new_graph_window_body(tk::Ui& ui, std::string_view package_name, bool& open, GraphKind& kind,
                           std::string& template_id, std::string& name, std::uint32_t& size, bool& create) {
  ui.horizontal([&](tk::Ui& row) {
    // Two choices: Space picks one, Enter creates as from any other control.
    tk::radio_value(row, kind, GraphKind::Material, tr("Graph"));
    tk::radio_value(row, kind, GraphKind::Function, tr("Function Graph"));
  });
  ui.add_space(12.f);
  tk::label(ui, tr("Graph name"));
  tk::TextEdit field = tk::TextEdit::singleline(name);
  // Stays in English as the field's accessible name, while the visible label above it is
  // translated.
  field.label = "Graph name";
  field.id = ui.make_id("new-graph-name");
  // The name takes the keyboard as the window opens, so that a window
  // opened by its shortcut is typed into at once (Tab walks on from
  // there); Enter in it creates.
  focus_on_opening(ui.ctx(), *field.id);
  // Typing replaces the suggested name straight away instead of adding to it.
  field.select_all_on_focus = true;
  // It keeps the keyboard on Enter: a refused name is corrected at once.
  field.enter_to_default = true;
  if (field.show(ui).submitted) create = true;

  // A Function Graph shows neither template nor size. The values behind them are left as they are,
  // so switching back to a material brings the earlier choices back.
  if (kind == GraphKind::Material) {
    ui.add_space(8.f);
    // The closed box names the template as its list does; an id the table
    // lacks shows as stored.
    std::string_view shown = template_id;
    for (const GraphTemplate& t : GRAPH_TEMPLATES)
      if (t.id == template_id) shown = tr(t.label);
    combo_row(ui, tr("Template"), shown, [&](tk::Ui& list) {
      for (const GraphTemplate& t : GRAPH_TEMPLATES)
        if (tk::selectable_label(list, template_id == t.id, tr(t.label)).primary_clicked())
          template_id = std::string(t.id);
    });
    // Built by hand rather than through combo_row, to give the box an id of its own and an
    // accessible name that doesn't change with the language.
    tk::ComboBox box;
    box.label = tr("Size");
    box.id = ui.make_id("new-graph-size");
    box.selected_text = px_text(size);
    box.accessible_name = "Size";
    box.show(ui, [&](tk::Ui& list) {
      // The box shows the size it was given even if that isn't one of the offered sizes; then no
      // entry is marked.
      for (std::uint32_t s : NEW_GRAPH_SIZES) tk::selectable_value(list, size, s, px_text(s));
    });
  }

  ui.add_space(12.f);
  tk::label(ui, std::string(tr("Package")) + ": " + std::string(package_name));
  ui.add_space(16.f);
  ui.horizontal([&](tk::Ui& row) {
    if (accent_button(row, tr("Create")).show(row).primary_clicked()) create = true;
    // Clears the flag without touching name, template or size.
    if (tk::button(row, tr("Cancel")).primary_clicked()) open = false;
  });
  // Enter that no control took (a closed list has the keyboard) creates.
  if (open && take_default_enter(ui.ctx())) create = true;
}

// Lists the menu actions first and then the extra hints, in one grid, so that the key columns line
// up.
void shortcuts_window_body(tk::Ui& ui, PlatformKind kind) {
  tk::ScrollArea area;
  area.id_salt = "shortcuts-list";
  area.name = "Shortcuts";
  // Longer lists scroll inside the window, which has a fixed height of 420.
  area.max_height = 380.f;
  area.show(ui, [&](tk::Ui& inner) {
    tk::Grid("shortcuts-grid").num_columns(2).striped(true).show(inner, [&](tk::Ui& grid) {
      for (const MenuItemSpec& row : action_table()) {
        // Skips the menu's separators, which are labelled "-", and actions without a shortcut.
        if (row.label == "-" || !row.shortcut) continue;
        tk::label(grid, tr(row.label));
        // Menu shortcuts are spelled for the given platform, while the hints below carry
        // ready-made key text that is shown as it is.
        tk::label(grid, shortcut_text(kind, *row.shortcut), tk::TextStyle::monospace());
        grid.end_row();
      }
      for (const ShortcutHint& hint : SHORTCUT_HINTS) {
        tk::label(grid, tr(hint.description));
        tk::label(grid, hint.keys, tk::TextStyle::monospace());
        grid.end_row();
      }
    });
  });
}

void about_window_body(tk::Ui& ui) {
  const ThemeColors colors = theme_colors(ui.ctx());
  // Uses the default links, since no app is passed in, whereas Home reads them from the shell.
  const HelpLinks links;
  ui.vertical_centered([&](tk::Ui& col) {
    sized_strong_text(col, "Olvenic", 22.f, colors.colors[slot::accent]);

    tk::label(col, std::string(tr("Version")) + " " + std::string(kProductVersion));
    col.add_space(6.f);
    tk::label(col, tr("Node-based procedural material authoring, written in C++."));
    tk::label(col, tr("An open-source Olvenic project, made together with its community."));
    col.add_space(6.f);
    // The text is shortened for display, but the link opens the full address.
    tk::hyperlink(col, address_text(links.website), links.website);
    tk::hyperlink(col, address_text(links.discord), links.discord);
    col.add_space(6.f);
    tk::label(col, license_expression(), tk::TextStyle::body(), colors.colors[slot::text_muted]);
  });
}

// Edits the name in place and returns true just in the frame in which Enter submits it.
bool rename_name_field(tk::Ui& ui, std::string& name) {
  bool entered = false;
  ui.horizontal([&](tk::Ui& row) {
    tk::label(row, tr("Name"));
    tk::TextEdit field = tk::TextEdit::singleline(name);
    field.label = "Name";
    field.id = row.make_id("rename-name");
    // Takes the keyboard while nothing else holds it (on opening, and back
    // after a refused rename).
    field.request_focus = row.ctx().focused().is_null();
    // With the old name selected, typing replaces it and an arrow key keeps it for editing.
    field.select_all_on_focus = true;
    entered = field.show(row).submitted;
  });
  return entered;
}

// The flags are only ever set here, never cleared, so the caller has to pass them in as false each
// frame.
void rename_button_row(tk::Ui& ui, bool& rename, bool& cancel) {
  ui.horizontal([&](tk::Ui& row) {
    if (tk::button(row, tr("Rename")).primary_clicked()) rename = true;
    if (tk::button(row, tr("Cancel")).primary_clicked()) cancel = true;
  });
}

// Enter in the field and the Rename button lead to the same `commit`. The name is not judged here:
// the caller runs the command, which may refuse it.
void rename_dialog_body(tk::Ui& ui, std::string& name, bool& commit, bool& cancel) {
  if (rename_name_field(ui, name)) commit = true;
  ui.add_space(6.f);
  rename_button_row(ui, commit, cancel);
}

// Stands in for the file dialog and reports like the Rename dialog, through `commit` and `cancel`.
// Checking the typed path is the caller's part; a reason for refusing it comes back in
// `dialog.problem` and is shown under the field.
void path_dialog_body(tk::Ui& ui, PathDialog& dialog, bool& commit, bool& cancel) {
  const ThemeColors colors = theme_colors(ui.ctx());
  tk::label(ui, std::string(tr("The file dialog could not be shown")) + ": " + dialog.why, tk::TextStyle::body(),
            colors.colors[slot::text_muted]);
  ui.add_space(4.f);
  // Names the folder that relative paths start in, as the user can't see it otherwise.
  tk::label(ui, std::string(tr("Type the path instead: ~ is your home folder, and a relative path starts in")) + " " +
                    path_text(dialog.base));
  ui.add_space(6.f);
  ui.horizontal([&](tk::Ui& row) {
    tk::label(row, tr("Path"));
    tk::TextEdit field = tk::TextEdit::singleline(dialog.path);
    field.label = "Path";
    field.id = row.make_id("typed-path");
    // Read after the label has been placed, so the field fills just what is left of the row.
    field.desired_width = row.available_width();
    // Takes the keyboard while nothing else holds it (on opening, and back
    // after a refused path).
    field.request_focus = row.ctx().focused().is_null();
    const tk::TextEditOutput out = field.show(row);
    // An edit makes the old complaint outdated. As the message is drawn further down, it vanishes
    // in the same frame.
    if (out.response.changed) dialog.problem.clear();
    if (out.submitted) commit = true;
  });
  if (!dialog.problem.empty()) tk::label(ui, dialog.problem, tk::TextStyle::body(), colors.colors[slot::error]);
  ui.add_space(6.f);
  // The button is named after what the file dialog would have done. Kinds other than saving and
  // picking a folder read "Open".
  const std::string_view verb = dialog.kind == vrell::FileDialogKind::SaveFile     ? "Save"
                                : dialog.kind == vrell::FileDialogKind::PickFolder ? "Choose"
                                                                                   : "Open";
  ui.horizontal([&](tk::Ui& row) {
    if (tk::button(row, tr(verb)).primary_clicked()) commit = true;
    if (tk::button(row, tr("Cancel")).primary_clicked()) cancel = true;
  });
}

}  // namespace olv::gui
