/*
 * Draws the library browser each frame and turns clicks into document commands or changes of the
 * UI state. `library_panel` first brings the cached entries and counts up to date, then draws the
 * search bar, the categories and the entry list in that order, so a search, switch or category
 * changed on the way already filters the entries of the same frame. The caches are layered: each
 * build of the entries raises a generation number, and the lowered texts, the counts and the
 * listing compare themselves with it to see that they are stale. Clicks on entries are gathered
 * while rows are drawn and carried out afterwards.
 */
#include "gui/library/library_panel.hpp"

#include <algorithm>
#include <cmath>

#include "core/json_record.hpp"
#include "core/text.hpp"
#include "engine/canvas.hpp"
#include "engine/edit_records.hpp"
#include "engine/library_categories.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/function/function_library.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/bars.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/library/library_lists.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/panels.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/list_filters.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace library_panel_detail {

using Kind = LibraryEntryKind;

// `library_icon_columns` reckons with the tile width plus a gap of 4; the entry list adds the
// style's vertical spacing to the two heights.
constexpr float kTileWidth = 78.f, kTileHeight = 100.f, kListRow = 26.f;
constexpr float kBarGap = 2.f;
// The side of the bar's square icon buttons.
constexpr float kBarButton = 22.f;

bool is_library_package(std::string_view key) { return key.size() > 5 && key.starts_with("sbs://"); }

// Compares the cached key with the session by object address, without building anything, so it is
// cheap enough for every frame. An object changed in place under the same address does not count
// as a change.
bool same_sources(const LibraryPanelCache& cache, const Session& session) {
  // An empty key means that nothing has been built yet; slot 0 belongs to the library data, so
  // packages are compared from slot 1.
  if (cache.key.empty() || !cache.key[0].first.empty() || cache.key[0].second != session.library.get()) return false;
  std::size_t n = 1;
  for (const auto& [key, package] : session.package.document.dependencies) {
    if (!is_library_package(key)) continue;
    if (n >= cache.key.size() || cache.key[n].first != key || cache.key[n].second != package.get()) return false;
    ++n;
  }
  // Catches unloaded packages: a key of three slots with one package left stops at n = 2 and asks
  // for a rebuild.
  return n == cache.key.size();
}

// The key must be filled in the order and with the package test that `same_sources` uses, or the
// two would never agree and the entries would be built again every frame.
void rebuild_entries(LibraryPanelCache& cache, const Session& session) {
  cache.key.clear();
  cache.key.emplace_back(std::string(), session.library.get());
  for (const auto& [key, package] : session.package.document.dependencies)
    if (is_library_package(key)) cache.key.emplace_back(key, package.get());
  // With no library in the session the build still runs, over the loaded dependencies and an empty
  // library.
  static const SbsLibrary no_library;
  cache.entries = build_library_entries(session.library ? *session.library : no_library,
                                        session.package.document.dependencies, library_entry_rules());
  // The first build makes this 1, which marks the lowered texts and counts as stale, since their
  // own marks start at 0.
  ++cache.generation;
}

// Only a mark for telling cached translations apart: whatever is not Arabic counts as "en".
std::string_view language_key() { return arabic_active() ? "ar" : "en"; }

// Keeps three arrays parallel to `entries`, so one index serves all four. The labels are
// translated, so a language switch redoes them even when the entries are the same.
void lower_entries(LibraryPanelCache& cache) {
  const std::string_view language = language_key();
  if (cache.lowered_generation == cache.generation && cache.lowered_language == language) return;
  cache.lowered_labels.resize(cache.entries.size());
  cache.lowered_ids.resize(cache.entries.size());
  cache.lowered_keywords.resize(cache.entries.size());
  for (std::size_t k = 0; k < cache.entries.size(); ++k)
    lower_library_entry(cache.entries[k], cache.lowered_labels[k], cache.lowered_ids[k], cache.lowered_keywords[k]);
  cache.lowered_generation = cache.generation;
  cache.lowered_language.assign(language);
}

// The counts are made from the entries alone; search, language and favourites do not touch them,
// so the generation is the whole test.
void update_counts(LibraryPanelCache& cache) {
  if (cache.counts_generation == cache.generation) return;
  cache.counts = count_library_categories(cache.entries);
  cache.counts_generation = cache.generation;
  ++cache.count_runs;
}

// Compares field by field instead of filling a second `ListingKey`, so an unchanged frame copies
// no strings or favourites. Whatever `LibraryFilter` or the sort depends on has to be tested here,
// or the list would keep showing an old result.
bool listing_current(const LibraryPanelCache& cache, const UiState& s, std::string_view query, LibraryCanvas editor) {
  const LibraryPanelCache::ListingKey& k = cache.listing_key;
  return cache.listing_runs > 0 && k.generation == cache.generation && k.query == query &&
         k.category == s.library_category && k.language == language_key() && k.favorites == s.library_favorites &&
         k.show_missing == s.library_show_missing && k.show_other == s.library_show_other && k.editor == editor;
}

void update_listing(LibraryPanelCache& cache, const UiState& s, std::string_view query, LibraryCanvas editor) {
  // Has to come before the filter and the sort, which both read the lowered texts by entry index.
  lower_entries(cache);
  if (listing_current(cache, s, query, editor)) return;
  LibraryPanelCache::ListingKey& k = cache.listing_key;
  k.generation = cache.generation;
  k.query.assign(query);
  k.category = s.library_category;
  k.language.assign(language_key());
  k.favorites = s.library_favorites;
  k.show_missing = s.library_show_missing;
  k.show_other = s.library_show_other;
  k.editor = editor;
  const LibraryFilter filter{.show_missing = s.library_show_missing,
                             .show_other = s.library_show_other,
                             .query = k.query,
                             .category = s.library_category,
                             .favorites = s.library_favorites,
                             .canvas = editor};
  cache.listing.clear();
  const std::span<const LibraryEntry> entries = cache.entries;
  // The pointer difference is an index only because the visible elements refer into `entries`
  // itself; copies would give meaningless numbers. Indices also keep the listing small and let it
  // share the entries.
  for (const LibraryEntry& e :
       library_entries_visible(entries, {cache.lowered_labels, cache.lowered_ids, cache.lowered_keywords}, filter))
    cache.listing.push_back(static_cast<std::uint32_t>(&e - entries.data()));
  if (cache.listing.size() >= 2) {
    // Orders by the bytes of the lowered label, then by id: two entries both labelled "blur" with
    // ids "b" and "a" come out as "a", "b". Entries equal in both keep the order the filter gave
    // them.
    std::ranges::stable_sort(cache.listing, [&](std::uint32_t a, std::uint32_t b) {
      const int by_label = cache.lowered_labels[a].compare(cache.lowered_labels[b]);
      if (by_label != 0) return by_label < 0;
      return cache.entries[a].id < cache.entries[b].id;
    });
  }
  ++cache.listing_runs;
}

Json at_json(tk::Vec2 p) { return point_json(p); }

// The camera and the rectangle of the canvas being edited.
LibraryCamera edited_camera(const LibraryPanelHost& host) {
  // The fallback whenever no other editor has a target, or the host has no camera for the one that
  // does.
  const GraphCamera& g = host.app.ui.graph_camera;
  const LibraryCamera graph{g.pan, g.zoom};
  // The function target is asked first, so it wins if both targets are set.
  if (host.app.function_editor_target) return host.function_camera.value_or(graph);
  if (host.app.fx_map_editor_target) return host.pattern_camera.value_or(graph);
  return graph;
}

// Must pick the same canvas as `edited_camera`, because the centre is worked out from the pair.
// Function and FX-map editors share one rectangle.
tk::Rect edited_rect(const LibraryPanelHost& host) {
  if (host.app.function_editor_target || host.app.fx_map_editor_target) return host.subgraph_rect.value_or(host.canvas_rect);
  return host.canvas_rect;
}

// Stays with the graph canvas even while a function or FX-map editor is open, unlike the two
// functions above.
tk::Vec2 graph_view_centre(const LibraryPanelHost& host) {
  const GraphCamera& g = host.app.ui.graph_camera;
  return library_view_centre(LibraryCamera{g.pan, g.zoom}, host.canvas_rect);
}

// "result"."id" of a "library.add" reply, when it fits in 32 bits.
std::optional<std::uint32_t> added_node(const Json& reply) {
  const Json* result = reply.get("result");
  if (result == nullptr || result->type() != JsonType::Object) return std::nullopt;
  return reply_node_id(*result);
}

void activate_anywhere(LibraryPanelHost& host, const LibraryEntry& entry) {
  AppShell& app = host.app;
  const tk::Vec2 centre = library_view_centre(edited_camera(host), edited_rect(host));
  const std::optional<Json> reply =
      run_document_command(app, "library.add",
                           Json(JsonObject::from_sorted_entries({
                               {"at", at_json(centre)},
                               {"entry", Json(entry.id)},
                               {"snapToGrid", Json(app.ui.prefs.snap_to_grid)},
                           })));
  // Without a reply the node and wire selections stay as they were.
  if (!reply) return;
  // Read after the command, so the selection it left behind decides; while an annotation is
  // selected, the reply's id is not taken for a node.
  const std::optional<std::uint32_t> id =
      app.session.package.selected_annotation ? std::nullopt : added_node(*reply);
  EditorSelections& sel = host.selections;
  auto set = [&](std::vector<std::uint32_t>& nodes, std::optional<std::uint32_t>& single) {
    if (id) {
      nodes.assign(1, *id);
      single = *id;
    } else {
      // `single` keeps its old value here. The installed panel body compares it before and after
      // the panel, and an unchanged value means there is no new node to hand to the canvas.
      nodes.clear();
    }
  };
  if (app.function_editor_target) set(sel.function_nodes, sel.function_single);
  if (app.fx_map_editor_target) set(sel.pattern_nodes, sel.pattern_single);
  // Both wire selections are emptied whichever editor is open; a null pointer means the host
  // supplied none.
  if (host.function_wires != nullptr) host.function_wires->clear();
  if (host.pattern_wires != nullptr) host.pattern_wires->clear();
}

void activate_in_function(LibraryPanelHost& host, const FunctionAddEntry& what) {
  AppShell& app = host.app;
  if (!app.function_editor_target) return;
  std::size_t n = 0;
  // With three nodes in the graph the new one lands at (420, 0). If the target cannot be resolved
  // the count stays 0 and the add is still requested, at the origin.
  if (auto graph = function_target_graph(app.session.package, *app.function_editor_target)) n = (*graph)->nodes.size();
  add_function_entry(app, host.selections, what, tk::Vec2{140.f * static_cast<float>(n), 0.f}, host.function_wires);
}

void activate_pattern(LibraryPanelHost& host, PatternNodeKind kind) {
  AppShell& app = host.app;
  if (!app.fx_map_editor_target) return;
  // Takes the FX-map camera directly, since `edited_camera` would prefer the function camera if a
  // function target were set as well.
  const LibraryCamera camera = host.pattern_camera.value_or(edited_camera(host));
  const tk::Vec2 c = library_view_centre(camera, edited_rect(host));
  const PatternEdit edit{PatternEdit::Add{kind, Float2{c.x, c.y}, app.ui.prefs.snap_to_grid}};
  const std::optional<Json> reply =
      run_document_command(app, "graph.pattern.edit",
                           Json(JsonObject::from_sorted_entries({
                               {"edit", to_json(edit)},
                               {"id", Json(static_cast<std::uint64_t>(app.fx_map_editor_target->node))},
                               {"merge", Json(false)},
                           })));
  // As an edit of the canvas itself: the new node is its only selection.
  const std::optional<std::uint32_t> id = reply ? reply_node_id(*reply) : std::nullopt;
  // This reply holds the id at its top level, while `added_node` has to unwrap "result" first.
  // Without an id the previous selection stays.
  if (!id) return;
  host.selections.pattern_nodes.assign(1, *id);
  host.selections.pattern_single = *id;
  if (host.pattern_wires != nullptr) host.pattern_wires->clear();
}

// Where the search bar's next item starts, and the top of its row.
struct BarCursor {
  float x = 0.f;
  float top = 0.f;
};

// One item of the bar in a region of its own, `width` wide (0: as wide as
// it makes itself), centred in a row one interaction height tall; the next
// item starts 2 points after it. An item of a given width that would cross
// the bar's right edge starts a row below instead, so that a narrow panel
// keeps every button in reach.
template <class F>
void bar_item(tk::Ui& bar, BarCursor& at, float width, F&& add) {
  const tk::Rect max = bar.max_rect();
  const float row_h = bar.style().spacing.interact_size.y;
  // The first test keeps an item that already starts a row from wrapping again, however narrow the
  // bar. In a bar from 0 to 200, a button of 22 at x = 180 would end at 202, so it moves to x = 0
  // one row down.
  if (width > 0.f && at.x > max.min.x && at.x + width > max.max.x) at = {max.min.x, at.top + row_h + kBarGap};
  const tk::Rect area{{at.x, at.top}, {width > 0.f ? at.x + width : max.max.x, at.top + row_h}};
  tk::Ui item = bar.child_in(area, tk::Layout::left_to_right(tk::Align::Center));
  add(item);
  const tk::Rect used = item.min_rect();
  bar.advance_past(used);
  // Taking the larger value keeps the cursor from moving left when an item used less room than
  // expected.
  at.x = std::max(at.x, used.max.x) + kBarGap;
}

}  // namespace library_panel_detail

LibraryPanelCache& library_panel_cache(tk::Context& ctx, const Session& session) {
  using namespace library_panel_detail;
  // Created empty on first use. `library_panel` holds the reference until it has finished drawing,
  // so nothing drawn in between may remove this slot.
  LibraryPanelCache& cache =
      ctx.data().get_or_insert_with<LibraryPanelCache>(tk::Id::of(kLibraryCacheId), [] { return LibraryPanelCache{}; });
  if (!same_sources(cache, session)) rebuild_entries(cache, session);
  return cache;
}

LibraryCanvas library_editor_kind(const AppShell& app) {
  // `NodeGraph`, like a value outside the listed cases, ends at the material canvas.
  switch (app.active_editor) {
    case ActiveEditor::Function: return LibraryCanvas::Function;
    case ActiveEditor::Pattern: return LibraryCanvas::Pattern;
    case ActiveEditor::NodeGraph: break;
  }
  return LibraryCanvas::Material;
}

void library_query(std::string_view search, std::string& out) { full_unicode_lower_into(trim_unicode(search), out); }

// A width of 300 gives min(180, 208) = 180, and 212 gives min(127.2, 120) = 120. At 150 the limit
// of 58 is below the minimum, so the result is 80.
float library_category_column_width(float width) {
  const float clamped = std::clamp(0.6f * width, 120.f, 230.f);
  // The 92 points kept free cover the 9 that `library_panel` spends around the separator and leave
  // 83 for the entries, enough for one tile of 78.
  const float narrow = width - 92.f;
  return std::max(80.f, std::isnan(narrow) ? clamped : std::min(clamped, narrow));
}

// A width of 212 leaves exactly 120 and stays side by side, 211 stacks. The negated test makes a
// NaN width count as side by side.
bool library_columns_side_by_side(float width) { return !(width - 92.f < 120.f); }

std::size_t library_icon_columns(float width) {
  // The added 4 makes up for the gap that the last tile does not need: 250 gives floor(254 / 82) =
  // 3, and three tiles with two gaps take 242.
  const float n = std::floor((width + 4.f) / (library_panel_detail::kTileWidth + 4.f));
  // Written this way round so that NaN, which fails every comparison, also gives one column. The
  // caller divides by the result, so it must not be 0.
  if (!(n >= 1.f)) return 1;
  // The cap keeps the conversion to an integer defined for a huge or infinite width.
  return static_cast<std::size_t>(std::min(n, 4096.f));
}

std::string_view library_empty_text(const UiState& state) {
  // A search of white space only counts as none, matching how `library_query` trims it.
  const bool searching = !trim_unicode(state.library_search).empty();
  if (state.library_category == kFavoritesCategory && !searching)
    return "Select an entry and click the star to add it to Favorites";
  if (searching || state.library_category.empty()) return "Nothing matches";
  return "Nothing in this category yet";
}

// Uses only the size of the rectangle, not its position: pan (100, 50), 800 × 600 and zoom 2 give
// (300, 200). The zoom must not be 0.
tk::Vec2 library_view_centre(const LibraryCamera& camera, tk::Rect rect) {
  return {camera.pan[0] + rect.width() * 0.5f / camera.zoom, camera.pan[1] + rect.height() * 0.5f / camera.zoom};
}

void toggle_library_favorite(AppShell& app, const std::string& id) { toggle_favorite(app.ui, id); }

void add_library_entry(LibraryPanelHost& host, std::string_view id) {
  using namespace library_panel_detail;
  const tk::Vec2 c = graph_view_centre(host);
  // The reply is not used, so this path leaves the editors' selections alone.
  run_document_command(host.app, "library.add",
                       Json(JsonObject::from_sorted_entries({
                           {"at", at_json({c.x - 50.f, c.y - 60.f})},
                           {"entry", Json(std::string(id))},
                           {"snapToGrid", Json(host.app.ui.prefs.snap_to_grid)},
                       })));
}

void add_library_node(LibraryPanelHost& host, std::string_view def) {
  using namespace library_panel_detail;
  AppShell& app = host.app;
  const PackageState& package = app.session.package;
  // Holds the id rather than the node pointer, because the command below changes the document that
  // the pointer looks into.
  std::optional<NodeId> from;
  // The active graph has to be checked before `active_graph` is used as an index.
  if (!package.selection.empty() && has_active_graph(app)) {
    const NodeDefinition* d = node_definition(def);
    const Graph& graph = package.document.graphs[package.active_graph];
    const Node* last = graph.find_node(package.selection.back());
    // A selected id that is no longer in the graph, or an unknown definition, simply leads to the
    // unconnected add below.
    if (d != nullptr && !d->inputs.empty() && last != nullptr &&
        !node_ports(package.document, graph, *last).outputs.empty())
      from = last->id;
  }
  if (from) {
    // Sends no "at", which leaves the position to the command.
    run_document_command(app, "graph.node.add",
                         Json(JsonObject::from_sorted_entries({
                             {"connectFrom", Json(JsonObject::from_sorted_entries({{"node", Json(*from)}}))},
                             {"def", Json(std::string(def))},
                         })));
    return;
  }
  const tk::Vec2 c = graph_view_centre(host);
  run_document_command(app, "graph.node.add",
                       Json(JsonObject::from_sorted_entries({
                           {"at", at_json({c.x - 50.f, c.y - 60.f})},
                           {"def", Json(std::string(def))},
                       })));
}

void activate_library_entry(LibraryPanelHost& host, const LibraryEntry& entry) {
  using namespace library_panel_detail;
  // The canvas is tested before the kind, so such an entry goes by its id whatever kind it holds.
  if (entry.canvas == LibraryCanvas::Any) return activate_anywhere(host, entry);
  const auto& v = entry.kind.value;
  if (const auto* node = std::get_if<Kind::Node>(&v)) return add_library_node(host, node->definition);
  if (const auto* op = std::get_if<Kind::Operation>(&v))
    return activate_in_function(host, FunctionAddEntry{FunctionAddEntry::Operation{op->operation}});
  if (const auto* fn = std::get_if<Kind::FunctionInstance>(&v))
    return activate_in_function(host, FunctionAddEntry{FunctionAddEntry::LibraryFunction{fn->package, fn->graph}});
  if (const auto* pattern = std::get_if<Kind::Pattern>(&v)) return activate_pattern(host, pattern->kind);
  // Reached by the kinds not tested above.
  add_library_entry(host, entry.id);
}

void library_filter_popup(tk::Ui& ui, bool& show_missing, bool& show_other) {
  ui.set_min_width(240.f);
  tk::checkbox(ui, show_missing, tr("Show nodes not in Olvenic yet"));
  tk::checkbox(ui, show_other, tr("Show nodes for other graph types"));
}

void library_search_bar(LibraryPanelHost& host, tk::Ui& ui, tk::Color32 weak, LibraryCanvas editor) {
  using namespace library_panel_detail;
  AppShell& app = host.app;
  UiState& s = app.ui;
  BarCursor x{ui.available_rect().min.x, ui.available_rect().min.y};
  bar_item(ui, x, 0.f, [&](tk::Ui& item) { tk::label(item, "\uE30C", tk::TextStyle::body(), weak); });
  // The 120 points hold what follows the field: five buttons of 22 and five gaps of 2. When the
  // panel is too narrow for that, the field keeps 40 and `bar_item` wraps the buttons.
  const float field_width = std::max(40.f, (ui.available_rect().max.x - x.x) - 120.f);
  bar_item(ui, x, field_width, [&](tk::Ui& item) {
    tk::TextEdit field = tk::TextEdit::singleline(s.library_search);
    field.hint = tr(editor == LibraryCanvas::Function  ? "Search functions"
                    : editor == LibraryCanvas::Pattern ? "Search FX-Map nodes"
                                                       : "Search");
    field.label = "Search the library";
    field.role = tk::AccessRole::SearchInput;
    field.desired_width = field_width;
    field.id = item.make_id("library-search");
    field.show(item);
  });
  bar_item(ui, x, kBarButton, [&](tk::Ui& item) {
    // The button is lit as soon as either switch hides something.
    const bool filtered = !(s.library_show_missing && s.library_show_other);
    const std::string_view filter = tr("Filter");
    const tk::Response r = gui::icon_button(item, "\uE266", filter, 22.f, filtered);
    // Derived from the button's id, so toggling, the open test and the menu all mean the same
    // popup.
    const tk::Id popup = r.id.with("filter-popup");
    if (r.primary_clicked()) item.ctx().toggle_popup(popup);
    if (item.ctx().is_popup_open(popup)) {
      // `end_menu` belongs only to a menu that did begin, hence its place inside the test.
      if (auto area = tk::menu_detail::begin_menu(item.ctx(), popup, r.rect.left_bottom(), 240.f, true, filter)) {
        library_filter_popup(area->content, s.library_show_missing, s.library_show_other);
        tk::menu_detail::end_menu(item.ctx(), *area);
      }
    }
  });
  bar_item(ui, x, kBarButton, [&](tk::Ui& item) {
    const bool have = host.selected_entry.has_value();
    const bool starred = have && std::ranges::find(s.library_favorites, *host.selected_entry) != s.library_favorites.end();
    const tk::Response r =
        favorite_button_body(item, have, tr(starred ? "Remove from Favorites" : "Add to Favorites"), starred);
    if (have && r.primary_clicked()) toggle_library_favorite(app, *host.selected_entry);
  });
  bar_item(ui, x, kBarButton, [&](tk::Ui& item) {
    // The panel checked its entries before drawing the bar, so whatever the reload replaces shows
    // up in the list from the next frame.
    if (gui::icon_button(item, "\uE094", tr("Reload library"), 22.f, false).primary_clicked())
      run_document_command(app, "library.reload", Json(JsonObject()));
  });
  bar_item(ui, x, kBarButton, [&](tk::Ui& item) {
    // This button and the next share one flag: this one is lit while it is false, the next while
    // it is true.
    if (gui::icon_button(item, "\uE464", tr("Icons"), 22.f, !s.prefs.library_list).primary_clicked())
      s.prefs.library_list = false;
  });
  bar_item(ui, x, kBarButton, [&](tk::Ui& item) {
    if (gui::icon_button(item, "\uE2F0", tr("List"), 22.f, s.prefs.library_list).primary_clicked())
      s.prefs.library_list = true;
  });
}

void library_entry_list(LibraryPanelHost& host, tk::Ui& ui, LibraryPanelCache& cache, LibraryCanvas editor,
                        std::span<const std::string_view> operations) {
  using namespace library_panel_detail;
  AppShell& app = host.app;
  const UiState& s = app.ui;
  // The query is written into a buffer kept in the cache; `update_listing` copies it into the key
  // only when the listing has to be made again.
  library_query(s.library_search, cache.scratch);
  update_listing(cache, s, cache.scratch, editor);
  const ThemeColors theme = theme_colors(ui.ctx());
  if (cache.listing.empty()) {
    tk::label(ui, tr(library_empty_text(s)), tk::TextStyle::body(), theme.colors[slot::text_muted]);
    return;
  }

  // Filled through the pointers in `row` and carried out after the loop, since a toggle changes
  // the favourites and an activation the document while rows are still being drawn from them.
  std::optional<LibraryEntry> activated;
  std::optional<std::string> toggle;
  LibraryRowContext row{.list = s.prefs.library_list,
                        .tile = {kTileWidth, kTileHeight},
                        .editor = editor,
                        .operations = operations,
                        .selected = &host.selected_entry,
                        .favorites = s.library_favorites,
                        .thumbnails = host.thumbnails,
                        .hover_fill = theme.colors[slot::hover_fill],
                        .selection_fill = theme.colors[slot::selection_fill],
                        .label_text = theme.colors[slot::text],
                        .star = theme.colors[slot::accent],
                        .activated = &activated,
                        .favorite_toggle = &toggle};
  const float width = ui.available_width();
  const std::size_t columns = row.list ? 1 : library_icon_columns(width);
  const std::size_t n = cache.listing.size();
  // Rounds up, so 7 entries in 3 columns make 3 rows.
  const std::size_t rows = (n + columns - 1) / columns;
  const float gap = ui.style().spacing.item_spacing.y;
  const float pitch = (row.list ? kListRow : kTileHeight) + gap;
  // Only the rows inside the visible part are drawn; the others keep their
  // room, so the scroll area measures the whole listing.
  const float top = ui.available_rect().min.y;
  const tk::Rect clip = ui.clip_rect();
  std::size_t first = 0, last = rows;
  // With an unbounded clip rectangle the row range cannot be computed, so all rows are drawn.
  if (std::isfinite(clip.min.y) && std::isfinite(clip.max.y)) {
    // With a pitch of 30 and the visible part from 95 to 200 below the top, `first` is 3 and
    // `last` is ceil(6.67) + 1 = 8, one row to spare. Clamping before the cast keeps a negative
    // offset from becoming a huge index.
    first = static_cast<std::size_t>(std::clamp(std::floor((clip.min.y - top) / pitch), 0.f, float(rows)));
    last = static_cast<std::size_t>(std::clamp(std::ceil((clip.max.y - top) / pitch) + 1.f, float(first), float(rows)));
  }
  // One gap less, because the layout puts its own spacing after the space: three rows of 30 with a
  // gap of 4 reserve 86, and row 3 starts at 90.
  if (first > 0) ui.allocate_space({width, float(first) * pitch - gap});
  const std::span<const std::uint32_t> listing = cache.listing;
  for (std::size_t r = first; r < last; ++r) {
    const std::size_t begin = r * columns;
    // The last row may be short: for 7 entries in 3 columns it begins at 6 and holds 1.
    const std::size_t count = std::min(columns, n - begin);
    draw_library_entries(cache.entries, listing.subspan(begin, count), row, ui);
  }
  if (last < rows) ui.allocate_space({width, float(rows - last) * pitch - gap});

  if (toggle) toggle_library_favorite(app, *toggle);
  if (activated) activate_library_entry(host, *activated);
}

void library_panel(LibraryPanelHost& host, tk::Ui& ui) {
  using namespace library_panel_detail;
  AppShell& app = host.app;
  const ThemeColors theme = theme_colors(ui.ctx());
  const LibraryCanvas editor = library_editor_kind(app);
  // Only the function editor asks for the operation ids; elsewhere the span is empty.
  const std::span<const std::string_view> operations =
      editor == LibraryCanvas::Function ? function_library_ids(app) : std::span<const std::string_view>();
  LibraryPanelCache& cache = library_panel_cache(ui.ctx(), app.session);
  update_counts(cache);

  ui.vertical([&](tk::Ui& bar) { library_search_bar(host, bar, theme.colors[slot::text_muted], editor); });
  ui.add_space(2.f);

  const float w = ui.available_width();
  // Taken before either list is drawn; both layouts divide this one rectangle.
  const tk::Rect rest = ui.available_rect();
  tk::Rect entry_rect;
  if (library_columns_side_by_side(w)) {
    const tk::Rect left{rest.min, {rest.min.x + library_category_column_width(w), rest.max.y}};
    tk::Ui column = ui.child_in(left, tk::Layout::top_down());
    library_category_list_area(column, [&](tk::Ui& c) { library_category_list(app.ui, c, cache.counts); });
    const float sep_x = left.max.x + 4.f;
    ui.painter().line_segment({sep_x, rest.min.y}, {sep_x, rest.max.y},
                              tk::Stroke{1.f, theme.colors[slot::border]});
    // For a width of 300 the column takes 180, the line stands at 184 and the entries start at
    // 189.
    entry_rect = tk::Rect{{sep_x + 5.f, rest.min.y}, rest.max};
  } else {
    // Stacked: the categories as tall as their rows, at most 45 % of the
    // panel (they scroll beyond), the entries below a separator.
    // (The list is the panel's width less its scroll bar.)
    const float h = std::min(library_category_list_height(ui.ctx(), app.ui, cache.counts, rest.width() - 16.f),
                             std::max(0.45f * rest.height(), 42.f));
    // Cut at the panel's bottom, since the minimum height of 42 can exceed what a very low panel
    // has left.
    const tk::Rect top{rest.min, {rest.max.x, std::min(rest.min.y + h, rest.max.y)}};
    tk::Ui column = ui.child_in(top, tk::Layout::top_down());
    library_category_list_area(column, [&](tk::Ui& c) { library_category_list(app.ui, c, cache.counts); });
    const float sep_y = top.max.y + 4.f;
    ui.painter().line_segment({rest.min.x, sep_y}, {rest.max.x, sep_y},
                              tk::Stroke{1.f, theme.colors[slot::border]});
    // The same cut here keeps the top of the entry area from passing its bottom; at worst the area
    // has no height.
    entry_rect = tk::Rect{{rest.min.x, std::min(sep_y + 5.f, rest.max.y)}, rest.max};
  }
  tk::Ui entries = ui.child_in(entry_rect, tk::Layout::top_down());
  library_entry_list_area(entries, [&](tk::Ui& area) { library_entry_list(host, area, cache, editor, operations); });
  // The lists were placed by rectangle, so the parent is moved past the whole area, including any
  // part they left empty.
  ui.advance_past(rest);
}

}  // namespace olv::gui
