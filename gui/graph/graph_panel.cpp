#include "gui/graph/graph_panel.hpp"

#include <utility>
#include <variant>

#include "engine/session.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/graph_canvas.hpp"
#include "gui/graph/graph_toolbar.hpp"
#include "gui/graph/node_palette.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/pattern/fxmap_canvas.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace graph_panel_detail {

const Graph* panel_active_graph(const Session& s) {
  if (!s.package_open || s.package.active_graph >= s.package.document.graphs.size()) return nullptr;
  return &s.package.document.graphs[s.package.active_graph];
}

bool whole_function_graph(const std::optional<FunctionGraphTarget>& target) {
  return target && std::holds_alternative<FunctionGraphTarget::Graph>(target->kind);
}

void close_fx_map_editor(OlvenicApp& app) {
  app.shell.fx_map_editor_target.reset();
  app.pattern_editor.reset();
  if (app.shell.active_editor == ActiveEditor::Pattern) app.shell.active_editor = ActiveEditor::NodeGraph;
}

// The editors' own states follow the targets the shell holds: a state is
// made for a target that has none (or another one) and dropped with it.
void sync_editor_states(OlvenicApp& app) {
  const AppShell& shell = app.shell;
  if (const std::optional<FunctionGraphTarget>& target = shell.function_editor_target) {
    if (!app.function_editor || function_editor_target(*app.function_editor) != target)
      app.function_editor = function_editor_state_for(*target, app.session.package.active_graph);
  } else {
    app.function_editor.reset();
  }
  if (const std::optional<FxMapEditorTarget>& fx = shell.fx_map_editor_target) {
    if (!app.pattern_editor || app.pattern_editor->node != fx->node || app.pattern_editor->graph != fx->graph)
      app.pattern_editor = PatternEditorState{fx->node, fx->graph};
  } else {
    app.pattern_editor.reset();
  }
}

// Step 4: a function graph made active opens the function editor on its
// whole body; another graph closes an editor left on a whole body.
void follow_function_graph(OlvenicApp& app) {
  AppShell& shell = app.shell;
  const Graph* graph = panel_active_graph(app.session);
  if (graph != nullptr && graph->function) {
    if (whole_function_graph(shell.function_editor_target)) return;
    shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
    app.function_editor = function_editor_state_for(*shell.function_editor_target, app.session.package.active_graph);
    shell.active_editor = ActiveEditor::Function;
  } else if (whole_function_graph(shell.function_editor_target)) {
    shell.function_editor_target.reset();
    app.function_editor.reset();
    if (shell.active_editor == ActiveEditor::Function) shell.active_editor = ActiveEditor::NodeGraph;
  }
}

// The selection and camera of the editor the toolbar acts on. The
// selection vectors are the canvas state's kept storage, handed back after
// the toolbar ran, so that a steady frame allocates nothing.
GraphToolbarData toolbar_data(OlvenicApp& app, bool pattern_mode, bool function_mode) {
  GraphToolbarData data;
  GraphCanvasState& gc = app.graph_canvas;
  data.selection = std::move(gc.toolbar_selection);
  data.selected_rects = std::move(gc.toolbar_rects);
  data.selection.clear();
  data.selected_rects.clear();
  data.graph = app.session.package.active_graph;
  data.pattern_mode = pattern_mode;
  data.function_mode = function_mode;
  if (function_mode && app.function_editor) {
    data.function_target = app.shell.function_editor_target;
    data.selection.assign(app.function_editor->selection.begin(), app.function_editor->selection.end());
    data.camera = app.function_editor->camera;
  } else if (pattern_mode && app.pattern_editor) {
    data.pattern_owner = app.pattern_editor->node;
    data.selection.assign(app.pattern_editor->selection.begin(), app.pattern_editor->selection.end());
    data.camera = GraphCamera{app.pattern_editor->pan, app.pattern_editor->zoom};
  } else {
    data.selection.assign(app.session.package.selection.begin(), app.session.package.selection.end());
    data.camera = app.ui_state.graph_camera;
  }
  if (function_mode || pattern_mode) {
    data.canvas_rect = app.subgraph_canvas.canvas_rect;
    for (std::uint64_t id : data.selection)
      for (const SubgraphCanvasCache::NodeRect& r : app.subgraph_canvas.nodes)
        if (r.node == id) {
          data.selected_rects.push_back(r.rect);
          break;
        }
  } else {
    data.canvas_rect = gc.canvas_rect;
    for (std::uint64_t id : data.selection)
      for (const NodeRect& r : gc.node_rects)
        if (r.id == id) {
          data.selected_rects.push_back(r.rect);
          break;
        }
  }
  return data;
}

// A full-width row in the toolbar colour around `add`.
template <class F>
void toolbar_frame(tk::Ui& ui, F&& add) {
  tk::BoxFrame frame;
  frame.inner_margin = {kPanelToolbarMarginX, kPanelToolbarMarginX, kPanelToolbarMarginY, kPanelToolbarMarginY};
  frame.fill = theme_colors(ui.ctx()).colors[slot::surface];
  frame.show(ui, [&](tk::Ui& inner) {
    inner.set_min_width(inner.available_width());
    add(inner);
  });
}

}  // namespace graph_panel_detail

bool fx_map_editor_valid(const OlvenicApp& app) {
  const std::optional<FxMapEditorTarget>& fx = app.shell.fx_map_editor_target;
  if (!fx) return false;
  const Session& s = app.session;
  if (!s.package_open || fx->document != s.package.document_id || fx->graph != s.package.active_graph) return false;
  const Graph* graph = graph_panel_detail::panel_active_graph(s);
  const Node* node = graph != nullptr ? graph->find_node(fx->node) : nullptr;
  return node != nullptr && node->def == "fx_map";
}

FunctionEditorState function_editor_state_for(const FunctionGraphTarget& target, std::size_t graph) {
  using K = FunctionTargetKind;
  using T = FunctionGraphTarget;
  FunctionEditorState state;
  state.graph = graph;
  std::visit(
      [&](const auto& t) {
        using V = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<V, T::Graph>) {
          state.target = K{K::Graph{}};
        } else if constexpr (std::is_same_v<V, T::Parameter>) {
          state.node = t.node;
          state.target = K{K::Parameter{t.parameter}};
        } else if constexpr (std::is_same_v<V, T::Dynamic>) {
          state.node = t.node;
          state.target = K{K::Dynamic{t.parameter}};
        } else if constexpr (std::is_same_v<V, T::Base>) {
          state.node = t.node;
          state.target = K{K::Base{t.parameter}};
        } else {
          state.node = t.owner;
          state.target = K{K::Pattern{t.node, t.parameter}};
        }
      },
      target.kind);
  return state;
}

bool prepare_graph_panel(OlvenicApp& app, tk::Ui& ui, tk::Rect panel_rect) {
  using namespace graph_panel_detail;
  AppShell& shell = app.shell;
  const tk::PointerState& pointer = ui.ctx().input().pointer();
  // 1. A press in the panel ends a half-typed rename and hands the
  // Properties panel back to the canvas selection.
  if ((pointer.button_pressed(tk::PointerButton::Primary) || pointer.button_pressed(tk::PointerButton::Secondary)) &&
      pointer_over_canvas(ui, panel_rect)) {
    commit_attribute_edit(shell);
    shell.inspected_graph.reset();
    shell.inspected_item.reset();
  }
  // 2. A Properties item whose explorer item is gone.
  drop_stale_references(shell);
  // 3. The FX-map editor closes with its node or graph.
  if (shell.fx_map_editor_target && !fx_map_editor_valid(app)) close_fx_map_editor(app);
  sync_editor_states(app);
  // 4. Function graphs open the function editor.
  if (!shell.fx_map_editor_target) follow_function_graph(app);
  // 5. The edit target the Properties and Library panels follow.
  refresh_edit_target(shell);
  return shell.fx_map_editor_target.has_value() && !shell.function_editor_target;
}

void graph_panel(OlvenicApp& app, tk::Ui& ui) {
  using namespace graph_panel_detail;
  const tk::Rect panel_rect = ui.max_rect().intersect(ui.clip_rect());
  const bool pattern_mode = prepare_graph_panel(app, ui, panel_rect);
  const bool function_mode = app.shell.function_editor_target.has_value();

  // 6. The toolbar rows.
  // Both rows stand on one band of the toolbar colour, so that the gap
  // between them does not show.
  tk::BoxFrame band;
  band.fill = theme_colors(ui.ctx()).colors[slot::surface];
  band.show(ui, [&](tk::Ui& bars) {
    bars.set_min_width(bars.available_width());
    GraphToolbarData data = toolbar_data(app, pattern_mode, function_mode);
    toolbar_frame(bars, [&](tk::Ui& row) { graph_toolbar(app, row, data); });
    app.graph_canvas.toolbar_selection = std::move(data.selection);
    app.graph_canvas.toolbar_rects = std::move(data.selected_rects);
    if (!pattern_mode) {
      const GraphCamera function_camera = app.function_editor ? app.function_editor->camera : GraphCamera{};
      toolbar_frame(bars, [&](tk::Ui& row) { node_palette(app, row, function_mode, function_camera); });
    }
  });

  // 7. The editor.
  GraphCanvasState& gc = app.graph_canvas;
  if (app.shell.function_editor_target) {
    if (gc.function_canvas) gc.function_canvas(app, ui);
  } else if (fx_map_editor_valid(app)) {
    fxmap_canvas(app, ui);
  } else {
    if (app.shell.fx_map_editor_target) close_fx_map_editor(app);
    draw_graph_canvas(app, ui);
  }
}

}  // namespace olv::gui
