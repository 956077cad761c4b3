#pragma once
// The node-graph canvas's menu for a right-clicked wire: insert a reroute
// dot at the menu position, swap two selected wires, delete the wire (or
// the selected wires). Without a context wire it is the canvas menu.
namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

void graph_wire_context_menu(OlvenicApp& app, float x, float y, vrell::tk::Ui& ui);

}  // namespace olv::gui
