#pragma once
// Opening the node-graph canvas's context menus: a secondary click on a
// node anchors the node's menu at the pointer; one on the background
// anchors the canvas menu, selects the annotation under the pointer and
// binds the menu to the wire under it (which then gets the wire menu).
// From the keyboard (the Menu key or Shift+F10) a node's menu opens below
// its header, the canvas's at the first selected node on the canvas, else
// at the pointer over the canvas, else at its centre, kept inside the
// canvas; what the menu adds goes there. The menus stay attached every
// frame while open.
namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;
struct GraphCanvasFrame;

void canvas_context_menus(OlvenicApp& app, vrell::tk::Ui& ui, const GraphCanvasFrame& frame);

}  // namespace olv::gui
