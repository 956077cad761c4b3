#pragma once
// A package file opens as it was last left: the graph that was open and the
// 3D view's shape and camera, kept per file in the GUI state
// (`UiState::package_views`).
#include <cstdint>
#include <set>

namespace olv::gui {

class OlvenicApp;

// Once per frame. The first time a package with a file is the active one,
// its stored view comes back (the graph by name, when it still exists;
// the 3D scene and camera through "view.3d"); after that the view it shows
// is stored, the file moving to the front of the list.
void sync_package_view(OlvenicApp& app, std::set<std::uint64_t>& seen_documents);

}  // namespace olv::gui
