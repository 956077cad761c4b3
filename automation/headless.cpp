/*
 * Answers control-protocol methods by name over the one session the backend owns. Control enters
 * at `dispatch`, which picks a branch by the method's name, decodes its parameters and hands them
 * to run_command, run_batch or a file or render operation; the result is then wrapped as Json and
 * a failure is passed back as an AutomationError. All of them work on the same session, so a call
 * sees what earlier ones left there, and the order of requests matters.
 */
#include "automation/headless.hpp"

#include <tuple>
#include <type_traits>

#include "automation/headless_caches.hpp"
#include "automation/rpc.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/commands/resource_commands.hpp"
#include "engine/inspect.hpp"
#include "engine/session.hpp"
#include "formats/sbs/embedded_data.hpp"

namespace olv {

namespace {

// Read only to answer "methods". `dispatch` compares names on its own, so a new method needs both
// an entry here and a branch there.
constexpr std::string_view kMethods[] = {
    "ping",           "methods",        "session.inspect", "command.list",    "command.run",     "command.batch",
    "package.open",   "package.save",   "bitmap.import",   "outputs.export",  "material.export", "render",
};

// One member of a render's parameters, by the rules of the RPC methods'
// parameters (automation/rpc.hpp): texts taken only as strings, numbers as
// numbers, indices as whole numbers of 32 bits, switches as booleans.
template <class M>
std::expected<void, AutomationError> read_render_member(const Json& params, std::string_view name, M& out) {
  // Text has no error path: when param_str yields nothing the member is left empty. The numeric
  // and boolean branches below can refuse the request.
  if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    auto s = param_str(params, name);
    out = s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
  } else if constexpr (std::is_same_v<M, std::optional<float>>) {
    auto v = param_number(params, name);
    if (!v) return std::unexpected(v.error());
    out = *v;
  } else if constexpr (std::is_same_v<M, std::optional<std::uint32_t>> ||
                       std::is_same_v<M, std::optional<std::uint64_t>>) {
    // 64-bit members also go through param_u32, so they accept no more than the 32-bit range; the
    // value is widened on assignment.
    auto v = param_u32(params, name);
    if (!v) return std::unexpected(v.error());
    if (*v) out = **v;
    else out.reset();
  } else {
    // A member of any other type stops the build here instead of being read as a boolean.
    static_assert(std::is_same_v<M, std::optional<bool>>);
    auto v = param_bool(params, name);
    if (!v) return std::unexpected(v.error());
    out = *v;
  }
  return {};
}

// The render parameters field by field in the record's order; the first
// refused one fails.
std::expected<RenderRequest, AutomationError> render_request(const Json& params) {
  // Each field descriptor pairs a parameter name (`key`) with a pointer to the member it fills, so
  // a field added to the record's list is read without a change here, provided read_render_member
  // knows its type.
  RenderRequest r;
  std::optional<AutomationError> failed;
  std::apply(
      [&](const auto&... fd) {
        auto one = [&](const auto& f) {
          auto done = read_render_member(params, f.key, r.*(f.member));
          if (!done) failed = std::move(done.error());
          return done.has_value();
        };
        // The fold over && stops at the first false, so later fields are not read and `failed`
        // keeps the first refusal. The fold's own value is dropped because `failed` already tells
        // the outcome.
        static_cast<void>((one(fd) && ...));
      },
      JsonRecord<RenderParams>::fields);
  if (failed) return std::unexpected(std::move(*failed));
  return r;
}

Json rendered_json(const RenderedPng& png) {
  std::string b64;
  append_base64(b64, png.png);
  // Keys are listed in ascending order (height, png, width), as the name from_sorted_entries asks;
  // a new member goes in at its sorted place. The same holds for the other replies built this way.
  return Json(JsonObject::from_sorted_entries(
      {{"height", Json(png.height)}, {"png", Json(std::move(b64))}, {"width", Json(png.width)}}));
}

}  // namespace

Json written_file_json(const WrittenFile& file) {
  return Json(JsonObject::from_sorted_entries({{"bytes", Json(file.bytes)}, {"path", Json(file.path)}}));
}

Json build_batch_reply(JsonArray results, const std::optional<BatchFailure>& failure) {
  // Stays a null Json unless a failure is given, so the "failed" key is present in either case.
  Json failed;
  if (failure)
    failed = Json(JsonObject::from_sorted_entries({{"error", Json(failure->error)},
                                                   {"id", Json(failure->id)},
                                                   {"index", Json(static_cast<unsigned long long>(failure->index))}}));
  // Counted before `results` is moved into the reply.
  const auto completed = static_cast<unsigned long long>(results.size());
  return Json(JsonObject::from_sorted_entries(
      {{"completed", Json(completed)}, {"failed", std::move(failed)}, {"results", Json(std::move(results))}}));
}

// The session sits on the heap, so references taken from session() stay valid when the backend
// itself is moved. A moved-from backend holds no session, and session() must not be called on it.
HeadlessBackend::HeadlessBackend(Session session, FileAccess access)
    : session_(std::make_unique<Session>(std::move(session))),
      access_(std::move(access)),
      caches_(std::make_unique<HeadlessRenderCaches>()) {}

HeadlessBackend HeadlessBackend::open_sample(FileAccess access) {
  return HeadlessBackend(open_sample_session(build_atomic_sample_with_input), std::move(access));
}

// Defaulted here and not in the header, where Session and HeadlessRenderCaches are only declared:
// the unique_ptr members need the complete types to destroy them.
HeadlessBackend::HeadlessBackend(HeadlessBackend&&) noexcept = default;
HeadlessBackend::~HeadlessBackend() = default;


std::expected<Json, AutomationError> HeadlessBackend::run_command(std::string_view id, const Json& args) {
  // The check comes before the engine sees the command, so a refused one leaves the session as it
  // was.
  if (access_.kind() != FileAccess::Kind::Host)
    if (auto guard = check_host_path_command(id, args); !guard) return std::unexpected(std::move(guard.error()));
  auto r = session_->execute_command(id, args);
  if (!r) return std::unexpected(AutomationError::engine(std::move(r.error())));
  return std::move(*r);
}

Json HeadlessBackend::run_batch(std::span<const Json> steps) {
  JsonArray results;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Json& step = steps[i];
    const Json* id = step.get("id");
    // A missing or non-text id becomes an empty name and still goes through run_command, so an
    // error it causes is reported like that of any other step.
    std::string name = id != nullptr && id->is_string() ? id->if_string()->str() : std::string();
    const Json* params = step.get("params");
    auto r = run_command(name, params != nullptr ? *params : Json());
    // With three steps of which the second fails, `results` holds one entry: the reply has
    // completed 1 and failed.index 1, and the third step is not run.
    if (!r) return build_batch_reply(std::move(results), BatchFailure{i, std::move(name), r.error().text()});
    results.push_back(std::move(*r));
  }
  return build_batch_reply(std::move(results), std::nullopt);
}

std::expected<Json, AutomationError> HeadlessBackend::dispatch(std::string_view method, const Json& params) {
  if (method == "ping") return Json("pong");
  if (method == "methods") {
    JsonArray names;
    for (std::string_view m : kMethods) names.emplace_back(m);
    return Json(std::move(names));
  }
  if (method == "session.inspect") {
    // Without this the report could describe the graph before a cook that is still due.
    if (session_->cook_pending) session_->cook_active_graph();
    return inspect_session(*session_);
  }
  if (method == "command.list") return list_commands(*session_, param_str(params, "filter"));
  if (method == "command.run") {
    auto id = param_str(params, "id");
    // Unlike a batch step, a single command without an id is refused before run_command.
    if (!id) return std::unexpected(AutomationError::request("`id` is required"));
    const Json* args = params.get("params");
    return run_command(*id, args != nullptr ? *args : Json());
  }
  if (method == "command.batch") {
    const Json* steps = params.get("steps");
    const JsonArray* list = steps != nullptr ? steps->if_array() : nullptr;
    if (list == nullptr) return std::unexpected(AutomationError::request("`steps` must be an array of {id, params}"));
    // Checked before any step runs, so an oversized batch changes nothing: 256 steps pass, 257 are
    // refused.
    if (list->size() > kMaxBatchSteps)
      return std::unexpected(AutomationError::request("at most " + std::to_string(kMaxBatchSteps) + " steps per batch"));
    return run_batch(*list);
  }
  // The file methods mirror file.open, file.save and file.importBitmap.
  if (method == "package.open") {
    const auto path = require_path(params);
    if (!path) return std::unexpected(path.error());
    return open_package(*path);
  }
  if (method == "package.save") {
    const FileSaveArgs args = read_arguments<FileSaveArgs>(params).value_or(FileSaveArgs{});
    // The path is passed as a view into `args`, which lives until this branch returns.
    auto saved = save_package(args.path ? std::optional<std::string_view>(*args.path) : std::nullopt, args.overwrite);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return written_file_json(*saved);
  }
  if (method == "bitmap.import") {
    const auto path = require_path(params);
    if (!path) return std::unexpected(path.error());
    auto name = import_bitmap(*path, param_str(params, "name"));
    if (!name) return std::unexpected(std::move(name.error()));
    return Json(JsonObject::from_sorted_entries({{"name", Json(std::move(*name))}}));
  }
  if (method == "outputs.export") {
    auto files = export_outputs(params);
    if (!files) return std::unexpected(std::move(files.error()));
    JsonArray list;
    for (std::string& f : *files) list.emplace_back(std::move(f));
    return Json(JsonObject::from_sorted_entries({{"files", Json(std::move(list))}}));
  }
  if (method == "material.export") {
    auto written = export_material(params);
    if (!written) return std::unexpected(std::move(written.error()));
    return written_file_json(*written);
  }
  if (method == "render") {
    // All members are decoded before the render starts, so a refused parameter costs no rendering
    // work.
    auto request = render_request(params);
    if (!request) return std::unexpected(std::move(request.error()));
    auto png = render(*request);
    if (!png) return std::unexpected(std::move(png.error()));
    return rendered_json(*png);
  }
  // Reached when no name matched exactly. "ui.click" gets the hint about the running app, while
  // "Ping", differing only in case, is reported as unknown.
  std::string name(method);
  if (method.starts_with("ui.") || method == "view.screenshot")
    return std::unexpected(AutomationError::request(
        "`" + name + "` needs the running app (olvenic --control <port>); headless renders use `render`"));
  return std::unexpected(AutomationError::request("unknown method `" + name + "` (see `methods`)"));
}

}  // namespace olv
