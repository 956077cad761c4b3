#include "gui/function/function_editor_open.hpp"

#include <variant>

#include "gui/property/edit_target.hpp"

#include "gui/docking/app_docking.hpp"

namespace olv::gui {

void open_function_editor(AppShell& app, const FunctionGraphTarget& target) {
  // A function of a pattern node is edited over its FX-map editor, which
  // shows again when the function editor closes.
  if (!std::holds_alternative<FunctionGraphTarget::Pattern>(target.kind)) app.fx_map_editor_target.reset();
  app.function_editor_target = target;
  refresh_edit_target(app);
  app.active_editor = ActiveEditor::Function;
  show_panel(app.ui.dock, Panel::Graph);
}

}  // namespace olv::gui
