#pragma once
// The Library panel: the search bar along the top, the category column on
// the left and the entries of the selected category (or the search
// matches) on the right, as icon tiles or list rows.
//
// Everything the user chooses lives in the persisted `UiState` (category,
// search, favourites, opened categories, the two filter switches) and
// `Prefs::library_list`; the panel keeps only caches in the toolkit's
// memory: the entry list (built again when the library data or a loaded
// "sbs://" package object changes), its category counts, and the listing of
// the last frame (filtered, sorted), reused while nothing it depends on
// changed.
//
// Texts: the empty area shows "Select an entry and click the star to add
// it to Favorites" (Favorites, no search), "Nothing matches" (a search, or
// no category) or "Nothing in this category yet". The search hint is
// "Search", "Search functions" or "Search FX-Map nodes" by the editor.
//
// Activation (double click, "Add to graph"), by the entry's canvas and kind:
// - canvas Any (comment, frame, pin, dot): "library.add" {"at": the centre
//   of the canvas being edited, "entry", "snapToGrid"}; a reply whose
//   "result"."id" fits in 32 bits selects that node alone on the open
//   function or FX-map canvas (unless an annotation is selected), otherwise
//   their node selections empty; their wire selections always empty;
// - node: `add_library_node`;
// - operation / library function: added to the function graph at
//   (140 × its node count, 0) while the function editor has a target;
// - pattern: "graph.pattern.edit" add at the FX-map view centre while the
//   FX-map editor is open;
// - anything else: `add_library_entry` ("library.add" at the graph view
//   centre − (50, 60)).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library_entries.hpp"
#include "gui/control/inspect.hpp"
#include "gui/library/library_category_list.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

struct EditorSelections;
struct ThumbnailCaches;

// A canvas camera: the canvas point at the view's top-left corner and the
// zoom (points per canvas unit).
struct LibraryCamera {
  std::array<float, 2> pan{0.f, 0.f};
  float zoom = 1.f;
};

// What the panel uses beyond the shell: the selected library entry, the
// editors' node and wire selections, the thumbnails, the canvas rectangle
// the graph canvas and the function or FX-map canvas last drew into (none:
// the graph canvas's stands in), and the function and FX-map cameras (none:
// the graph camera stands in).
struct LibraryPanelHost {
  AppShell& app;
  std::optional<std::string>& selected_entry;
  EditorSelections& selections;
  std::vector<SelectedWire>* function_wires = nullptr;
  std::vector<SelectedWire>* pattern_wires = nullptr;
  ThumbnailCaches* thumbnails = nullptr;
  vrell::tk::Rect canvas_rect{};
  std::optional<vrell::tk::Rect> subgraph_rect{};
  std::optional<LibraryCamera> function_camera{};
  std::optional<LibraryCamera> pattern_camera{};
};

// The panel's caches, in the toolkit's memory under `kLibraryCacheId`.
struct LibraryPanelCache {
  // The entry list and what it was built from: ("", library data) first,
  // then every loaded "sbs://" package in key order.
  std::vector<std::pair<std::string, const void*>> key;
  std::vector<LibraryEntry> entries;
  std::uint64_t generation = 0;  // builds so far
  // Per entry: translated label, id and keywords, fully lower-cased (for
  // this generation and language).
  std::vector<std::string> lowered_labels, lowered_ids, lowered_keywords;
  std::uint64_t lowered_generation = 0;
  std::string lowered_language;
  LibraryCategoryCounts counts;
  std::uint64_t counts_generation = 0;
  // The listing (entry indices, sorted) and what it was made from.
  std::vector<std::uint32_t> listing;
  struct ListingKey {
    std::uint64_t generation = 0;
    std::string query, category, language;
    std::vector<std::string> favorites;
    bool show_missing = true, show_other = true;
    LibraryCanvas editor = LibraryCanvas::Any;
    bool operator==(const ListingKey&) const = default;
  } listing_key;
  // How often each was made (benchmarks and tests read them).
  std::uint64_t count_runs = 0, listing_runs = 0;
  std::string scratch;
};
inline constexpr std::string_view kLibraryCacheId = "library-panel-cache";

// The cache, its entry list brought up to date with the session.
LibraryPanelCache& library_panel_cache(vrell::tk::Context& ctx, const Session& session);

void library_panel(LibraryPanelHost& host, vrell::tk::Ui& ui);
void library_search_bar(LibraryPanelHost& host, vrell::tk::Ui& ui, vrell::tk::Color32 weak, LibraryCanvas editor);
void library_filter_popup(vrell::tk::Ui& ui, bool& show_missing, bool& show_other);
void library_entry_list(LibraryPanelHost& host, vrell::tk::Ui& ui, LibraryPanelCache& cache, LibraryCanvas editor,
                        std::span<const std::string_view> operations);

// The editor the graph panel shows, as a library canvas.
LibraryCanvas library_editor_kind(const AppShell& app);
// The search as matched: Unicode white space trimmed, fully lower-cased.
void library_query(std::string_view search, std::string& out);
// max(1, floor((w + 4) / 82)).
std::size_t library_icon_columns(float width);
// The width of the category column beside the entry area:
// max(80, min(clamp(0.6 w, 120, 230), w - 92)), the clamped value when
// w - 92 is not a number.
float library_category_column_width(float width);
// Whether a panel of this width shows the category column beside the entry
// area. Below 212 points the column would get less than 120 points (its
// names cut to a letter or two) and the entry area less than one tile, so
// the column goes above the entry area, as wide as the panel, instead.
bool library_columns_side_by_side(float width);
// The text of an empty entry area (English).
std::string_view library_empty_text(const UiState& state);

void toggle_library_favorite(AppShell& app, const std::string& id);
void activate_library_entry(LibraryPanelHost& host, const LibraryEntry& entry);
void add_library_entry(LibraryPanelHost& host, std::string_view id);
// "graph.node.add" {"def", "connectFrom": {"node": last selected}} when the
// definition has inputs and the last selected node outputs, else {"def",
// "at": graph view centre − (50, 60)}.
void add_library_node(LibraryPanelHost& host, std::string_view def);

// pan + (rect size × 0.5) / zoom.
vrell::tk::Vec2 library_view_centre(const LibraryCamera& camera, vrell::tk::Rect rect);

}  // namespace olv::gui
