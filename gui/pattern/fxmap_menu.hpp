#pragma once
// The FX-map canvas's context menu: adding pattern nodes and annotations
// at the menu position, "Set as root", saving, the twelve selection and
// clipboard rows of the canvas menus, "Swap links" and "Frame all".
#include "gui/graph/pattern_edits.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

void fxmap_context_menu(OlvenicApp& app, PatternEditorState& state, vrell::tk::Ui& menu);

}  // namespace olv::gui
