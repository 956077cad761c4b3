/*
 * Runs the MCP tools: a handler turns its parameters into JSON, sends them as a protocol method
 * through OlvenicMcp::call and wraps the reply or the error as a tool result. The type held in the
 * backend variant decides the path, either to an in-process headless session, used under a lock,
 * or over a bridge to the running application. Bridge calls first pass checks on file access, and
 * a save is followed by queries that find out whether it worked. Pictures go through png_result,
 * which applies the size limits. Errors travel as values until the last step turns them into
 * results.
 */
#include "automation/server/tool_handlers.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "automation/bridge.hpp"
#include "automation/headless.hpp"
#include "automation/host_files.hpp"
#include "automation/rpc.hpp"
#include "automation/server/olvenic_mcp.hpp"
#include "automation/unsaved_notice.hpp"
#include "formats/sbs/embedded_data.hpp"

namespace olv {

// Takes over the backend, which must not be null: call_headless uses it without a check.
LockedHeadlessBackend::LockedHeadlessBackend(std::unique_ptr<HeadlessBackend> b) : backend(std::move(b)) {}
LockedHeadlessBackend::~LockedHeadlessBackend() = default;

namespace {

Json object(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

Json text_item(std::string text) { return object({{"type", Json("text")}, {"text", Json(std::move(text))}}); }

Json tool_result(JsonArray content, bool is_error) {
  return object({{"content", Json(std::move(content))}, {"isError", Json(is_error)}});
}

// The methods a running application reads and writes files for itself.
bool bridge_refuses(std::string_view method, const Json& params) {
  if (method == "render" || method == "package.open" || method == "bitmap.import" || method == "outputs.export" ||
      method == "material.export")
    return true;
  // A save without a path is let through, and call_bridge hands it to bridge_save.
  return method == "package.save" && params.get("path") != nullptr;
}

std::expected<Json, AutomationError> call_headless(LockedHeadlessBackend& cell, std::string_view method,
                                                   const Json& params) {
  // Held to the end, so calls from several threads use the session one at a time. The locals go in
  // reverse order: noted updates the notice, then writes is released, then this lock.
  std::lock_guard lk(cell.lock);
  // Released after the notice is brought up to date.
  std::unique_lock<std::mutex> writes;
  // Without a notice, or for a method that writes no files, writes stays empty and holds nothing.
  if (cell.unsaved && UnsavedNotice::writes_files(method)) writes = cell.unsaved->hold_writes();
  // Also after a call that threw: it may have changed the session.
  struct Noted {
    LockedHeadlessBackend& cell;
    // Runs on every way out, after the return value is built and while both locks are still held.
    ~Noted() {
      if (cell.unsaved) cell.unsaved->update(*cell.backend);
    }
  } noted{cell};
  try {
    return cell.backend->dispatch(method, params);
  } catch (...) {
    // A failure inside the engine ends this call only; the session stays usable.
    return std::unexpected(AutomationError::internal("internal error in `" + std::string(method) + "`"));
  }
}

// The texts of the error toasts in a "ui.inspect" report, oldest first.
std::vector<std::string> error_toasts(const std::expected<Json, AutomationError>& report) {
  // A failed report, or one without a toast array, gives an empty list, so a caller cannot tell it
  // from a report with no errors.
  std::vector<std::string> out;
  const Json* toasts = report ? report->get("toasts") : nullptr;
  if (toasts == nullptr || !toasts->is_array()) return out;
  for (const Json& t : *toasts->if_array()) {
    const Json* error = t.get("error");
    const Json* text = t.get("text");
    if (error != nullptr && *error == Json(true) && text != nullptr && text->is_string())
      out.emplace_back(text->if_string()->view());
  }
  return out;
}

// File > Save in the app, which says why a save failed in a toast and asks
// for a file in a dialog of its own: a package still modified afterwards
// was not saved, and the client hears so instead of a success.
std::expected<Json, AutomationError> bridge_save(Bridge& bridge) {
  // Taken before the save, so that errors already on show are not blamed on it.
  const std::vector<std::string> before = error_toasts(bridge.call("ui.inspect", Json(JsonObject{})));
  auto reply = bridge.call("ui.menu.invoke", object({{"id", Json("file.save")}}));
  if (!reply) return reply;
  const auto session = bridge.call("session.inspect", Json(JsonObject{}));
  const Json* package = session ? session->get("package") : nullptr;
  const Json* modified = package != nullptr ? package->get("modified") : nullptr;
  // Only a clear "modified": true counts as a failed save. If the session cannot be inspected or
  // names no package, the menu's own reply stands.
  if (modified == nullptr || *modified != Json(true)) return reply;
  const auto after = bridge.call("ui.inspect", Json(JsonObject{}));
  const Json* path = package->get("path");
  const Json* dialog = after ? after->get("fileDialog") : nullptr;
  // Both signs are needed: an open dialog while the package already has a file falls through to
  // the general message below.
  if ((path == nullptr || path->is_null()) && dialog != nullptr && *dialog == Json(true))
    return std::unexpected(AutomationError::request(
        "the package is not saved yet: it has no file, and File > Save opened the app's file dialog to choose one"));
  std::string text = "File > Save did not save the package";
  // Toasts are compared by text. With A before the save and A, B, C now, the search from the end
  // stops at C and the message gains ": C".
  const std::vector<std::string> now = error_toasts(after);
  // The newest error the app showed since the save began.
  for (auto it = now.rbegin(); it != now.rend(); ++it)
    if (std::find(before.begin(), before.end(), *it) == before.end()) {
      text += ": " + *it;
      break;
    }
  return std::unexpected(AutomationError::request(std::move(text)));
}

std::expected<Json, AutomationError> call_bridge(Bridge& bridge, std::string_view method, Json params) {
  // This comes first, so a save with a path never reaches bridge_save, which has no way to pass
  // the path on.
  if (bridge_refuses(method, params))
    return std::unexpected(AutomationError::request(
        "`" + std::string(method) +
        "` with paths works in headless mode only: the running app reads and writes its own files (use "
        "ui_menu_invoke)"));
  if (method == "package.save") return bridge_save(bridge);
  // Commands from call_command arrive here too, since it wraps them in "command.run". A missing or
  // non-string id reaches the guard as an empty text, missing params as a null value.
  if (method == "command.run") {
    const Json* id = params.get("id");
    const Json* args = params.get("params");
    static const Json null_args;
    auto guard = check_host_path_command(id != nullptr && id->is_string() ? std::string_view(*id->if_string())
                                                                           : std::string_view(),
                                         args != nullptr ? *args : null_args);
    if (!guard) return std::unexpected(std::move(guard.error()));
  }
  return bridge.call(method, params);
}

}  // namespace

std::expected<Json, AutomationError> OlvenicMcp::call(std::string_view method, Json params) const {
  return std::visit(
      [&](const auto& backend) -> std::expected<Json, AutomationError> {
        using B = std::remove_cvref_t<decltype(backend)>;
        // A further type in the variant would land in the else branch, so it would have to yield a
        // Bridge& or get a branch of its own.
        if constexpr (std::is_same_v<B, std::shared_ptr<LockedHeadlessBackend>>)
          return call_headless(*backend, method, params);
        else
          return call_bridge(*backend, method, std::move(params));
      },
      *backend_);
}

std::expected<Json, AutomationError> OlvenicMcp::call_app(std::string_view method, Json params) const {
  // Refused before dispatch, so the client learns how to start the app instead of getting whatever
  // the headless session says to an app method.
  if (std::holds_alternative<std::shared_ptr<LockedHeadlessBackend>>(*backend_))
    return std::unexpected(AutomationError::request(
        "`" + std::string(method) +
        "` needs the running app: start `olvenic --control <port>` and run `olvenic-cli mcp --bridge <port>` "
        "(headless renders: view_render)"));
  return call(method, std::move(params));
}

std::expected<Json, AutomationError> OlvenicMcp::call_command(std::string_view command_id, Json params) const {
  // The keys "id" and "params" are the ones call_bridge reads for its host-path guard, so they
  // must stay in step.
  return call("command.run", object({{"id", Json(command_id)}, {"params", std::move(params)}}));
}

// ---------------------------------------------------------------------------
// Results

Json message_error_result(std::string_view message) {
  return tool_result(JsonArray{text_item(std::string(message))}, true);
}

Json error_result(const AutomationError& error) { return message_error_result(error.text()); }

Json json_result(const Json& value) {
  auto text = encode_reply(value);
  // error_result wraps its text without calling encode_reply, so a value that cannot be encoded
  // still ends in a result and not in a loop.
  if (!text) return error_result(text.error());
  return tool_result(JsonArray{text_item(std::move(*text))}, false);
}

namespace {

Json json_answer(const std::expected<Json, AutomationError>& answer) {
  return answer ? json_result(*answer) : error_result(answer.error());
}

}  // namespace

Json png_result(const std::expected<Json, AutomationError>& answer, std::string_view label, bool check) {
  if (!answer) return error_result(answer.error());
  const Json* png = answer->get("png");
  if (png == nullptr || !png->is_string()) return message_error_result("the reply has no PNG");
  std::string data;
  if (!check) {
    // Four base64 characters carry three bytes, so 4000 characters count as 3000. Padding is
    // counted as well, which can put the estimate 1 or 2 above the real size.
    const std::size_t estimate = png->if_string()->size() / 4 * 3;
    if (estimate > kMaxToolPngBytes)
      return message_error_result("PNG is " + std::to_string(estimate) + " bytes, over the " +
                                  std::to_string(kMaxToolPngBytes) + "-byte limit; render smaller");
    data = *png->if_string();
  } else {
    auto bytes = decode_base64(*png->if_string());
    if (!bytes) return message_error_result("bad PNG data: " + bytes.error());
    auto checked = check_screenshot_png(*bytes, kScreenshotLargestSide);
    if (!checked) return error_result(checked.error());
    // Encoded anew from the checked bytes, because the check may have replaced the picture with a
    // smaller one.
    append_base64(data, *checked);
  }
  Json image = object({{"type", Json("image")}, {"data", Json(std::move(data))}, {"mimeType", Json("image/png")}});
  return tool_result(JsonArray{std::move(image), text_item(std::string(label))}, false);
}

// ---------------------------------------------------------------------------
// Handlers

Json session_inspect(const OlvenicMcp& s) { return json_answer(s.call("session.inspect", Json(JsonObject{}))); }

Json ui_screenshot(const OlvenicMcp& s) {
  // Asks for the check, so a large window comes back scaled down to kScreenshotLargestSide instead
  // of being refused for its dimensions alone.
  return png_result(s.call_app("ui.screenshot", Json(JsonObject{})), "screenshot of the app window", true);
}

Json ui_inspect(const OlvenicMcp& s) { return json_answer(s.call_app("ui.inspect", Json(JsonObject{}))); }

Json command_list(const OlvenicMcp& s, FilterParams p) { return json_answer(s.call("command.list", to_json(p))); }

// RunParams must serialise its command under "id" and its arguments under "params", the keys the
// guard in call_bridge looks at.
Json command_run(const OlvenicMcp& s, RunParams p) { return json_answer(s.call("command.run", to_json(p))); }

Json library_list(const OlvenicMcp& s, LibraryParams p) {
  // "library.list" is a command and not a protocol method, hence call_command; over the bridge it
  // passes the host-path guard that way, as do the graph tools below.
  return json_answer(s.call_command("library.list", to_json(p)));
}

Json graph_new(const OlvenicMcp& s, NewGraphParams p) { return json_answer(s.call_command("file.new", to_json(p))); }

Json node_add(const OlvenicMcp& s, NodeAddParams p) {
  return json_answer(s.call_command("graph.node.add", to_json(p)));
}

Json node_connect(const OlvenicMcp& s, ConnectParams p) {
  return json_answer(s.call_command("graph.connect", to_json(p)));
}

Json node_param(const OlvenicMcp& s, ParamSetParams p) {
  return json_answer(s.call_command("graph.node.param", to_json(p)));
}

// Works on the headless backend only: bridge_refuses turns this method away, as it does the import
// and the two exports below.
Json package_open(const OlvenicMcp& s, PathParams p) { return json_answer(s.call("package.open", to_json(p))); }

// Over the bridge, to_json has to leave "path" out when the client gave none, because
// bridge_refuses looks for the key and not at its value.
Json package_save(const OlvenicMcp& s, SaveParams p) { return json_answer(s.call("package.save", to_json(p))); }

Json bitmap_import(const OlvenicMcp& s, BitmapParams p) { return json_answer(s.call("bitmap.import", to_json(p))); }

Json outputs_export(const OlvenicMcp& s, ExportParams p) {
  return json_answer(s.call("outputs.export", to_json(p)));
}

Json material_export(const OlvenicMcp& s, MaterialExportParams p) {
  return json_answer(s.call("material.export", to_json(p)));
}

Json view_render(const OlvenicMcp& s, RenderParams p) {
  Json params = to_json(p);
  // Built now because params is moved into the call on the next line. The finished label reads
  // like "render {...}: 512x256 PNG".
  std::string label = "render " + json_text(params);
  auto answer = s.call("render", std::move(params));
  // The picture's own size: a request beyond the largest side is scaled down.
  if (answer)
    if (const Json *w = answer->get("width"), *h = answer->get("height"); w != nullptr && h != nullptr)
      label += ": " + json_text(*w) + "x" + json_text(*h) + " PNG";
  return png_result(answer, label, false);
}

Json view_screenshot(const OlvenicMcp& s, ScreenshotParams p) {
  return png_result(s.call_app("view.screenshot", to_json(p)), "screenshot of an app view", true);
}

Json ui_menu_invoke(const OlvenicMcp& s, MenuParams p) { return json_answer(s.call_app("ui.menu.invoke", to_json(p))); }

Json ui_input(const OlvenicMcp& s, InputParams p) { return json_answer(s.call_app("ui.input", to_json(p))); }

Json command_batch(const OlvenicMcp& s, BatchParams p) {
  // Checked before the first step runs, so a batch that is too long changes nothing.
  if (p.steps.size() > kMaxBatchSteps)
    return message_error_result("at most " + std::to_string(kMaxBatchSteps) + " steps per batch");
  Json reply;
  if (std::holds_alternative<std::shared_ptr<LockedHeadlessBackend>>(s.backend())) {
    // One call for the whole batch, so call_headless keeps its lock throughout and no other call
    // comes between the steps.
    auto answer = s.call("command.batch", to_json(p));
    if (!answer) return error_result(answer.error());
    reply = std::move(*answer);
  } else {
    // Step by step, so each step passes the host-path guard; the first
    // failure stops the batch.
    JsonArray results;
    std::optional<BatchFailure> failed;
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
      auto r = s.call("command.run", to_json(p.steps[i]));
      if (!r) {
        // The index counts from 0. If the second of three steps fails, results holds one reply,
        // failed has index 1 and the third step is never sent.
        failed = BatchFailure{i, p.steps[i].id, r.error().text()};
        break;
      }
      results.push_back(std::move(*r));
    }
    reply = build_batch_reply(std::move(results), std::move(failed));
  }
  // Both branches meet here, so a headless batch reply must also mark failure with a non-null
  // "failed".
  const Json* failed = reply.get("failed");
  if (failed != nullptr && !failed->is_null()) {
    auto text = encode_reply(reply);
    // The whole reply becomes the error text, not just the failing step's message; if it cannot be
    // encoded, the encoding error takes its place.
    return message_error_result(text ? *text : text.error().text());
  }
  return json_result(reply);
}

}  // namespace olv
