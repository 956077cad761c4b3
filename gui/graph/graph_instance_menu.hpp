#pragma once
// The context menu of a graph instance node: the view entries, comment and
// frame at the menu position, a copy of the node's information text, the
// instance's parameter tools, node creation at the position, opening the
// instanced graph and the commands of the whole selection.
#include <cstdint>

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

void graph_instance_node_menu(OlvenicApp& app, vrell::tk::Ui& ui, std::uint64_t node, float x, float y);

}  // namespace olv::gui
