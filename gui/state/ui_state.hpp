#pragma once
// The GUI's persisted state: preferences, window flags, cameras, library and
// new-graph choices, export settings and the docking workspace. It is kept
// in the settings store under "ui" as one compact object-notation text and
// seen by the control protocol as a JSON view (gui/state/ui_view.hpp).
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vrell-libs/ui/docking/tree.hpp"

namespace olv {
class SettingsTextWriter;
}

namespace olv::gui {

enum class Brightness : std::uint8_t { Dark, MediumLight, Light, MediumDark };
enum class Accent : std::uint8_t { Copper, Coral, Blue, Violet, Green, Amber, Pink, Cyan };
enum class GraphKind : std::uint8_t { Material, Function };
enum class ExportTab : std::uint8_t { FromGraph, Batch, MaterialX, Olvmat };
enum class ColorSpace : std::uint8_t { Srgb, Linear, Raw };
enum class TextureDepth : std::uint8_t { Automatic, Eight, Sixteen };
enum class NormalOrientation : std::uint8_t { OpenGl, DirectX };
enum class ExposedControls : std::uint8_t { KeepSupported, BakeAll };

// A theme name outside the list reads as the last variant.
Brightness brightness_from_name(std::string_view name) noexcept;
Accent accent_from_name(std::string_view name) noexcept;

// The interface language of the user's first preferred locale (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG): "ar" for Arabic, else "en". Asked afresh on
// every call.
std::string system_language();

struct HistoryPrefs {
  std::uint32_t undo_limit = 200;
  bool operator==(const HistoryPrefs&) const = default;
};

struct CameraPrefs {
  float pan_limit = 5.0f;
  float pan_speed = 1.0f;
  bool operator==(const CameraPrefs&) const = default;
};

// A default-constructed Prefs holds the defaults, the language included.
// The ranges of the preferences, as the Preferences window and the
// commands take them (previewSize 0 means full size).
inline constexpr std::size_t kMaxLanguageBytes = 64;
inline constexpr float kMinUiScale = 0.75f;
inline constexpr float kMaxUiScale = 2.0f;
inline constexpr std::uint32_t kMinPreviewSize = 64;
inline constexpr std::uint32_t kMaxPreviewSize = 8192;
inline constexpr std::uint32_t kMaxAutosaveMinutes = 60;
inline constexpr std::uint32_t kMaxUndoLimit = 10000;
inline constexpr float kMaxPanLimit = 20.0f;
inline constexpr float kMinPanSpeed = 0.1f;
inline constexpr float kMaxPanSpeed = 4.0f;

struct Prefs {
  std::string language = system_language();
  Brightness brightness = Brightness::MediumDark;
  Accent accent = Accent::Cyan;
  float ui_scale = 1.0f;
  std::uint32_t preview_size = 512;
  std::uint32_t autosave_minutes = 5;
  HistoryPrefs history;
  bool thumbnails = true;
  bool snap_to_grid = true;
  bool library_list = false;
  bool show_home = true;
  CameraPrefs camera;
  bool operator==(const Prefs&) const = default;
};

// A package file as it was last shown: the open graph (by name) and the 3D
// view's shape and camera.
struct PackageView {
  std::string path;
  std::string graph;  // empty when too long to keep
  std::size_t graph_index = 0;
  std::string scene;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float distance = 0.0f;
  float target_x = 0.0f;
  float target_y = 0.0f;
  float target_z = 0.0f;
  bool operator==(const PackageView&) const = default;
};
inline constexpr std::size_t kMaxPackageViews = 24;

// The bounds of the other stored members, as `ui.set` and the settings text
// take them: a text or list beyond its bound is refused (reset, when read
// from the settings file).
inline constexpr std::size_t kMaxStateTextBytes = 64 * 1024;  // names, searches, categories
inline constexpr std::size_t kMaxStatePathBytes = 4096;
inline constexpr std::size_t kMaxRecent = 12;
inline constexpr std::size_t kMaxFavorites = 512;
inline constexpr std::size_t kMaxExpandedEntries = 4096;
inline constexpr std::uint32_t kMinNewGraphSize = 16;
inline constexpr std::uint32_t kMaxNewGraphSize = 8192;
// The whole state in its settings text.
inline constexpr std::size_t kMaxUiStateBytes = std::size_t{1} << 20;

// The action held behind the "Unsaved changes" prompt.
struct Guarded {
  struct Package {
    std::uint64_t document = 0;
    bool reload = false;
    bool operator==(const Package&) const = default;
  };
  struct Menu {
    std::string id;
    bool operator==(const Menu&) const = default;
  };
  struct OpenPath {
    std::string path;
    bool operator==(const OpenPath&) const = default;
  };
  struct LoadBytes {
    std::string name;
    bool operator==(const LoadBytes&) const = default;
  };
  struct Quit {
    bool operator==(const Quit&) const = default;
  };
  std::variant<Package, Menu, OpenPath, LoadBytes, Quit> action;
  bool operator==(const Guarded&) const = default;
};

struct Windows {
  bool new_graph = false;
  bool export_window = false;
  bool about = false;
  bool preferences = false;
  bool shortcuts = false;
  bool home = false;
  std::optional<Guarded> unsaved;  // written, never read
  bool operator==(const Windows&) const = default;
};

struct GraphCamera {
  std::array<float, 2> pan{-60.0f, -60.0f};
  float zoom = 0.8f;
  bool operator==(const GraphCamera&) const = default;
};

// The graph the node-graph camera was left on: a graph of a package file,
// by the file's path and the graph's name; an empty path names none.
struct CameraGraph {
  std::string path;
  std::string graph;
  bool operator==(const CameraGraph&) const = default;
};

struct ImageCamera {
  float zoom = 1.0f;
  std::array<float, 2> offset{0.0f, 0.0f};
  bool fit = true;
  bool operator==(const ImageCamera&) const = default;
};

struct BatchExportSettings {
  std::uint32_t width = 2048;
  std::uint32_t height = 2048;
  bool linked = true;
  bool operator==(const BatchExportSettings&) const = default;
};

struct MaterialExportSettings {
  std::string folder;
  std::string archive;
  std::uint32_t size = 0;
  TextureDepth texture_depth = TextureDepth::Automatic;
  NormalOrientation normal_orientation = NormalOrientation::OpenGl;
  float displacement_scale = 1.0f;
  bool include_preview = false;
  ExposedControls controls = ExposedControls::KeepSupported;
  bool operator==(const MaterialExportSettings&) const = default;
};

// Outputs are keyed by "{graph name}/{output identifier}".
struct ExportSettings {
  std::string destination{};
  std::string format = "png";
  std::string pattern = "$(graph)_$(identifier)";
  std::uint32_t depth = 0;
  std::set<std::string> skipped_outputs{};
  std::map<std::string, ColorSpace> color_spaces{};
  bool automatic = false;
  BatchExportSettings batch{};
  MaterialExportSettings material{};
  bool operator==(const ExportSettings&) const = default;
};

// The key of an output: the graph's name without its folder, "/", the
// output node's identifier ("output" when empty).
std::string export_output_key(std::string_view graph_path, std::string_view identifier);
// The chosen colour space of an output, else srgb for the colour usages
// and raw for the others.
ColorSpace export_color_space(const ExportSettings& s, const std::string& key, std::string_view usage);
// The Export window's edits.
void set_output_exported(ExportSettings& s, const std::string& key, bool exported);
// Stores a choice that differs from the current colour space (entry or fallback).
void choose_color_space(ExportSettings& s, const std::string& key, std::string_view usage, ColorSpace cs);

// Members of the state that belong to the shell between frames; never
// stored, never read, at these values in every state built or read.
struct UiTransient {
  std::optional<std::uint64_t> pending_rename;          // explorer item to rename
  std::optional<std::string> pending_material_export;  // graph url
  bool dock_area_pending = false;
  bool frame_whole_graph = true;
  bool operator==(const UiTransient&) const = default;
};

// A default-constructed UiState is the default state.
struct UiState {
  vrell::WorkspaceState dock = default_dock();
  Prefs prefs;
  Windows windows;
  GraphCamera graph_camera;
  // Whose camera `graph_camera` is; none when the graph shown has no file.
  // Only that graph, shown first after the start, takes the camera back.
  CameraGraph camera_graph;
  ImageCamera image_camera;
  std::string library_category;
  std::string library_search;
  std::vector<std::string> library_favorites;
  std::set<std::string> library_expanded;
  bool library_show_missing = true;
  bool library_show_other = true;
  std::vector<std::string> recent;
  // How each recently worked-on package file was last shown, most recent
  // first (at most kMaxPackageViews): brought back when it opens again.
  std::vector<PackageView> package_views;
  GraphKind new_graph_kind = GraphKind::Material;
  std::string new_graph_template = "pbr";
  std::string new_graph_name = "New_graph";
  std::uint32_t new_graph_size = 1024;
  ExportSettings export_settings;
  ExportTab export_tab = ExportTab::FromGraph;
  UiTransient transient;

  static vrell::WorkspaceState default_dock();
  bool operator==(const UiState&) const = default;
};

// Opening or saving a package at `path`: to the front, once, at most
// kMaxRecent (a path longer than kMaxStatePathBytes is not remembered).
void remember_recent(UiState& s, const std::string& path);
// Marks or unmarks a library entry; nothing is added while kMaxFavorites
// are marked.
void toggle_favorite(UiState& s, const std::string& entry);

// The settings-store text: writes every stored field in declaration order;
// the writer's first error ends the write.
void write_ui_state(const UiState& s, SettingsTextWriter& w);
// The whole text under "ui", or the writer's error (then nothing is stored).
std::expected<std::string, std::string> ui_state_settings_text(const UiState& s);
// Reads a stored text; all or nothing.
std::expected<UiState, std::string> read_ui_state(std::string_view text);

// A stored text read field by field: every field that reads is kept, the
// others (a wrong type, a value out of the Preferences window's range, text
// cut short, nesting too deep) keep their defaults and are named in `reset`
// ("{field}: {reason}"), in text order.
struct StoredUiState {
  UiState state;
  std::vector<std::string> reset;
};
StoredUiState read_stored_ui_state(std::string_view text);

// The preferences outside the ranges the Preferences window and the
// commands accept: each named ("{field}: {reason}"), in field order.
std::vector<std::string> prefs_out_of_range(const Prefs& p);
// The same fields set back to their defaults; their reasons.
std::vector<std::string> reset_out_of_range_prefs(Prefs& p);


}  // namespace olv::gui
