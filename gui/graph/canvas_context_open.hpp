#pragma once
// Opening the node-graph canvas's context menus: a secondary click on a
// node anchors the node's menu at the pointer; one on the background
// anchors the canvas menu, selects the annotation under the pointer and
// binds the menu to the wire under it (which then gets the wire menu).
// The menus stay attached every frame while open.
namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;
struct GraphCanvasFrame;

void canvas_context_menus(OlvenicApp& app, vrell::tk::Ui& ui, const GraphCanvasFrame& frame);

}  // namespace olv::gui
