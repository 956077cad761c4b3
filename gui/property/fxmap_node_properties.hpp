#pragma once
// The Properties panel while the FX-map editor is the active editor: the
// pattern node the editor shows (its newest selected node, else the node
// selected last) with its kind as heading, "Root node" under it when it is
// the pattern's root, and one row per parameter of its kind in definition
// order, each in a scope salted with the parameter's key. With no such node:
// the heading "FX-Map" and "Select a node to edit its parameters".
//
// The rows send nothing while they draw: their edits are collected and sent
// after the last row, in row order, one "graph.pattern.edit" each (merged
// when they came from a value editor), and then the function editor opens
// on the pattern parameter a row asked for. An FX-map node whose pattern can
// no longer be read closes the FX-map editor and draws nothing.
#include <optional>
#include <vector>

#include "gui/widgets/pattern_parameter_control.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv {
struct ParameterDefinition;
}

namespace olv::gui {

class OlvenicApp;

void fxmap_node_properties(OlvenicApp& app, vrell::tk::Ui& ui);

// The parameter's translated label, its controls in a row of the available
// width and one interaction row high, then 6 points of space.
void pattern_parameter_row(vrell::tk::Ui& ui, const PatternNode& node, const ParameterDefinition& definition,
                           std::optional<PatternFunctionRequest>& function_request,
                           std::vector<PatternParamEdit>& pending);

}  // namespace olv::gui
