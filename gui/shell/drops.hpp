#pragma once
// Files dropped on the main window, taken in by the frame update while the
// action gate allows every action (255); at any other gate the drops of
// that frame are ignored. Each file is handled in the toolkit's order, on
// the GUI thread, and each outcome is a toast:
//
// - a name ending in ".sbs" or ".olvx" (any case) whose path is a regular
//   file opens by path (`open_recent_package`: recent list, "Opened {path}");
// - otherwise the whole file is read ("Couldn't open {name}: {error}",
//   important, when that fails, memory included) and routed by the
//   extension of its name, lower-cased:
//     gltf, obj, glb        the 3D view's mesh: "Showing {name}", or
//                           "Couldn't load {name}: {error}" (important)
//     webp jpeg tiff targa svg dds gif hdr exr jpg jif jpe pgm png tif tga
//     bmp                   `import_bitmap_bytes` into the active graph
//     anything else, none   opened as a package from the bytes: a name
//                           ending in "_sbs.zip" opens as "{stem}.sbs";
//                           "Opened {name}" (as dropped) then the load
//                           warnings, or "Couldn't open {name}: {error}".
//
// A dropped file's name is the last component of its path when that is a
// normal file name in valid UTF-8, else "dropped".
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vrell::tk {
class Context;
class Frame;
struct DroppedFile;
}  // namespace vrell::tk

namespace olv::gui {

class OlvenicApp;

enum class DropRoute : std::uint8_t { Mesh, Image, Package };

// The name shown for a dropped path ("dropped" when it has none).
std::string dropped_file_name(std::string_view path);
// The text after the last "." of `name`, ASCII lower case; empty when
// there is none.
std::string drop_extension(std::string_view name);
DropRoute drop_route(std::string_view name);
// The whole content of the regular file at `path`, or the reason it could
// not be read: the system's error text, "not a regular file" for a pipe or
// a device, "out of memory" when the bytes do not fit.
std::expected<std::vector<std::uint8_t>, std::string> read_dropped_file(const std::string& path);

// The frame update's step: every file dropped in this frame, when the gate
// is 255.
void handle_dropped_files(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);
void handle_dropped_file(OlvenicApp& app, const vrell::tk::DroppedFile& file);
void route_file_bytes(OlvenicApp& app, const std::string& name, std::vector<std::uint8_t> bytes);
void show_mesh_bytes(OlvenicApp& app, const std::string& name, const std::vector<std::uint8_t>& bytes);
void open_package_bytes(OlvenicApp& app, const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace olv::gui
