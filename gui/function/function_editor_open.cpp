#include "gui/function/function_editor_open.hpp"

#include "gui/property/edit_target.hpp"

#include "gui/docking/app_docking.hpp"

namespace olv::gui {

void open_function_editor(AppShell& app, const FunctionGraphTarget& target) {
  app.fx_map_editor_target.reset();
  app.function_editor_target = target;
  refresh_edit_target(app);
  app.active_editor = ActiveEditor::Function;
  show_panel(app.ui.dock, Panel::Graph);
}

}  // namespace olv::gui
