#pragma once
// An image turned into a node of the active graph, in two engine commands
// run on the session itself (not through the dispatcher): the image becomes
// a resource of the active package, then "graph.node.add" places an "svg"
// node (the resource's file name ends in ".svg", any case) or a "bitmap"
// node showing it at (x − 50, y − 60). Neither opens an undo step of its
// own: the caller wraps both in one (and rolls back a failure, which may
// leave the resource behind otherwise).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.hpp"

namespace olv::gui {

// "file.importBitmap" {"path"}, then the node. The resource name, or the
// first error ("graph.node.add" is not run when the import fails).
std::expected<std::string, EngineError> import_image_node(Session& session, std::string_view path, float x, float y,
                                                          bool snap_to_grid);
// The bytes stored under `file_name` (its sanitised stem naming the
// resource) in the package's Resources folder, then the node.
std::expected<std::string, EngineError> import_image_as_node(Session& session, std::string_view file_name,
                                                                   std::vector<std::uint8_t> bytes, float x, float y,
                                                                   bool snap_to_grid);

// "svg" when the active package's first resource named `resource` has a
// file name ending in ".svg" (ASCII case ignored), else "bitmap".
std::string_view image_node_definition(const Session& session, std::string_view resource);

}  // namespace olv::gui
