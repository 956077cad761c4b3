// The shell state's small queries and the preference mirror.
#include "gui/shell/app_shell.hpp"

#include <algorithm>
#include <cmath>

#include "engine/session.hpp"
#include "gui/json/json_bridge.hpp"

namespace olv::gui {

// Answers which package history and graph the shell works on, and pushes the preferences into the
// session. Session and UI state are held by reference, so both must outlive the shell. The mirror
// compares before it writes, so a repeated call dispatches nothing once the session holds the
// values.
AppShell::AppShell(Session& s, UiState& u)
    : session(s), ui(u), key_bindings{default_key_bindings(PlatformKind::Other), PlatformKind::Other} {}

std::uint64_t history_document(const AppShell& app) {
  if (app.inspected_item) return app.inspected_item->document;
  if (app.inspected_graph && app.session.find_package(app.inspected_graph->document, app.inspected_graph->graph))
    return app.inspected_graph->document;
  return app.session.package.document_id;
}

bool has_active_graph(const AppShell& app) {
  // An open package is not enough: with an empty graph list the index 0 is already out of range.
  return app.session.package_open && app.session.package.active_graph < app.session.package.document.graphs.size();
}

namespace {

// NaN, infinite and negative values give the fallback; 0 is kept and pins the pan target to the
// origin.
float sane_camera_value(float v, float fallback) { return std::isfinite(v) && v >= 0.f ? v : fallback; }
// The limit must not be negative, or the clamp's bounds would cross; sane_camera_value ensures
// that.
float clamp_camera_coordinate(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.f; }

}  // namespace

void sync_prefs_to_session(AppShell& app) {
  Session& s = app.session;
  Prefs& prefs = app.ui.prefs;
  // Commands run here never report: a refusal leaves the preference as set.
  prefs.history.undo_limit = clamp_undo_limit(prefs.history.undo_limit);
  if (prefs.history.undo_limit != s.undo_limit())
    (void)s.dispatch_command("session.history", history_prefs_to_json_value(prefs.history.undo_limit));
  const float limit = sane_camera_value(prefs.camera.pan_limit, 5.0f);
  const float speed = sane_camera_value(prefs.camera.pan_speed, 1.0f);
  if (limit != s.pan_limit || speed != s.pan_speed) {
    s.pan_limit = limit;
    s.pan_speed = speed;
    Float3& t = s.package.view_3d.target;
    // A lowered limit pulls the current target in at once: with limit 5, a coordinate of 7.5
    // becomes 5.
    for (std::size_t i = 0; i < 3; ++i) t[i] = clamp_camera_coordinate(t[i], limit);
  }
  if (prefs.preview_size == 0) {
    if (s.preview_size) {
      JsonObject args;
      args.insert_or_assign("size", Json(0));
      (void)s.dispatch_command("view.previewSize", Json(std::move(args)));
    }
  } else {
    // A preference of 20 is sent as 64, and 10000 as 8192.
    const std::uint32_t n = std::clamp<std::uint32_t>(prefs.preview_size, 64, 8192);
    if (s.preview_size != n) {
      JsonObject args;
      args.insert_or_assign("size", Json(n));
      (void)s.dispatch_command("view.previewSize", Json(std::move(args)));
    }
  }
}

}  // namespace olv::gui
