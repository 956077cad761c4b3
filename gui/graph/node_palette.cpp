/*
 * Draws one row of buttons from a fixed table and turns a click into a graph edit. node_palette
 * picks the table and hands palette_row three callables: whether an entry is enabled, its tooltip,
 * and what a click does. Node-graph clicks go to add_library_node, while function clicks go to
 * palette_add_function_node, which runs an Add edit and, when one node was selected, a Connect
 * edit after it. The editor's selection links those two edits: it supplies the source node
 * beforehand and the new node's id afterwards.
 */
#include "gui/graph/node_palette.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/session.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/function/function_library.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/library/library_panel.hpp"
#include "gui/shell/app.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/operations.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace node_palette_detail {

constexpr float kPaletteButton = 22.f;

// Linear search by id. The result points into `graph.nodes`, so it holds only while that vector is
// unchanged.
const FunctionNode* find_function_node(const FunctionGraph& graph, std::uint32_t id) {
  for (const FunctionNode& n : graph.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

// The buttons of `entries`, a separator between groups; `click` runs for
// the one clicked, `enabled` and `tooltip` per entry.
template <class Enabled, class Tooltip, class Click>
void palette_row(tk::Ui& ui, std::span<const PaletteEntry> entries, Enabled enabled, Tooltip tooltip, Click click) {
  ui.horizontal_wrapped([&](tk::Ui& row) {
    // Starting from the first entry's group keeps a separator from appearing before the first
    // button. Later a separator comes with each change of group, so entries of one group must
    // stand together in the table.
    std::uint8_t group = entries.empty() ? 0 : entries.front().group;
    for (const PaletteEntry& e : entries) {
      if (e.group != group) {
        tk::separator(row);
        group = e.group;
      }
      // Keyed by the entry, not by its translated tooltip.
      const tk::Id id = row.auto_id("palette-button", e.node);
      const bool on = enabled(e);
      const bool clicked =
          row.add_enabled(on, [&](tk::Ui& u) {
               return gui::icon_button(u, id, e.text, tooltip(e), kPaletteButton, false);
             }).primary_clicked();
      if (clicked && on) click(e);
    }
  });
}

// The function buttons' tooltips, built once per interface language.
struct FunctionTooltips {
  std::array<std::string, FUNCTION_PALETTE.size()> texts;
  std::optional<bool> arabic;
};

// `index` must be below FUNCTION_PALETTE.size(). The cached language starts empty and so equals
// neither true nor false, which makes the first call build the texts. The returned view points
// into the cache and goes stale when a later call rebuilds it for the other language.
std::string_view function_palette_text(std::size_t index) {
  static FunctionTooltips cache;
  if (cache.arabic != arabic_active()) {
    for (std::size_t i = 0; i < FUNCTION_PALETTE.size(); ++i)
      cache.texts[i] = function_palette_tooltip(FUNCTION_PALETTE[i].node);
    cache.arabic = arabic_active();
  }
  return cache.texts[index];
}

}  // namespace node_palette_detail

std::string_view node_palette_tooltip(std::string_view def) {
  if (const NodeDefinition* d = node_definition(def)) return tr(d->label);
  return def;
}

std::string function_palette_tooltip(std::string_view operation) {
  const FunctionOperation* op = find_function_operation(operation);
  // An operation missing from the catalogue is shown by its own id.
  const std::string_view label = op != nullptr ? op->label : operation;
  return tr_args("New {node} node", {TrArg("node", tr(label))});
}

void palette_add_function_node(AppShell& app, FunctionEditorState& state, std::string_view operation,
                               const GraphCamera& camera, tk::Rect canvas_rect) {
  using namespace node_palette_detail;
  const FunctionGraph* graph = resolve_function_target(state, app);
  if (graph == nullptr) return;
  std::optional<std::uint32_t> from;
  Float2 at{};
  if (state.selection.size() == 1)
    if (const FunctionNode* n = find_function_node(*graph, state.selection.front())) {
      from = n->id;
      at = {n->pos[0] + 180.f, n->pos[1]};
    }
  if (!from) {
    // Half the canvas in screen units is divided by the zoom to get graph units. With pan (0, 0),
    // an 800 × 600 canvas and zoom 2 the node lands at x = 200 - 50 = 150, y = 150 - 40 = 110.
    const tk::Vec2 size = canvas_rect.size();
    at = {camera.pan[0] + size.x * 0.5f / camera.zoom - 50.f, camera.pan[1] + size.y * 0.5f / camera.zoom - 40.f};
  }
  // A copy, because the edit's outcome is read from the selection: if it is unchanged or empty
  // after the Add, there is no new node to wire.
  const std::vector<std::uint32_t> before = state.selection;
  run_function_edit(state, app,
                    FunctionEdit{FunctionEdit::Add{std::string(operation), at, app.ui.prefs.snap_to_grid}}, false);
  if (!from || state.selection == before || state.selection.empty()) return;
  const std::uint32_t added = state.selection.front();
  // The graph is resolved again after the edit, so neither the earlier graph pointer nor a node
  // pointer taken from it is relied on. That is also why `from` holds an id.
  graph = resolve_function_target(state, app);
  const FunctionNode* node = graph != nullptr ? find_function_node(*graph, added) : nullptr;
  if (node == nullptr || node->inputs.empty()) return;
  run_function_edit(state, app, FunctionEdit{FunctionEdit::Connect{*from, added, 0}}, false);
  // Set once more after the Connect edit, so the selection is the new node whatever that edit left
  // there.
  state.selection = {added};
}

void node_palette(OlvenicApp& app, tk::Ui& ui, bool function_editor, const GraphCamera& function_camera) {
  using namespace node_palette_detail;
  if (!function_editor) {
    palette_row(
        ui, NODE_PALETTE, [](const PaletteEntry&) { return true; },
        [](const PaletteEntry& e) { return node_palette_tooltip(e.node); },
        [&](const PaletteEntry& e) {
          std::optional<std::string> selected;
          LibraryPanelHost host{.app = app.shell,
                                .selected_entry = selected,
                                .selections = app.editor_selections,
                                .thumbnails = &app.thumbnails,
                                .canvas_rect = app.graph_canvas.canvas_rect};
          add_library_node(host, e.node);
        });
    return;
  }
  const std::span<const std::string_view> operations = function_library_ids(app.shell);
  palette_row(
      ui, FUNCTION_PALETTE,
      [&](const PaletteEntry& e) { return std::ranges::find(operations, e.node) != operations.end(); },
      [](const PaletteEntry& e) {
        // The index comes from the entry's address, so `e` must refer to an element of
        // FUNCTION_PALETTE itself. palette_row passes references into the span it was given; a
        // copied entry would give a meaningless index.
        return function_palette_text(static_cast<std::size_t>(&e - FUNCTION_PALETTE.data()));
      },
      [&](const PaletteEntry& e) {
        if (!app.function_editor) return;
        palette_add_function_node(app.shell, *app.function_editor, e.node, function_camera,
                                  app.subgraph_canvas.canvas_rect);
      });
}

}  // namespace olv::gui
