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

constexpr std::uint32_t kMinPreviewSize = 64;
constexpr std::uint32_t kMaxPreviewSize = 8192;

constexpr std::array<std::string_view, 5> kChannels{"rgba", "r", "g", "b", "a"};
constexpr std::array<std::string_view, 7> kScenes{"cube",     "plane",        "torus",        "sphere",
                                                  "cylinder", "rounded_cube", "material_ball"};
constexpr std::array<std::string_view, 4> kEnvironments{"studio", "sunset", "overcast", "night"};

using command_helpers::fail;

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// A 3D setting: any JSON number, used when it is finite as a 32-bit float.
std::optional<float> setting(const Json& args, std::string_view key) {
  const Json* v = args.get(key);
  return v != nullptr ? json_finite_f32(*v) : std::nullopt;
}

std::optional<bool> switch_arg(const Json& args, std::string_view key) {
  const Json* v = args.get(key);
  return v != nullptr ? v->as_bool() : std::nullopt;
}

const JsonString* text_arg(const Json& args, std::string_view key) {
  const Json* v = args.get(key);
  return v != nullptr ? v->if_string() : nullptr;
}

// Degrees taken into 0 .. 360.
float wrap_degrees(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r;
}

void store_clamped(const Json& args, std::string_view key, float& out, float lo, float hi) {
  if (const auto v = setting(args, key)) out = std::clamp(*v, lo, hi);
}

void store_wrapped(const Json& args, std::string_view key, float& out) {
  if (const auto v = setting(args, key)) out = wrap_degrees(*v);
}

// The mesh name: the path's last component when that is an ordinary name,
// else the whole path.
std::string mesh_name(const std::string& path) {
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty() || name == "." || name == "..") return path;
  return name.string();
}

}  // namespace

std::expected<Json, EngineError> handle_view_preview_size(Session& session, const Json& args) {
  const std::optional<std::uint64_t> size = read_u64_arg(args, "size");
  if (!size) return fail(kPreviewSize, "`size` is required");
  if (*size == 0) session.preview_size = std::nullopt;
  else
    session.preview_size = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(*size, kMinPreviewSize, kMaxPreviewSize));
  session.cook_pending = true;
  JsonObject reply;
  reply["previewSize"] = session.preview_size ? Json(*session.preview_size) : Json();
  return Json(std::move(reply));
}

std::expected<Json, EngineError> handle_view_2d(Session& session, const Json& args) {
  View2dState& view = session.package.view_2d;
  if (!args.is_object()) return to_json(view);

  const JsonString* channel = text_arg(args, "channel");
  if (channel != nullptr && !listed(kChannels, *channel)) return fail(kView2d, "`channel` is rgba, r, g, b or a");
  const std::optional<std::uint64_t> node = read_u64_arg(args, "node");
  if (node) {
    const PackageState& p = session.package;
    if (p.active_graph >= p.document.graphs.size())
      return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
    if (p.document.graphs[p.active_graph].find_node(*node) == nullptr)
      return fail(kView2d, "no node " + std::to_string(*node));
  }

  if (node) {
    view.node = *node;
    view.port = 0;
  }
  if (const auto port = read_u64_arg(args, "port"))
    view.port = static_cast<std::uint32_t>(std::min<std::uint64_t>(*port, std::numeric_limits<std::uint32_t>::max()));
  if (const auto tiled = switch_arg(args, "tiled")) view.tiled = *tiled;
  if (const auto histogram = switch_arg(args, "histogram")) view.histogram = *histogram;
  if (channel != nullptr) view.channel = *channel;
  return to_json(view);
}

std::expected<Json, EngineError> handle_view_3d(Session& session, const Json& args) {
  View3dState& view = session.package.view_3d;

  // Every check comes before the first change.
  std::optional<Float3> target;
  if (const Json* t = args.get("target")) {
    const JsonArray* a = t->if_array();
    if (a == nullptr || a->size() != 3) return fail(kView3d, "`target` is [x, y, z]");
    const float limit = std::isfinite(session.pan_limit) && session.pan_limit >= 0.0f ? session.pan_limit : 5.0f;
    Float3 clamped{};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::optional<float> c = json_finite_f32((*a)[i]);
      if (!c) return fail(kView3d, "`target` is [x, y, z]");
      clamped[i] = std::clamp(*c, -limit, limit);
    }
    target = clamped;
  }
  const JsonString* environment = text_arg(args, "environment");
  if (environment != nullptr && !listed(kEnvironments, *environment))
    return fail(kView3d, "unknown environment `" + *environment + "`");
  const JsonString* scene = text_arg(args, "scene");
  if (scene != nullptr && !listed(kScenes, *scene)) {
    if (*scene != "custom") return fail(kView3d, "unknown scene `" + *scene + "`");
    if (!session.preview_mesh) return fail(kView3d, "no mesh is loaded: use view.3d.loadMesh");
  }

  if (scene != nullptr) view.scene = *scene;
  if (environment != nullptr) view.environment = *environment;
  store_clamped(args, "tiling", view.tiling, 0.1f, 64.0f);
  store_wrapped(args, "yaw", view.yaw);
  store_clamped(args, "pitch", view.pitch, -89.0f, 89.0f);
  store_clamped(args, "distance", view.distance, 1.2f, 20.0f);
  if (target) view.target = *target;
  store_wrapped(args, "envRotation", view.envRotation);
  store_clamped(args, "exposure", view.exposure, -10.0f, 10.0f);
  store_clamped(args, "heightScale", view.heightScale, 0.0f, 0.5f);
  store_clamped(args, "heightLevel", view.heightLevel, 0.0f, 1.0f);
  if (const auto v = switch_arg(args, "normalYFlip")) view.normalYFlip = *v;
  if (const auto v = switch_arg(args, "axis")) view.showAxis = *v;
  if (const auto v = switch_arg(args, "grid")) view.showGrid = *v;
  if (const auto v = switch_arg(args, "transparency")) view.transparency = *v;
  if (const auto v = switch_arg(args, "alphaView")) view.alphaView = *v;
  return to_json(view);
}

std::expected<Json, EngineError> handle_view_3d_load_mesh(Session& session, const Json& args) {
  const JsonString* path = text_arg(args, "path");
  if (path == nullptr) return fail(kLoadMesh, "`path` is required");
  auto bytes = read_regular_file(std::filesystem::path(*path));
  if (!bytes) return fail(kLoadMesh, *path + ": " + os_error_text(bytes.error()));
  const std::string name = mesh_name(*path);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  if (auto loaded = load_preview_mesh(session, name, {data, bytes->size()}); !loaded)
    return std::unexpected(std::move(loaded.error()));
  JsonObject reply;
  reply["name"] = Json(name);
  reply["triangles"] = Json(static_cast<std::uint64_t>(session.preview_mesh->mesh->triangle_count()));
  return Json(std::move(reply));
}

}  // namespace olv
