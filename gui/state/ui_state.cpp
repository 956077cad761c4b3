#include "gui/state/ui_state.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/settings_record.hpp"
#include "formats/material/manifest.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/state/ui_state_records.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"

namespace olv::gui {

Brightness brightness_from_name(std::string_view name) noexcept {
  if (name == "dark") return Brightness::Dark;
  if (name == "mediumLight") return Brightness::MediumLight;
  if (name == "light") return Brightness::Light;
  return Brightness::MediumDark;
}

Accent accent_from_name(std::string_view name) noexcept {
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
    if (!locale.empty()) break;
  }
  std::string lang(locale.substr(0, locale.find_first_of("-_.@")));
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lang == "ar" ? "ar" : "en";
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
  if (export_color_space(s, key, usage) != cs) s.color_spaces.insert_or_assign(key, cs);
}

void set_batch_width(BatchExportSettings& b, std::uint32_t width) {
  b.width = width;
  if (b.linked || width == 0 || b.height == 0) b.height = width;
}

void set_batch_height(BatchExportSettings& b, std::uint32_t height) {
  b.height = height;
  if (b.linked || height == 0 || b.width == 0) b.width = height;
}

// ---------------------------------------------------------------------------
// Library and recent packages

void remember_recent(UiState& s, const std::string& path) {
  std::erase(s.recent, path);
  s.recent.insert(s.recent.begin(), path);
  if (s.recent.size() > 12) s.recent.resize(12);
}

void toggle_favorite(UiState& s, const std::string& entry) {
  auto it = std::find(s.library_favorites.begin(), s.library_favorites.end(), entry);
  if (it != s.library_favorites.end()) s.library_favorites.erase(it);
  else if (s.library_favorites.size() < 512) s.library_favorites.push_back(entry);
}

// ---------------------------------------------------------------------------
// Field codecs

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
  out = read_workspace(in.to_json());
  return {};
}
void DockCodec::write(JsonTreeWriter& w, const vrell::WorkspaceState& v) {
  w.value(vrell::workspace_to_json(v.workspace));
}
void DockCodec::write(JsonTextWriter& w, const vrell::WorkspaceState& v) {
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
  if (!w.ok()) return std::unexpected(w.error());
  return text;
}

std::expected<UiState, std::string> read_ui_state(std::string_view text) {
  try {
    UiState s;
    SettingsTextReader r(text);
    if (auto st = settings_read_record(r, s); !st) return std::unexpected(std::move(st.error()));
    if (auto st = r.finish(); !st) return std::unexpected(std::move(st.error()));
    // Only the stored fields were read: the transient members and the held
    // action stay at their defaults.
    return s;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
}

UiState load_ui_state(std::optional<std::string_view> stored, const std::function<void(const std::string&)>& debug_log) {
  if (!stored) return UiState{};
  auto s = read_ui_state(*stored);
  if (s) return std::move(*s);
  if (debug_log) debug_log("the stored GUI state failed to decode: " + s.error());
  return UiState{};
}

}  // namespace olv::gui
