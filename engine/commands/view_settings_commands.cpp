/*
 * Changes and reports how the preview is shown: its size, the 2D view, the 3D view and a mesh
 * loaded from a file. The 2D and 3D handlers finish their checks before the first write, so a
 * refused command leaves the view as it was, and settings left out keep their values. Unknown
 * names are refused, whereas numbers out of range are clamped or wrapped. View settings live in
 * the session's package, while the preview size and mesh belong to the session itself. The scene
 * "custom" is accepted only while the session has a preview mesh.
 */
#include "engine/commands/view_settings_commands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_record.hpp"
#include "core/value_json.hpp"
#include "engine/json_args.hpp"
#include "engine/preview_mesh_file.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "geom/mesh.hpp"

namespace olv {

namespace {

constexpr std::string_view kPreviewSize = "view.previewSize";
constexpr std::string_view kView2d = "view.2d";
constexpr std::string_view kView3d = "view.3d";
constexpr std::string_view kLoadMesh = "view.3d.loadMesh";

// Bounds for a nonzero size; 0 is handled apart and means no fixed size.
constexpr std::uint32_t kMinPreviewSize = 64;
constexpr std::uint32_t kMaxPreviewSize = 8192;

constexpr std::array<std::string_view, 5> kChannels{"rgba", "r", "g", "b", "a"};
// "custom" is left out on purpose, because it is valid only with a loaded mesh; handle_view_3d
// tests for it separately.
constexpr std::array<std::string_view, 7> kScenes{"cube",     "plane",        "torus",        "sphere",
                                                  "cylinder", "rounded_cube", "material_ball"};
constexpr std::array<std::string_view, 4> kEnvironments{"studio", "sunset", "overcast", "night"};

using command_helpers::fail;

// The match is exact, including case: "RGBA" is not listed.
bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// Degrees taken into 0 .. 360.
float wrap_degrees(float degrees) {
  // fmod keeps the sign, so negative results are shifted up: -90 gives 270 and 725 gives 5. A tiny
  // negative angle can round to 360 itself, so the upper end is possible.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r;
}

// An absent value leaves the setting alone. std::clamp requires lo <= hi.
void store_clamped(std::optional<float> v, float& out, float lo, float hi) {
  if (v) out = std::clamp(*v, lo, hi);
}

void store_wrapped(std::optional<float> v, float& out) {
  if (v) out = wrap_degrees(*v);
}

// The mesh name: the path's last component when that is an ordinary name,
// else the whole path.
std::string mesh_name(const std::string& path) {
  // "meshes/rock.obj" gives "rock.obj"; "meshes/" has an empty last component, so the whole path
  // is returned.
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty() || name == "." || name == "..") return path;
  return name.string();
}

}  // namespace

// Never fails: a value that is not a finite number reads as absent, so the command goes on and the
// setting stays. OrbitTargetArg, by contrast, reports a malformed value.
ArgStatus FiniteSettingArg::take(const Json* value, std::optional<float>& out) {
  out = value != nullptr ? json_finite_f32(*value) : std::nullopt;
  return {};
}

ArgStatus OrbitTargetArg::take(const Json* value, std::optional<Float3>& out) {
  out.reset();
  if (value == nullptr) return {};
  const JsonArray* a = value->if_array();
  if (a == nullptr || a->size() != 3) return std::unexpected(std::string("`target` is [x, y, z]"));
  // Collected in a local, so `out` is set only once all three components have been read; after an
  // error it stays empty.
  Float3 point{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<float> c = json_finite_f32((*a)[i]);
    if (!c) return std::unexpected(std::string("`target` is [x, y, z]"));
    point[i] = *c;
  }
  out = point;
  return {};
}

std::expected<Json, EngineError> handle_view_preview_size(Session& session, const Json& json) {
  auto args = read_arguments<PreviewSizeArgs>(kPreviewSize, json);
  if (!args) return std::unexpected(std::move(args.error()));
  // The size is taken from the raw JSON; the record read above serves only to refuse bad
  // arguments.
  const std::optional<std::uint64_t> size = read_u64_arg(json, "size");
  if (!size) return fail(kPreviewSize, "`size` is required");
  // Zero clears the fixed size and the reply shows null. Other values are clamped while still 64
  // bits wide, before the narrowing cast: 10 gives 64, and 4294967296 gives 8192 instead of
  // wrapping to 0.
  if (*size == 0) session.preview_size = std::nullopt;
  else
    session.preview_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(*size, kMinPreviewSize, kMaxPreviewSize));
  // Requested even when the size comes out the same as before.
  session.cook_pending = true;
  JsonObject reply;
  reply["previewSize"] = session.preview_size ? Json(*session.preview_size) : Json();
  return Json(std::move(reply));
}

std::expected<Json, EngineError> handle_view_2d(Session& session, const Json& json) {
  View2dState& view = session.package.view_2d;
  // Without an argument object the command is a plain query and returns the current state.
  if (!json.is_object()) return to_json(view);
  auto args = read_arguments<View2dArgs>(kView2d, json);
  if (!args) return std::unexpected(std::move(args.error()));

  const std::optional<std::string>& channel = args->channel;
  if (channel && !listed(kChannels, *channel)) return fail(kView2d, "`channel` is rgba, r, g, b or a");
  const std::optional<std::uint64_t> node = args->node;
  // The node must exist in the active graph, whose index is itself checked first because it may be
  // out of range.
  if (node) {
    const PackageState& p = session.package;
    if (p.active_graph >= p.document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
    if (p.document.graphs[p.active_graph].find_node(*node) == nullptr)
      return fail(kView2d, "no node " + std::to_string(*node));
  }

  // A port number belongs to the node shown before, so choosing a node starts again at port 0.
  // This must precede the port below: {node: 7, port: 2} shows port 2, {node: 7} shows port 0.
  if (node) {
    view.node = *node;
    view.port = 0;
  }
  // Capped at the 32-bit maximum, since a plain cast would wrap a huge number to an unrelated
  // port.
  if (const auto port = args->port)
    view.port = static_cast<std::uint32_t>(std::min<std::uint64_t>(*port, std::numeric_limits<std::uint32_t>::max()));
  if (args->tiled) view.tiled = *args->tiled;
  if (args->histogram) view.histogram = *args->histogram;
  if (channel) view.channel = *channel;
  return to_json(view);
}

std::expected<Json, EngineError> handle_view_3d(Session& session, const Json& json) {
  View3dState& view = session.package.view_3d;

  // Every check comes before the first change.
  auto read = read_arguments<View3dArgs>(kView3d, json);
  if (!read) return std::unexpected(std::move(read.error()));
  const View3dArgs& args = *read;
  std::optional<Float3> target;
  if (args.target) {
    // A limit that is NaN or negative would give std::clamp invalid bounds, so 5 is used instead.
    // With 5, a target of [7, -9, 1] becomes [5, -5, 1].
    const float limit = std::isfinite(session.pan_limit) && session.pan_limit >= 0.0f ? session.pan_limit : 5.0f;
    Float3 clamped{};
    for (std::size_t i = 0; i < 3; ++i) clamped[i] = std::clamp((*args.target)[i], -limit, limit);
    target = clamped;
  }
  const std::optional<std::string>& environment = args.environment;
  if (environment && !listed(kEnvironments, *environment))
    return fail(kView3d, "unknown environment `" + *environment + "`");
  const std::optional<std::string>& scene = args.scene;
  // Reached for names outside the built-in list: "custom" passes if a mesh is loaded, and the rest
  // are unknown.
  if (scene && !listed(kScenes, *scene)) {
    if (*scene != "custom") return fail(kView3d, "unknown scene `" + *scene + "`");
    if (!session.preview_mesh) return fail(kView3d, "no mesh is loaded: use view.3d.loadMesh");
  }

  if (scene) view.scene = *scene;
  if (environment) view.environment = *environment;
  store_clamped(args.tiling, view.tiling, 0.1f, 64.0f);
  // Angles that go round are wrapped, so a yaw of 370 becomes 10. Pitch is clamped and stops one
  // degree short of straight up or down: 120 becomes 89.
  store_wrapped(args.yaw, view.yaw);
  store_clamped(args.pitch, view.pitch, -89.0f, 89.0f);
  store_clamped(args.distance, view.distance, 1.2f, 20.0f);
  if (target) view.target = *target;
  store_wrapped(args.envRotation, view.envRotation);
  store_clamped(args.exposure, view.exposure, -10.0f, 10.0f);
  store_clamped(args.heightScale, view.heightScale, 0.0f, 0.5f);
  store_clamped(args.heightLevel, view.heightLevel, 0.0f, 1.0f);
  if (args.normalYFlip) view.normalYFlip = *args.normalYFlip;
  if (args.axis) view.showAxis = *args.axis;
  if (args.grid) view.showGrid = *args.grid;
  if (args.transparency) view.transparency = *args.transparency;
  if (args.alphaView) view.alphaView = *args.alphaView;
  return to_json(view);
}

std::expected<Json, EngineError> handle_view_3d_load_mesh(Session& session, const Json& json) {
  auto args = read_arguments<LoadMeshArgs>(kLoadMesh, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::string>& path = args->path;
  if (!path) return fail(kLoadMesh, "`path` is required");
  auto bytes = read_regular_file(std::filesystem::path(*path));
  if (!bytes) return fail(kLoadMesh, *path + ": " + read_failure_text(*path, bytes.error()));
  const std::string name = mesh_name(*path);
  // Only a view of the bytes as unsigned; `bytes` keeps owning them and must outlive the load
  // call.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  if (auto loaded = load_preview_mesh(session, name, {data, bytes->size()}); !loaded)
    return std::unexpected(std::move(loaded.error()));
  JsonObject reply;
  reply["name"] = Json(name);
  // Read back from the session, so this relies on a successful load having set the preview mesh.
  reply["triangles"] = Json(static_cast<std::uint64_t>(session.preview_mesh->mesh->triangle_count()));
  return Json(std::move(reply));
}

}  // namespace olv
