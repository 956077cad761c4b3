#pragma once
// A package file opens as it was last left: the graph that was open and the
// 3D view's shape and camera, kept per file in the GUI state
// (`UiState::package_views`).
#include <cstdint>
#include <optional>
#include <set>

#include "gui/state/ui_state.hpp"

namespace olv::gui {

class OlvenicApp;

// Once per frame. The first time a package with a file is the active one,
// its stored view comes back (the graph by name, when it still exists;
// the 3D scene and camera through "view.3d"); after that the view it shows
// is stored, the file moving to the front of the list.
void sync_package_view(OlvenicApp& app, std::set<std::uint64_t>& seen_documents);

// Once per frame, after `sync_package_view`. The first package shown after
// the start (the untouched start-up package aside) settles the stored graph
// camera: when its file and graph are those the camera was left on, the
// camera comes back and counts as that graph's framing; any other graph is
// framed as usual. Either way the stored camera is then gone.
void take_stored_graph_camera(OlvenicApp& app);

// The graph the node-graph camera belongs to, for the stored state: the
// active graph of the active package when the canvas last framed it and the
// package has a file; none otherwise.
std::optional<CameraGraph> camera_graph_shown(const OlvenicApp& app);

}  // namespace olv::gui
