/*
 * Brings an image into the package and places a node that shows it. Both import functions, one for
 * a path and one for bytes in memory, first create the resource and then call the same helper,
 * which adds the node through a command. The import must come first, because the node's kind is
 * read from the resource in the package. On success the caller gets the resource's name, otherwise
 * the error of the step that failed.
 */
#include "gui/property/image_node.hpp"

#include <cmath>
#include <utility>

#include "core/package.hpp"
#include "engine/commands/resource_commands.hpp"

namespace olv::gui {

namespace image_node_detail {

// JSON has no NaN or infinity, so such a coordinate becomes an empty value.
Json coordinate_json(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

// Compares the last four characters and folds only A to Z, independent of the locale: "a.SVG"
// matches, "svg" does not.
bool ends_with_svg(std::string_view name) {
  constexpr std::string_view svg = ".svg";
  if (name.size() < svg.size()) return false;
  const std::string_view tail = name.substr(name.size() - svg.size());
  for (std::size_t i = 0; i < svg.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != svg[i]) return false;
  }
  return true;
}

std::expected<std::string, EngineError> add_image_node(Session& session, std::string resource, float x, float y,
                                                       bool snap_to_grid) {
  // The node goes 50 left of and 60 above the given point: (200, 100) becomes (150, 40). The name
  // is copied into the arguments, since it is returned at the end.
  Json args(JsonObject::from_sorted_entries({
      {"at", Json(JsonArray{coordinate_json(x - 50.f), coordinate_json(y - 60.f)})},
      {"def", Json(std::string(image_node_definition(session, resource)))},
      {"params", Json(JsonObject::from_sorted_entries({{"resource", Json(resource)}}))},
      {"snapToGrid", Json(snap_to_grid)},
  }));
  if (auto added = session.dispatch_command("graph.node.add", args); !added)
    return std::unexpected(std::move(added.error()));
  return resource;
}

}  // namespace image_node_detail

// The stored file name decides, not the resource's name. An unknown resource counts as a bitmap.
std::string_view image_node_definition(const Session& session, std::string_view resource) {
  for (const Resource& r : session.package.document.resources)
    if (r.name == resource) return image_node_detail::ends_with_svg(r.file_name) ? "svg" : "bitmap";
  return "bitmap";
}

std::expected<std::string, EngineError> import_image_node(Session& session, std::string_view path, float x, float y,
                                                          bool snap_to_grid) {
  // The bitmap import takes raster formats only: a drawing comes in
  // through the vector import, under the same name rules.
  const char* command = image_node_detail::ends_with_svg(path) ? "file.importVector" : "file.importBitmap";
  auto imported =
      session.dispatch_command(command, Json(JsonObject::from_sorted_entries({{"path", Json(std::string(path))}})));
  if (!imported) return std::unexpected(std::move(imported.error()));
  // The name is taken from the command's reply rather than derived from the path, so the node
  // refers to the resource as the import named it.
  std::string name;
  if (const Json* n = imported->get("name"); n != nullptr && n->is_string()) name = std::string(*n->if_string());
  return image_node_detail::add_image_node(session, std::move(name), x, y, snap_to_grid);
}

std::expected<std::string, EngineError> import_image_bytes_as_node(Session& session, std::string_view file_name,
                                                                   std::vector<std::uint8_t> bytes, float x, float y,
                                                                   bool snap_to_grid) {
  // Calls the import directly instead of dispatching a command, handing over the bytes without a
  // copy; the name it returns is the one the node uses.
  auto name = import_resource_file(session, file_name, std::move(bytes), std::nullopt, resources_root_name());
  if (!name) return std::unexpected(std::move(name.error()));
  return image_node_detail::add_image_node(session, std::move(*name), x, y, snap_to_grid);
}

}  // namespace olv::gui
