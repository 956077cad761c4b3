/*
 * Turns the GUI state into its stored text and back, and holds the small edits that keep its lists
 * within the bounds the reader enforces. Writing runs the whole record through one text writer and
 * yields a complete text or the writer's error. Reading has two forms: read_ui_state gives up at
 * the first error, while read_stored_ui_state keeps what it can, collects a reason for what it
 * drops and then puts preferences outside their ranges back to their defaults.
 */
#include "gui/state/ui_state.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/settings_record.hpp"
#include "formats/material/manifest.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/state/ui_state_records.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"

namespace olv::gui {

// "mediumDark" is not compared: it reaches the same return as an unknown name, so a name outside
// the list is no error.
Brightness brightness_from_name(std::string_view name) noexcept {
  if (name == "dark") return Brightness::Dark;
  if (name == "mediumLight") return Brightness::MediumLight;
  if (name == "light") return Brightness::Light;
  return Brightness::MediumDark;
}

Accent accent_from_name(std::string_view name) noexcept {
  // The index doubles as the enumerator's value, so the name table must stay in the enum's order.
  // The loop stops one short because the last name, "cyan", is also the fallback; "blue" is found
  // at k = 2.
  const auto& names = JsonEnumNames<Accent>::names;
  for (std::size_t k = 0; k + 1 < names.size(); ++k) {
    if (names[k] == name) return static_cast<Accent>(k);
  }
  return Accent::Cyan;
}

std::string system_language() {
  std::string_view locale;
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    locale = v;
    // LANGUAGE lists locales by preference, separated by colons.
    locale = locale.substr(0, locale.find(':'));
    // "ar:en" is cut to "ar" and ends the search; ":en" leaves nothing before the colon, so the
    // next variable is tried.
    if (!locale.empty()) break;
  }
  return std::string(normalize_language(locale));
}

vrell::WorkspaceState UiState::default_dock() { return vrell::WorkspaceState{default_workspace(), std::nullopt}; }

// ---------------------------------------------------------------------------
// Export settings

std::string export_output_key(std::string_view graph_path, std::string_view identifier) {
  const auto slash = graph_path.rfind('/');
  std::string key(slash == std::string_view::npos ? graph_path : graph_path.substr(slash + 1));
  key += '/';
  key += identifier.empty() ? std::string_view("output") : identifier;
  return key;
}

ColorSpace export_color_space(const ExportSettings& s, const std::string& key, std::string_view usage) {
  if (auto it = s.color_spaces.find(key); it != s.color_spaces.end()) return it->second;
  return usage_uses_srgb(usage) ? ColorSpace::Srgb : ColorSpace::Raw;
}

void set_output_exported(ExportSettings& s, const std::string& key, bool exported) {
  if (exported) s.skipped_outputs.erase(key);
  else s.skipped_outputs.insert(key);
}

void choose_color_space(ExportSettings& s, const std::string& key, std::string_view usage, ColorSpace cs) {
  // The comparison is with the effective colour space, so confirming the fallback stores nothing
  // and the output keeps following its usage.
  if (export_color_space(s, key, usage) != cs) s.color_spaces.insert_or_assign(key, cs);
}

// ---------------------------------------------------------------------------
// Library and recent packages

void remember_recent(UiState& s, const std::string& path) {
  if (path.size() > kMaxStatePathBytes) return;
  // Erasing before the insert keeps a path from appearing twice: opening B with A, B, C gives B,
  // A, C. In a full list a new path pushes out the last one.
  std::erase(s.recent, path);
  s.recent.insert(s.recent.begin(), path);
  if (s.recent.size() > kMaxRecent) s.recent.resize(kMaxRecent);
}

void toggle_favorite(UiState& s, const std::string& entry) {
  auto it = std::find(s.library_favorites.begin(), s.library_favorites.end(), entry);
  // Unmarking comes first and has no limit check, so a full list can still shrink.
  if (it != s.library_favorites.end()) s.library_favorites.erase(it);
  else if (s.library_favorites.size() < kMaxFavorites && entry.size() <= kMaxStateTextBytes)
    s.library_favorites.push_back(entry);
}

// ---------------------------------------------------------------------------
// Field codecs

std::string bounded_text_expected(std::size_t max_bytes) {
  return "a text of at most " + std::to_string(max_bytes) + " bytes";
}
std::string bounded_list_expected(std::size_t max_items) { return "at most " + std::to_string(max_items) + " entries"; }
std::string power_of_two_expected(std::uint32_t lo, std::uint32_t hi) {
  return "a power of two from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// Null elements reach ViewF32Codec, which leaves the slot as it was: [null, 5] changes just the
// second number.
JsonStatus ViewF32PairCodec::read(JsonIn in, std::array<float, 2>& out) {
  if (in.type() != JsonType::Array) return std::unexpected(json_invalid_type(in, json_array_of_length(2)));
  const std::size_t len = in.size();
  std::size_t k = 0;
  for (JsonIn e : in.elements()) {
    if (k == 2) return std::unexpected(json_too_long(len, 2, in));
    if (auto st = ViewF32Codec::read(e, out[k]); !st) return st;
    ++k;
  }
  if (k < 2) return std::unexpected(json_invalid_length(len, json_array_of_length(2), in));
  return {};
}

JsonStatus DockCodec::read(JsonIn in, vrell::WorkspaceState& out) {
  // Both read forms go through a value tree, so read_workspace alone interprets a stored layout.
  out = read_workspace(in.to_json());
  return {};
}
void DockCodec::write(JsonTreeWriter& w, const vrell::WorkspaceState& v) {
  // Only the workspace goes out; the optional that default_dock sets to nullopt is not stored.
  w.value(vrell::workspace_to_json(v.workspace));
}
SettingsStatus DockCodec::read_text(SettingsTextReader& r, vrell::WorkspaceState& out) {
  auto tree = r.read_value_tree();
  if (!tree) return std::unexpected(std::move(tree.error()));
  out = read_workspace(*tree);
  return {};
}
void DockCodec::write_text(SettingsTextWriter& w, const vrell::WorkspaceState& v) {
  vrell::write_workspace(w, v.workspace);
}

// ---------------------------------------------------------------------------
// Settings-store text

void write_ui_state(const UiState& s, SettingsTextWriter& w) { settings_write_record(w, s); }

std::expected<std::string, std::string> ui_state_settings_text(const UiState& s) {
  std::string text;
  SettingsTextWriter w(text);
  write_ui_state(s, w);
  // The writer fills `text` as it goes and keeps its error, so ok() is asked after the record; a
  // half-written text is dropped.
  if (!w.ok()) return std::unexpected(w.error());
  return text;
}

std::expected<UiState, std::string> read_ui_state(std::string_view text) {
  try {
    UiState s;
    SettingsTextReader r(text);
    if (auto st = settings_read_record(r, s); !st) return std::unexpected(std::move(st.error()));
    // Text left over after the record is an error too. Preference ranges are not checked on this
    // path.
    if (auto st = r.finish(); !st) return std::unexpected(std::move(st.error()));
    // Only the stored fields were read: the transient members and the held
    // action stay at their defaults.
    return s;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

std::vector<std::string> prefs_out_of_range(const Prefs& p) {
  std::vector<std::string> out;
  auto real = [&](std::string_view name, float v, float lo, float hi) {
    if (std::isfinite(v) && v >= lo && v <= hi) return;
    out.push_back(std::string(name) + ": " + settings_f32_text(v) + " is outside " + settings_f32_text(lo) + " to " +
                  settings_f32_text(hi));
  };
  auto whole = [&](std::string_view name, std::uint64_t v, std::uint64_t lo, std::uint64_t hi) {
    if (v >= lo && v <= hi) return;
    out.push_back(std::string(name) + ": " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
                  std::to_string(hi));
  };
  if (p.language.size() > kMaxLanguageBytes)
    out.push_back("language: a name of " + std::to_string(p.language.size()) + " bytes is longer than " +
                  std::to_string(kMaxLanguageBytes));
  real("uiScale", p.ui_scale, kMinUiScale, kMaxUiScale);
  // Zero lies below kMinPreviewSize but is a valid choice, so it skips the range check.
  if (p.preview_size != 0) whole("previewSize", p.preview_size, kMinPreviewSize, kMaxPreviewSize);
  whole("autosaveMinutes", p.autosave_minutes, 0, kMaxAutosaveMinutes);
  whole("history.undoLimit", p.history.undo_limit, 1, kMaxUndoLimit);
  real("camera.panLimit", p.camera.pan_limit, 0.0f, kMaxPanLimit);
  real("camera.panSpeed", p.camera.pan_speed, kMinPanSpeed, kMaxPanSpeed);
  return out;
}

std::vector<std::string> reset_out_of_range_prefs(Prefs& p) {
  // The reasons are gathered before anything changes, since they quote the bad values. The checks
  // below repeat the ranges of prefs_out_of_range, so a new limit has to go into both functions.
  std::vector<std::string> out = prefs_out_of_range(p);
  if (out.empty()) return out;
  // Each field alone: a bad one never takes a good neighbour with it.
  const Prefs d;
  if (p.language.size() > kMaxLanguageBytes) p.language = d.language;
  auto real = [](float& v, float lo, float hi, float def) {
    if (!(std::isfinite(v) && v >= lo && v <= hi)) v = def;
  };
  real(p.ui_scale, kMinUiScale, kMaxUiScale, d.ui_scale);
  if (p.preview_size != 0 && (p.preview_size < kMinPreviewSize || p.preview_size > kMaxPreviewSize))
    p.preview_size = d.preview_size;
  if (p.autosave_minutes > kMaxAutosaveMinutes) p.autosave_minutes = d.autosave_minutes;
  if (p.history.undo_limit < 1 || p.history.undo_limit > kMaxUndoLimit) p.history.undo_limit = d.history.undo_limit;
  real(p.camera.pan_limit, 0.0f, kMaxPanLimit, d.camera.pan_limit);
  real(p.camera.pan_speed, kMinPanSpeed, kMaxPanSpeed, d.camera.pan_speed);
  return out;
}

StoredUiState read_stored_ui_state(std::string_view text) {
  StoredUiState out;
  try {
    SettingsTextReader r(text);
    // Set before the record is read: from here a field that does not read is named in out.reset
    // instead of ending the read.
    r.set_lenient(&out.reset);
    if (auto st = settings_read_record(r, out.state); !st) {
      // Not even a record: nothing of it is kept.
      out.state = UiState{};
      out.reset.push_back("the whole text: " + st.error());
      return out;
    }
    if (auto st = r.finish(); !st) out.reset.push_back("the text after the settings: " + st.error());
  } catch (const std::bad_alloc&) {
    out.state = UiState{};
    // assign drops the reasons collected so far, as they speak of a state that is no longer kept.
    out.reset.assign(1, "the whole text: out of memory");
    return out;
  }
  // These follow the reader's own reasons: a previewSize of 32 reads well, is set back to 512 here
  // and is reported as "prefs.previewSize: 32 is outside 64 to 8192".
  for (std::string& why : reset_out_of_range_prefs(out.state.prefs)) out.reset.push_back("prefs." + std::move(why));
  return out;
}

}  // namespace olv::gui
