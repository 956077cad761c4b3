#pragma once
// The edit target: which sub-graph canvas the editors show. Besides the
// node graph, the function editor (a function that drives a node
// parameter, a dynamic value, a base parameter or an FX-map pattern value)
// and the FX-map editor (the pattern of an "fx_map" node) can take over
// the graph panel. The application works the target out from the editors'
// states at the start of every frame, and again after the graph panel or
// the library list may have changed an editor, and stores it in
// `AppShell::edit_target`: the property panel's annotation rule and the
// dispatcher's canvas owner of annotation commands both read it.
//
// The stored target's kinds: none (`GraphCanvas`: the node graph is shown,
// or the function editor edits a whole Function Graph), a function
// (`FunctionCanvas`, never of kind Graph) and a pattern (`PatternCanvas`).
// Two targets are equal when their kinds and contents are.
#include "engine/canvas_target.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv::gui {

// From the editors' states, changing nothing:
// 1. an open function editor gives its target, or none for a whole
//    Function Graph;
// 2. else an open FX-map editor whose graph is the active graph and whose
//    node exists there as an "fx_map" node gives that node;
// 3. else none.
CanvasTarget current_edit_target(const AppShell& app);

// Stores `target`. When it differs from the stored one, first the session's
// selected annotation is dropped (it belongs to the previous canvas) and
// the canvases' transient records (search popup, pending record, drag)
// and their hit cache are discarded (`ShellHooks::discard_canvas_records`).
void set_edit_target(AppShell& app, CanvasTarget target);

// Both, as the frame's entry point and the editors' owners call them.
inline void refresh_edit_target(AppShell& app) { set_edit_target(app, current_edit_target(app)); }

}  // namespace olv::gui
