#pragma once
// The graph editor's action ids: the wire actions of the shown editor,
// stepping through navigation pins, the snap and thumbnail switches and
// showing the graph's outputs in the 3D view. "graph.node.edit" is the
// navigation's (installed separately).
#include <string_view>

namespace vrell::tk {
class Context;
}

namespace olv::gui {

class OlvenicApp;

// True when `id` is one of the graph editor's ids (carried out, or not
// allowed); false leaves it to the shell.
bool handle_graph_action(OlvenicApp& app, std::string_view id);

// Frees the node pictures' textures after "ui.graph.clearThumbnails".
void release_cleared_thumbnails(OlvenicApp& app, vrell::tk::Context& ctx);

// Offers the shell's action runner every id first to `handle_graph_action`.
void install_graph_actions(OlvenicApp& app);

}  // namespace olv::gui
