#pragma once
// Opening the function editor on a function graph of the active graph.
#include "engine/canvas_target.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv::gui {

// The Graph panel switches to the function editor on `target`: the FX-map
// editor closes (unless the target is a pattern node's function), the
// edited canvas becomes that function, and the Graph panel is shown.
void open_function_editor(AppShell& app, const FunctionGraphTarget& target);

}  // namespace olv::gui
