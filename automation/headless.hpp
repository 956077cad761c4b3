#pragma once
// The headless backend: control-protocol methods answered over an engine
// session inside this process (no GUI). `serve`, headless `mcp` and the
// one-shot subcommands of olvenic-cli all work through one.
//
// Methods (exact, case-sensitive names), as `dispatch` answers them:
//   "ping"             "pong"
//   "methods"          the twelve names, "ping" first, "render" last
//   "session.inspect"  the inspect report (cooking first when a cook is due)
//   "command.list"     {filter?}: the command list
//   "command.run"      {id, params?}: one engine command (run_command)
//   "command.batch"    {steps: [{id, params}, ...] (at most 256)}: a BatchReply
//   "package.open"     {path}: open (or activate) a package; the inspect report
//   "package.save"     {path?, overwrite?}: {"bytes", "path"} (save_package)
//   "bitmap.import"    {path, name?}: {"name"}
//   "outputs.export"   {dir, export settings}: {"files"}
//   "material.export"  {path, material arguments}: {"bytes", "path"}
//   "render"           RenderRequest members: {"height", "png" (base64), "width"}
// Methods of the running GUI ("ui.*", "view.screenshot") are refused with a
// pointer to `olvenic --control <port>`.
//
// `dispatch` needs exclusive use of the backend; servers that share one
// serialise requests with a lock of their own.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation_error.hpp"
#include "automation/host_files.hpp"
#include "automation/server/parameter/render_params.hpp"
#include "core/json.hpp"

namespace olv {

class Session;
struct HeadlessRenderCaches;

inline constexpr std::size_t kMaxBatchSteps = 256;

// The parameters of a render, the record the MCP server's view_render tool
// sends; absent members take their defaults: view "3d" ("2d" shows a node's
// output), the 3D camera, scene, UV repeats (clamped to 0.1..64) and
// displacement depth (mesh radii, at least 0) of the 3D view for this render
// only, hq false, the 2D view's node and output 0, full false (cook at the
// preview size).
using RenderRequest = RenderParams;

struct RenderedPng {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A file written: its size and the path as reported.
struct WrittenFile {
  std::uint64_t bytes = 0;
  std::string path;
};
// {"bytes", "path"}.
Json written_file_json(const WrittenFile& file);

// The failing step of a batch.
struct BatchFailure {
  std::size_t index = 0;
  std::string id;
  std::string error;
};
// {"completed": results, "failed": null or {"error", "id", "index"}, "results": [...]}.
Json build_batch_reply(JsonArray results, const std::optional<BatchFailure>& failure);

// The bytes of a file a package opened beneath the roots refers to:
// `reference` (trimmed, backslashes read as "/") taken from `folder` (the
// package's folder text, ending in "/" or empty). Nothing for an empty,
// absolute, drive or URL reference, one with an empty, "." or ".."
// component, or a file that cannot be read.
std::optional<std::vector<std::uint8_t>> read_package_reference(const FileAccess& access, std::string_view folder,
                                                                 std::string_view reference);

class HeadlessBackend {
 public:
  HeadlessBackend(Session session, FileAccess access);
  // A backend on a new session holding the built-in atomic sample.
  static HeadlessBackend open_sample(FileAccess access);
  HeadlessBackend(HeadlessBackend&&) noexcept;
  ~HeadlessBackend();

  Session& session() noexcept { return *session_; }
  const Session& session() const noexcept { return *session_; }
  const FileAccess& access() const noexcept { return access_; }

  // One control-protocol method.
  std::expected<Json, AutomationError> dispatch(std::string_view method, const Json& params);

  // One engine command, one undo step (unless the args carry "merge": true);
  // outside Host access commands with host paths are refused first.
  std::expected<Json, AutomationError> run_command(std::string_view id, const Json& args);
  // Runs steps ({"id", "params"} objects) in order up to the first failure;
  // never fails itself, and the steps before a failure stay applied.
  Json run_batch(std::span<const Json> steps);

  // Host-facing operations (automation/headless_files.cpp,
  // automation/headless_render.cpp).
  std::expected<RenderedPng, AutomationError> render(const RenderRequest& request);
  // Opens (or activates) the package at `path`; the inspect report, after
  // a cook of its graph.
  std::expected<Json, AutomationError> open_package(std::string_view path);
  // The same without the cook and the report, for a caller that cooks the
  // graph itself (the cook is left pending).
  std::expected<void, AutomationError> open_package_uncooked(std::string_view path);
  // Saves the active package to `path` (".sbs" added unless it ends in
  // .sbs or .olvx), else to its own path. Refused onto another open
  // package's file, and onto its own file when another program wrote that
  // since it was opened or saved here, unless `overwrite`.
  std::expected<WrittenFile, AutomationError> save_package(std::optional<std::string_view> path,
                                                           bool overwrite = false);
  // Imports a bitmap file into the folder "Resources"; the resource name.
  std::expected<std::string, AutomationError> import_bitmap(std::string_view path,
                                                            std::optional<std::string_view> name);
  // {"dir", export settings}: the paths written, in order.
  std::expected<std::vector<std::string>, AutomationError> export_outputs(const Json& args);
  // {"path", material arguments}: the .olvmat archive written.
  std::expected<WrittenFile, AutomationError> export_material(const Json& args);
  // A whole file by the backend's access (atomic replacement).
  std::expected<void, AutomationError> write_file(std::string_view path, std::span<const std::uint8_t> bytes);

 private:
  // Reads the render caches in tests.
  friend struct HeadlessBackendProbe;

  // The save itself, to the final target.
  std::expected<WrittenFile, AutomationError> write_package_file(std::string target);
  // The stamp of the file a save to `path` replaces, by the backend's access.
  std::optional<FileStamp> target_stamp(const std::string& path) const;

  std::unique_ptr<Session> session_;
  FileAccess access_;
  std::unique_ptr<HeadlessRenderCaches> caches_;
};

}  // namespace olv
