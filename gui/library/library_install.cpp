#include "gui/library/library_install.hpp"

#include <memory>

#include "gui/library/library_panel.hpp"
#include "gui/shell/app.hpp"

namespace olv::gui {

namespace {

// A node the panel added to the open function or FX-map canvas becomes that
// canvas's selection. The canvases draw from their own editor state (and a
// function graph's own body from the session's selection) and write it back
// over the remembered selections every frame, so the panel's choice has to
// reach them there.
void select_in_editors(OlvenicApp& app, std::optional<std::uint32_t> function_before,
                       std::optional<std::uint32_t> pattern_before) {
  const EditorSelections& sel = app.editor_selections;
  if (sel.function_single != function_before && sel.function_single && app.function_editor &&
      sel.function_nodes.size() == 1 && sel.function_nodes.front() == *sel.function_single) {
    FunctionEditorState& st = *app.function_editor;
    st.selection.assign(1, *sel.function_single);
    st.selected_links.clear();
    st.current_node = *sel.function_single;
    if (std::holds_alternative<FunctionTargetKind::Graph>(st.target.kind)) {
      app.session.package.selection.assign(1, static_cast<NodeId>(*sel.function_single));
      app.session.package.selected_annotation.reset();
    }
  }
  if (sel.pattern_single != pattern_before && sel.pattern_single && app.pattern_editor &&
      sel.pattern_nodes.size() == 1 && sel.pattern_nodes.front() == *sel.pattern_single) {
    PatternEditorState& st = *app.pattern_editor;
    st.selection.assign(1, *sel.pattern_single);
    st.selected_links.clear();
    st.focus = *sel.pattern_single;
  }
}

}  // namespace

void install_library_panel(OlvenicApp& app) {
  auto selected = std::make_shared<std::optional<std::string>>();
  app.panel_bodies.library_browser = [&app, selected](AppShell&, vrell::tk::Ui& ui) {
    // The canvases report the rectangles they drew into last frame; until
    // one has drawn, its view centre is its camera's pan.
    LibraryPanelHost host{.app = app.shell,
                          .selected_entry = *selected,
                          .selections = app.editor_selections,
                          .thumbnails = &app.thumbnails,
                          .canvas_rect = app.graph_canvas.canvas_rect,
                          .subgraph_rect = app.subgraph_canvas.canvas_rect};
    if (app.function_editor)
      host.function_camera = LibraryCamera{app.function_editor->camera.pan, app.function_editor->camera.zoom};
    if (app.pattern_editor) host.pattern_camera = LibraryCamera{app.pattern_editor->pan, app.pattern_editor->zoom};
    const std::optional<std::uint32_t> function_before = app.editor_selections.function_single;
    const std::optional<std::uint32_t> pattern_before = app.editor_selections.pattern_single;
    library_panel(host, ui);
    select_in_editors(app, function_before, pattern_before);
  };
}

}  // namespace olv::gui
