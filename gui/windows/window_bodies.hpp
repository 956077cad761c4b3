#pragma once
// The contents of the shell's floating windows: Preferences, New graph,
// Home (with its sample cards), Shortcuts, About, the Rename dialog's
// name field and button row, and the path window. Each is drawn into the
// window's vertical layout once per frame on the GUI thread; the frames,
// the order and what happens after drawing belong to `draw_dialog_windows`.
//
// User texts pass through `tr`; texts that come from data (paths, template
// ids, key texts, the licence expression) are shown as they are.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.hpp"
#include "gui/state/ui_state.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/template_previews.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {
class Context;
class Ui;
}  // namespace vrell::tk

namespace olv::gui {

class OlvenicApp;
struct PathDialog;
enum class PlatformKind : std::uint8_t;

// ---- tables

struct GraphTemplate {
  std::string_view id;
  std::string_view label;  // English
};
// The templates "file.new" knows, in the order the New graph window lists them.
inline constexpr std::array<GraphTemplate, 3> GRAPH_TEMPLATES = {{
    {"empty", "Empty"},
    {"pbr", "Material outputs"},
    {"atomics", "Atomic sample"},
}};
// The output sizes the New graph window offers, in pixels.
inline constexpr std::array<std::uint32_t, 5> NEW_GRAPH_SIZES = {256, 512, 1024, 2048, 4096};

struct ShortcutHint {
  std::string_view keys;         // shown as is
  std::string_view description;  // translated
};
// The pointer and key gestures of the editors, listed after the menu chords.
inline constexpr std::array<ShortcutHint, 8> SHORTCUT_HINTS = {{
    {"Space / Tab", "Node search (over the graph)"},
    {"F", "Frame all / the selection"},
    {"Wheel", "Zoom the graph and the views"},
    {"Middle drag / Alt+drag", "Pan the graph"},
    {"Double-click node", "Show in the 2D view"},
    {"Shift+D", "Disable selection"},
    {"Middle drag / Alt+drag (3D view)", "Pan the camera"},
    {"Shift+drag (3D view)", "Turn the environment"},
}};

// The version the About window and the updater show.
inline constexpr std::string_view kProductVersion = "0.4.1";
// The licence expression of the build (a build setting), shown untranslated.
std::string_view license_expression() noexcept;

// Strong text at `size` points in `color` (a title), published as a label.
vrell::tk::Response sized_strong_text(vrell::tk::Ui& ui, std::string_view text, float size, vrell::tk::Color32 color);

// ---- Preferences

// Draws the ten preference rows, editing `prefs` in place. Choosing a
// language stores "en" or "ar" and switches `tr` at once, so the rows
// below it are already drawn in the new language.
void preferences_window_body(vrell::tk::Ui& ui, Prefs& prefs);
// A whole-number row's float written back: nearest integer, halves away
// from zero; negative (and NaN) 0; 4294967296 or more 4294967295.
std::uint32_t unsigned_from_row_value(float value) noexcept;

// ---- New graph

// Kind, name, (for a material graph) template and size, the active
// package's name, Create and Cancel. "Create" sets `create`; "Cancel"
// clears `open` (the application's `windows.newGraph`).
void new_graph_window_body(vrell::tk::Ui& ui, std::string_view package_name, bool& open, GraphKind& kind,
                           std::string& template_id, std::string& name, std::uint32_t& size, bool& create);

// ---- Home

// A sample card's pick: the template id and its English label.
struct PickedTemplate {
  std::string id;
  std::string label;
};

// One rendered sample (`TemplatePreview`, gui/widgets/template_previews.hpp).
using TemplatePreviewBatch = std::vector<TemplatePreview>;

// The GUI thread's sample previews: the renderer is started at most once
// per process; its one batch arrives over `receiver` and becomes the
// textures "tpl-{id}".
struct TemplatePreviewCache {
  bool started = false;
  std::optional<Receiver<TemplatePreviewBatch>> receiver;  // while waiting
  std::map<std::string, vrell::tk::TextureId, std::less<>> textures;
};
TemplatePreviewCache& template_preview_cache();
// Starts the thread "olvenic-templates" that renders every template and
// sends one batch; false when it could not start. Until one is set no
// preview ever arrives and the cards keep their placeholders.
using TemplatePreviewStarter = std::function<bool(Sender<TemplatePreviewBatch>, vrell::tk::Context&)>;
void set_template_preview_starter(TemplatePreviewStarter starter);
// Starts the renderer when it never was, then takes its batch when it has
// arrived (never waits).
void template_preview_cache_step(vrell::tk::Context& ctx);

// Renders the pictures of the recovery offers on a worker
// (`start_archive_preview_worker`), each of the graph its note names as the
// one shown, and sends them as one batch, each under its archive's path;
// false when it could not start. Until one is set no
// picture arrives and each offer shows a placeholder.
using AutosavePictureStarter =
    std::function<bool(std::vector<ArchivePicture>, Sender<TemplatePreviewBatch>, vrell::tk::Context&)>;
void set_autosave_picture_starter(AutosavePictureStarter starter);

// "YYYY-MM-DD HH:MM" of a file time, in local time.
std::string local_minute_text(std::filesystem::file_time_type time);

// The Home window: the actions column and the welcome column. `enabled` is
// the gate being 255; "Open package..." follows the gate's own rule. The
// recovery offers (the autosaves earlier runs left) come first in the
// welcome column, each a row of its picture (96 points), its name and file
// (or "never saved"), "Last changed {local_minute_text} · Graphs: {names}"
// and Restore and Discard; Home stays while any offer is unanswered.
void home_window_body(vrell::tk::Ui& ui, bool enabled, OlvenicApp& app, std::uint8_t gate,
                      std::optional<PickedTemplate>& picked);
// The sample cards (every template but "empty" and "pbr"), 92 × 116 points each.
void template_cards(vrell::tk::Ui& ui, bool enabled, const ThemeColors& colors, std::optional<PickedTemplate>& picked);

// ---- Shortcuts and About

// The 20 menu actions with a default chord, then the 8 gestures, in a
// striped two-column grid that scrolls beyond 380 points.
void shortcuts_window_body(vrell::tk::Ui& ui, PlatformKind kind);
void about_window_body(vrell::tk::Ui& ui);

// ---- Rename

// The "Name" field: takes the keyboard focus when the dialog opens (and
// keeps asking while it has it not); Enter confirms. Returns true on Enter.
bool rename_name_field(vrell::tk::Ui& ui, std::string& name);
// "Rename" then "Cancel": a click sets its flag; a set flag stays set.
void rename_button_row(vrell::tk::Ui& ui, bool& rename, bool& cancel);
// The field and the button row; Enter in the field commits.
void rename_dialog_body(vrell::tk::Ui& ui, std::string& name, bool& commit, bool& cancel);

// ---- The path window

// What to install, how a path is read, the "Path" field (the keyboard's on
// opening; Enter commits), why the last path was refused (in the error
// colour), then the kind's button ("Open", "Save", "Choose") and "Cancel".
// Typing clears the refusal.
void path_dialog_body(vrell::tk::Ui& ui, PathDialog& dialog, bool& commit, bool& cancel);

}  // namespace olv::gui
