/*
 * Runs one frame of the function editor: it draws the graph, turns the frame's hits into edits,
 * menus and selection changes, and publishes the hit lists that other code reads. The editor state
 * is moved out of the application at the start and lives in a local until `put_back`, so every way
 * out must pass through there. For the graph's own body, the selection and camera are shared with
 * the session and copied in and out around the input steps. Input, node menus and follow-up
 * actions come from a table of hooks, and a null hook is skipped.
 */
#include "gui/function/function_canvas.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/function_edit_commands.hpp"
#include "engine/session.hpp"
#include "gui/canvas/subgraph_annotation_input.hpp"
#include "gui/function/function_library.hpp"
#include "gui/function/function_input.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
using tk::Rect;
using tk::Vec2;

namespace function_canvas_detail {

const tk::Id kPopupArea = tk::Id::of("function-search-popup");

// Buffers kept between frames so that their storage is reused. The contents mean something only
// within the frame that filled them.
struct CanvasScratch {
  FunctionCanvasFrame frame;
  std::vector<SubgraphCanvasCache::NodeRect> cache_nodes;
  std::vector<SubgraphCanvasCache::PortAnchor> cache_ports;
  std::vector<SubgraphCanvasCache::WireCurve> cache_wires;
};

// One instance serves the whole process, so two canvases must not use it at the same time.
CanvasScratch& canvas_scratch() {
  static CanvasScratch s;
  return s;
}

// The expected type and the problems are worked out again only when the document or its revision
// changes. The target is not part of that test, so code that retargets a kept state has to clear
// `valid` itself.
void refresh_notice(FunctionEditorState::OutputNotice& c, const PackageState& pkg, const Graph& graph,
                    const FunctionGraphTarget& target, const FunctionGraph& function) {
  if (c.valid && c.document == pkg.document_id && c.revision == pkg.revision) return;
  c.valid = true;
  c.document = pkg.document_id;
  c.revision = pkg.revision;
  c.problems.clear();
  c.expected = expected_function_output_type(graph, target);
  // A function without an output node gives no problem text, only the expected type.
  if (function.output)
    if (auto r = validate_function_output_node(graph, target, function, *function.output); !r)
      c.problems.push_back(std::move(r.error()));
}

// A library candidate is named by package and graph, any other by its operation id.
FunctionAddEntry entry_of(const FunctionSearchCandidate& c) {
  if (c.library) return FunctionAddEntry{FunctionAddEntry::LibraryFunction{c.library->package, c.library->graph}};
  return FunctionAddEntry{FunctionAddEntry::Operation{c.id}};
}

// Counts input rows as well as stored inputs, so a node with nothing connected yet can still
// qualify. An unknown id gives false.
bool function_node_has_inputs(const FunctionGraph& g, std::uint32_t id) {
  for (const FunctionNode& n : g.nodes)
    if (n.id == id) return function_input_row_count(n) > 0 || !n.inputs.empty();
  return false;
}

// Step 15: the node search popup.
void run_search_popup(OlvenicApp& app, tk::Context& ctx, FunctionEditorState& st, const CanvasTransform& t,
                      bool allowed) {
  if (!st.search_popup) return;
  FunctionSearchPopup& popup = *st.search_popup;
  const FunctionGraph* target = resolve_function_target(st, app.shell);
  tk::Area area;
  area.id = kPopupArea;
  area.anchor = tk::Align2::left_top();
  // The popup's position is in graph units, so it follows the canvas when that pans or zooms. With
  // origin 10, position 100, pan 40 and zoom 2, it opens at 10 + (100 - 40) * 2 = 130.
  area.offset = {t.origin.x + (popup.position[0] - st.camera.pan[0]) * st.camera.zoom,
                 t.origin.y + (popup.position[1] - st.camera.pan[1]) * st.camera.zoom};
  area.order = tk::Order::Foreground;
  area.frame = tk::BoxFrame::popup(ctx.style());
  // The area's width includes its frame, so both margins are added to leave the search its full
  // width.
  area.width = kFunctionSearchWidth + area.frame->inner_margin.sum().x + area.frame->outer_margin.sum().x;
  // Opened near the window's right or bottom edge it moves in, whole.
  area.constrain = true;
  // The press of the double click that opened the popup is not one outside
  // it (a quick click brings its press and release in one frame).
  const bool opening = popup.search.opened;
  area.show(ctx, [&](tk::Ui& ui) { function_search_popup(ui, popup.search, target, popup.list); });

  bool outside = false;
  // A press counts as outside when it hits another layer, no layer at all, or has no known origin.
  if (allowed && !opening && ctx.input().pointer().any_pressed()) {
    const std::optional<Vec2> at = ctx.input().pointer().press_origin();
    const std::optional<tk::LayerId> layer = at ? ctx.layer_id_at(*at) : std::nullopt;
    outside = !layer || layer->id != kPopupArea;
  }
  if (popup.search.chosen && allowed) {
    // The popup is moved out and closed before the edits run. `popup` refers to the closed one
    // from here on, which is why this branch must return before the lines below use it.
    const FunctionSearchPopup taken = std::move(*st.search_popup);
    st.search_popup.reset();
    EditorSelections& sel = app.editor_selections;
    // The add reports its result only through the remembered selection. Exactly one node,
    // different from before, means that a node was added; otherwise no wire is made and the canvas
    // selection stays.
    const std::vector<std::uint32_t> before = sel.function_nodes;
    add_function_entry(app.shell, sel, entry_of(*taken.search.chosen),
                       Vec2{taken.position[0] - 50.f, taken.position[1] - 20.f});
    if (sel.function_nodes.size() == 1 && sel.function_nodes != before) {
      const std::uint32_t n = sel.function_nodes.front();
      if (const auto* from = std::get_if<PendingLink::FromOutput>(&taken.link.value)) {
        // Resolved again because adding the node changed the document, so the earlier pointer may
        // no longer hold.
        const FunctionGraph* g = resolve_function_target(st, app.shell);
        // A wire dragged from an output goes to the new node's first input; a node without inputs
        // is added unconnected.
        if (g != nullptr && function_node_has_inputs(*g, n))
          run_function_edit(st, app.shell, FunctionEdit{FunctionEdit::Connect{from->node, n, 0}}, false);
      } else if (const auto* into = std::get_if<PendingLink::IntoInput>(&taken.link.value)) {
        // A wire dragged from an input runs the other way, from the new node into the input it
        // started at.
        run_function_edit(st, app.shell,
                          FunctionEdit{FunctionEdit::Connect{n, into->node, static_cast<std::size_t>(into->input)}},
                          false);
      }
      // The canvas selection has to follow, because `put_back` copies it over the remembered one
      // and would undo the add's selection.
      st.selection.assign(1, n);
      st.current_node = n;
    }
    return;
  }
  // A choice while actions are blocked is forgotten; the popup stays.
  popup.search.chosen.reset();
  if (outside || popup.search.close_request) st.search_popup.reset();
}

void put_back(OlvenicApp& app, FunctionEditorState&& st) {
  // What the canvas selected is what Properties shows, and what its tab is
  // named after: the remembered selection follows the canvas's (reusing
  // its storage, so a steady frame allocates nothing).
  EditorSelections& sel = app.editor_selections;
  sel.function_nodes.assign(st.selection.begin(), st.selection.end());
  // Without a current node, the last remembered one stays.
  if (st.current_node) sel.function_single = st.current_node;
  // An installed hook takes over the state and must store it in the application itself.
  if (FunctionEditorActions actions = function_canvas_hooks().actions) {
    actions(app, std::move(st));
    return;
  }
  app.function_editor = std::move(st);
}

}  // namespace function_canvas_detail

using namespace function_canvas_detail;

FunctionCanvasHooks& function_canvas_hooks() {
  static FunctionCanvasHooks hooks;
  return hooks;
}

// The muted line with the type and the warning lines are independent; either may be absent.
void expected_output_notice(tk::Ui& ui, std::span<const std::string> problems, std::optional<TypeCode> expected) {
  const ThemeColors theme = theme_colors(ui.ctx());
  tk::BoxFrame strip;
  strip.fill = theme.colors[slot::surface];
  strip.inner_margin = tk::Margin{8.f, 8.f, 4.f, 4.f};
  strip.show(ui, [&](tk::Ui& in) {
    in.set_min_width(in.available_width());
    if (expected) {
      std::string line(tr("Expected output"));
      line += ": ";
      line += expected->name();
      tk::label(in, line, tk::TextStyle::body(), theme.colors[slot::text_muted]);
    }
    for (const std::string& p : problems) {
      std::string line("\uE4E0  ");
      line += p;
      const tk::Response r = tk::label(in, line, tk::TextStyle::body(), theme.colors[slot::warning]);
      tk::on_hover_text(in, r,
                        tr("Choose an output of the expected type and connect it to a value source, such as a "
                           "constant or variable input"));
    }
  });
}

void function_canvas(OlvenicApp& app, tk::Ui& ui) {
  tk::Context& ctx = ui.ctx();
  AppShell& shell = app.shell;
  PackageState& pkg = app.session.package;
  CanvasScratch& s = canvas_scratch();
  GraphCanvasState& gc = app.graph_canvas;

  // 1. The state, made anew for another active graph.
  FunctionEditorState st;
  if (app.function_editor && app.function_editor->graph == pkg.active_graph) {
    st = std::move(*app.function_editor);
  } else {
    st.graph = pkg.active_graph;
    // Only an editor left over from another graph resets the shell's target to the graph's own
    // body. With no editor at all, the target that is already set is kept.
    if (app.function_editor) shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  }
  // Emptied even after the move, since a moved-from optional still holds a value. Until
  // `put_back`, code that asks the application for its editor finds none.
  app.function_editor.reset();

  // 2. The session's selection, on the graph's own body.
  const bool whole_graph = std::holds_alternative<FunctionTargetKind::Graph>(st.target.kind);
  if (whole_graph) {
    st.selection.clear();
    // Function nodes have 32-bit ids, so larger session ids are dropped rather than cut to a wrong
    // node.
    for (NodeId id : pkg.selection)
      if (id <= 0xFFFFFFFFull) st.selection.push_back(static_cast<std::uint32_t>(id));
  }

  // 3-4. The notice about the output.
  const FunctionGraph* fg = resolve_function_target(st, shell);
  const std::optional<FunctionGraphTarget> target = function_editor_target(st);
  // The index is checked because the notice reads the active graph directly.
  if (fg != nullptr && target && pkg.active_graph < pkg.document.graphs.size()) {
    refresh_notice(st.notice, pkg, pkg.document.graphs[pkg.active_graph], *target, *fg);
    if (st.notice.expected || !st.notice.problems.empty())
      expected_output_notice(ui, st.notice.problems, st.notice.expected);
  }

  // 5. The drawing.
  FunctionCanvasFrame& frame = s.frame;
  // Without a drawing there are no hits to process or publish, but the state still has to go back.
  if (!draw_function_graph(app, st, ui, frame)) {
    put_back(app, std::move(st));
    return;
  }
  // 6. The fit request is honoured.
  app.ui_state.transient.frame_whole_graph = false;
  // 7. The graph's own camera follows.
  if (whole_graph) app.ui_state.graph_camera = GraphCamera{frame.transform.pan, frame.transform.zoom};

  // 8. The annotation hit lists, shared with the control protocol too.
  const auto to_rects = [](const auto& hits, std::vector<NodeRect>& out) {
    out.resize(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) out[i] = {hits[i].id, hits[i].rect};
  };
  to_rects(frame.frames, gc.frame_rects);
  to_rects(frame.comments, gc.comment_rects);
  to_rects(frame.pins, gc.pin_rects);

  // 9. A node pressed while an annotation was selected.
  if (frame.annotation_click) run_document_command(shell, "graph.annotation.select", Json(JsonObject{}));

  // 10. Inline value edits, merged into one undo step per drag.
  for (FunctionValueEdit& e : frame.value_edits)
    run_function_edit(st, shell, FunctionEdit{FunctionEdit::SetValue{e.node, std::move(e.value)}}, true);

  // 11. Node context menus.
  const FunctionNodeMenu node_menu = function_canvas_hooks().node_menu;
  for (const FunctionNodeResponse& nr : frame.node_responses) {
    // The place of the click is kept in graph units, so it still names the same spot if the canvas
    // moves while the menu is open. The response's own position is preferred, with the pointer's
    // as fallback.
    if (nr.response.secondary_clicked())
      if (const std::optional<Vec2> at = nr.response.interact_pointer_pos ? nr.response.interact_pointer_pos
                                                                            : ctx.input().pointer().interact_pos()) {
        const Vec2 p = frame.transform.to_graph(*at);
        st.menu_position = Float2{p.x, p.y};
      }
    if (node_menu != nullptr)
      function_context_menu_at_place(app, ui, st, frame, nr.response, nr.node,
                                     [&](tk::Ui& menu) { node_menu(app, menu, st, nr.node); });
  }

  // 12. The pointer over an annotation.
  bool over_annotation = false;
  if (const std::optional<Vec2> pointer = ctx.input().pointer().hover_pos()) {
    over_annotation = find_frame_hit(frame.frames, pointer->x, pointer->y) != nullptr;
    for (const AnnotationHitTarget& c : frame.comments) over_annotation = over_annotation || rect_holds(c.rect, *pointer);
    for (const AnnotationHitTarget& p : frame.pins) over_annotation = over_annotation || rect_holds(p.rect, *pointer);
  }

  // 13. Pointer input.
  if (FunctionCanvasInput input = function_canvas_hooks().input) input(app, ui, st, frame, over_annotation);

  // 14-15. The node search popup.
  const bool allowed = action_gate(shell, ctx) == 255;
  run_search_popup(app, ctx, st, frame.transform, allowed);

  // 16. This frame's hit lists: the sub-graph cache, and the canvas lists
  // the control protocol reports.
  s.cache_nodes.assign(frame.node_rects.begin(), frame.node_rects.end());
  s.cache_ports.assign(frame.ports.begin(), frame.ports.end());
  s.cache_wires.resize(frame.wires.size());
  for (std::size_t i = 0; i < frame.wires.size(); ++i) {
    s.cache_wires[i].port.assign(frame.wires[i].input);
    s.cache_wires[i].points = frame.wires[i].points;
  }
  // The cache's previous lists come back to the scratch for their storage.
  SubgraphCanvasCache& cache = app.subgraph_canvas;
  // The exchanges finish before `store` is entered: each passes on this frame's list and leaves
  // the cache's old one in the scratch.
  SubgraphCanvasCache::store(std::exchange(s.cache_nodes, std::move(cache.nodes)),
                             std::exchange(s.cache_ports, std::move(cache.ports)),
                             std::exchange(s.cache_wires, std::move(cache.wires)), cache, frame.rect);
  gc.layout_key.reset();  // the node-graph canvas rebuilds its own lists
  gc.node_rects.resize(frame.node_rects.size());
  for (std::size_t i = 0; i < frame.node_rects.size(); ++i)
    gc.node_rects[i] = {frame.node_rects[i].node, frame.node_rects[i].rect};
  gc.ports.resize(frame.ports.size());
  for (std::size_t i = 0; i < frame.ports.size(); ++i) {
    const FunctionPortHit& p = frame.ports[i];
    PortLayout& out = gc.ports[i];
    out.port.assign(p.port);
    out.label.assign(p.label);
    out.node = p.node;
    out.pos = p.pos;
    out.side = p.output ? 1 : 0;
    out.kind = PortKind::TypedValue;
  }
  gc.wire_shapes.resize(frame.wires.size());
  for (std::size_t i = 0; i < frame.wires.size(); ++i) {
    const FunctionWireHit& w = frame.wires[i];
    WireShape& out = gc.wire_shapes[i];
    out.to = w.node;
    out.to_port.assign(w.input);
    out.points = w.points;
    // The box starts as a point at the first wire point and grows over the rest. Points (0,0),
    // (5,8) and (10,2) give a box from (0,0) to (10,8).
    Rect b{w.points[0], w.points[0]};
    for (const Vec2& q : w.points) b = b.union_with(Rect{q, q});
    out.bounds = b;
  }

  // 17. Annotations, while no gesture goes on.
  if (std::holds_alternative<function_interaction::Idle>(st.interaction)) {
    subgraph_annotation_input(app, ui, frame.frames, frame.comments, frame.pins, frame.transform.zoom);
    // Nodes and annotations are not selected together, so a selected annotation empties both
    // canvas selections.
    if (pkg.selected_annotation) {
      st.selection.clear();
      st.selected_links.clear();
    }
  }

  // 18. The graph's own body shares camera and selection with the session.
  if (whole_graph) {
    // Comes after input, popup and annotations so that the session receives their changes; step 2
    // would otherwise bring back the old selection next frame.
    app.ui_state.graph_camera = st.camera;
    pkg.selection.assign(st.selection.begin(), st.selection.end());
  }
  // 19.
  if (!st.selection.empty()) st.current_node = st.selection.back();
  // 20.
  put_back(app, std::move(st));
}

void install_function_canvas(OlvenicApp& app) {
  // The lambda captures nothing and is handed the application on each call.
  app.graph_canvas.function_canvas = [](OlvenicApp& a, tk::Ui& ui) { function_canvas(a, ui); };
}

}  // namespace olv::gui
