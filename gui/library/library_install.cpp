#include "gui/library/library_install.hpp"

#include <memory>

#include "gui/library/library_panel.hpp"
#include "gui/shell/app.hpp"

namespace olv::gui {

void install_library_panel(OlvenicApp& app) {
  auto selected = std::make_shared<std::optional<std::string>>();
  app.panel_bodies.library_browser = [&app, selected](AppShell&, vrell::tk::Ui& ui) {
    // The graph canvas reports the rectangle it drew into last frame; until
    // it has drawn, the view centre is the camera's pan.
    LibraryPanelHost host{.app = app.shell,
                          .selected_entry = *selected,
                          .selections = app.editor_selections,
                          .thumbnails = &app.thumbnails,
                          .canvas_rect = app.graph_canvas.canvas_rect};
    if (app.pattern_editor) host.pattern_camera = LibraryCamera{app.pattern_editor->pan, app.pattern_editor->zoom};
    library_panel(host, ui);
  };
}

}  // namespace olv::gui
