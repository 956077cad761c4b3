#pragma once
// The shell's actions while the FX-map editor is the active editor: Delete,
// Copy, Paste, Select all and the rest act on the selected pattern nodes
// and links. Answers: 1 the FX-map editor runs it now, 0 it cannot, 2 it
// does not decide (the shell's ordinary rules do).
#include <cstdint>
#include <string_view>

#include "gui/graph/pattern_edits.hpp"

namespace olv::gui {

struct AppShell;
class OlvenicApp;

// A selected annotation makes "edit.delete" and "edit.deleteRelink" 1;
// then the wire rules on the selected links (an answer of 1 only while the
// pattern resolves); then the canvas commands on the node selection and
// the pattern clipboard (1 only while the pattern resolves).
std::uint8_t fxmap_action_available(const AppShell& app, const PatternEditorState& state, std::string_view id);

// 2 unless the editor's node is an "fx_map" node of the active graph; then
// `fxmap_action_available` when it decides; "graph.cook", "edit.finish",
// "graph.pin.add", "graph.frame.add", "graph.comment.add",
// "ui.graph.nextPin", "ui.graph.previousPin" and "ui.graph.snapToGrid"
// 2; any other "graph.", "ui.graph." or "edit." id (but "edit.undo" and
// "edit.redo") 0; anything else 2.
std::uint8_t fxmap_action_gate(const OlvenicApp& app, std::string_view id);

// Runs `id` on the editor: with a selected annotation "edit.delete" and
// "edit.deleteRelink" delete it; "graph.wire." ids, and "edit.delete" with
// links selected, act on the selected links; other ids run as canvas
// commands {"graph", "pattern", "ids", "at"} whose reply's "ids" become the
// selection. Pastes, duplicates and the select-all/none pair empty the
// selected links. Nothing unless the action is available.
void run_fxmap_action(AppShell& app, PatternEditorState& state, std::string_view id);

}  // namespace olv::gui
