#include "gui/shell/app.hpp"

#include <unistd.h>
#include <algorithm>

#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gui/control/control_methods.hpp"
#include "gui/export/export_window.hpp"
#include "gui/windows/window_bodies.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/drops.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/shell/guarded.hpp"
#include "gui/shell/package_views.hpp"
#include "vrell-libs/ui/docking/process.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

bool program_on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string file = std::string(dir) + "/" + std::string(program);
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

void report_unopenable_urls(OlvenicApp& app, const tk::Context& ctx, const std::function<bool(std::string_view)>& found) {
  const std::vector<tk::OpenUrl>& urls = ctx.urls_to_open();
  if (urls.empty() || found("xdg-open")) return;
  for (const tk::OpenUrl& u : urls)
    push_toast(app.messages, app.session,
               "Couldn't open " + u.url + ": no xdg-open to open web pages with; install the package xdg-utils", true);
}

void report_reset_settings(OlvenicApp& app, const tk::SettingsStore* store, const std::vector<std::string>& reset) {
  // The file is rewritten at exit: the old one stays beside it first.
  std::string kept;
  if (store != nullptr && !store->path().empty()) {
    const std::filesystem::path copy = std::filesystem::path(store->path()).concat(".before-reset");
    std::error_code ec;
    if (std::filesystem::is_regular_file(store->path(), ec) &&
        std::filesystem::copy_file(store->path(), copy, std::filesystem::copy_options::overwrite_existing, ec))
      kept = "; the old settings file is kept as " + copy.string();
  }
  std::string m = "Some settings could not be read and were reset to their defaults:";
  constexpr std::size_t kShownReasons = 8;
  constexpr std::size_t kReasonBytes = 200;
  for (std::size_t i = 0; i < reset.size() && i < kShownReasons; ++i) {
    std::string why = reset[i];
    if (why.size() > kReasonBytes) why = why.substr(0, kReasonBytes) + "...";
    m += (i == 0 ? " " : "; ") + why;
  }
  if (reset.size() > kShownReasons) m += "; and " + std::to_string(reset.size() - kShownReasons) + " more";
  m += kept;
  std::fprintf(stderr, "olvenic: %s\n", m.c_str());
  console_append(app.session, std::move(m));
}

OlvenicApp::~OlvenicApp() {
  // A worker left running would use the engine's thread pool while the
  // program's static objects go away.
  finish_view3d_jobs(view3d);
  finish_view2d_rebuild(view2d);
  finish_background_cook(cook);
  finish_template_preview_workers();
  // The autosaves of packages saved or closed without their changes go; a
  // package still modified at the end (the program stopped without the
  // user's word) keeps its autosave for the next start. A write still
  // running (the one a request to quit starts at once) ends first.
  finish_autosaves(autosave, session, std::chrono::seconds(20));
}

OlvenicApp::OlvenicApp(Session s, UiState state) : session(std::move(s)), ui_state(std::move(state)) {
  // Windows never reopen after a restart, nor does the held action.
  Windows& w = ui_state.windows;
  w.unsaved.reset();
  w.new_graph = w.export_window = w.about = w.preferences = w.shortcuts = w.home = false;
  ui_state.transient.frame_whole_graph = true;
  shell_build(*this);
  install_properties_panel(*this);
  install_export_window(*this);
}

std::unique_ptr<OlvenicApp> OlvenicApp::create(tk::CreationContext& cc, Session session) {
  // A text that read without damage (preferences out of range are set back
  // after reading and do not count) is complete, and holds a camera worth
  // coming back to.
  const auto complete = [](const StoredUiState& s) {
    return std::all_of(s.reset.begin(), s.reset.end(), [](const std::string& why) { return why.starts_with("prefs."); });
  };
  // Of a "ui" key the file repeats, a damaged text gives way to a complete one.
  if (cc.storage != nullptr)
    cc.storage->settle_repeated("ui", [&](std::string_view text) { return complete(read_stored_ui_state(text)); });
  std::optional<std::string> stored = cc.storage != nullptr ? cc.storage->get("ui") : std::nullopt;
  StoredUiState loaded = stored ? read_stored_ui_state(*stored) : StoredUiState{};
  const bool camera_stored = stored && complete(loaded);
  stored.reset();
  auto app = std::make_unique<OlvenicApp>(std::move(session), std::move(loaded.state));
  // The stored camera waits for the graph it was left on
  // (`take_stored_graph_camera`); until then graphs are framed as usual.
  if (camera_stored && !app->ui_state.camera_graph.path.empty()) {
    const PackageState& p = app->session.package;
    app->stored_graph_camera = StoredGraphCamera{app->ui_state.camera_graph, app->ui_state.graph_camera,
                                                 p.path ? std::nullopt : std::optional(p.document_id)};
  }
  app->ui_state.camera_graph = {};
  if (cc.storage != nullptr && cc.storage->refused()) {
    std::string m = "The settings file is not used in this run: " + *cc.storage->refused();
    std::fprintf(stderr, "olvenic: %s\n", m.c_str());
    console_append(app->session, std::move(m));
  }
  // What the file lost comes before what its "ui" text lost.
  std::vector<std::string> reset = cc.storage != nullptr ? cc.storage->problems() : std::vector<std::string>{};
  reset.insert(reset.end(), std::make_move_iterator(loaded.reset.begin()), std::make_move_iterator(loaded.reset.end()));
  if (!reset.empty()) report_reset_settings(*app, cc.storage, reset);
  shell_start(*app);
  // Work an earlier run left unsaved is offered back on the Home window.
  app->autosave.offers = find_left_autosaves(documents_folder("autosave"), static_cast<int>(::getpid()));
  if (!app->autosave.offers.empty()) app->ui_state.windows.home = true;
  // The template previews render on a worker of their own (tests leave the
  // starter unset, so no cards are rendered there).
  set_template_preview_starter([](Sender<TemplatePreviewBatch> batch, tk::Context& ctx) {
    std::vector<std::string> ids;
    for (const GraphTemplate& t : GRAPH_TEMPLATES) ids.emplace_back(t.id);
    return start_template_preview_worker(std::move(ids), std::move(batch),
                                         [repaint = ctx.repaint_handle()]() mutable { repaint.request_repaint(); });
  });
  set_autosave_picture_starter(
      [](std::vector<ArchivePicture> archives, Sender<TemplatePreviewBatch> batch, tk::Context& ctx) {
        return start_archive_preview_worker(std::move(archives), std::move(batch),
                                            [repaint = ctx.repaint_handle()]() mutable { repaint.request_repaint(); });
      });
  app->ready = true;
  return app;
}

std::expected<Json, EngineError> OlvenicApp::run_engine_command(std::string_view id, const Json& args, bool own_step) {
  if (on_engine_command) on_engine_command(id, args);
  return own_step ? session.execute_command(id, args) : session.dispatch_command(id, args);
}

void OlvenicApp::after_document_command(std::string_view id) { gui::after_document_command(shell, id); }

void OlvenicApp::raw_input_hook(tk::Context& ctx, tk::RawInput& raw) {
  // Control-protocol input keeps script time, so that its clicks are clicks
  // however slowly this machine draws.
  if (injected_input.feed_next(raw.events)) raw.scripted = true;
  for (tk::Event& e : native_keys) raw.events.push_back(std::move(e));
  native_keys.clear();
  // Input crossing the dock's OS windows (body drags, redirected shortcuts).
  vrell::native_input_hook(ctx, tk::ViewportId::root(), raw);
}

void OlvenicApp::viewport_input_hook(tk::ViewportId viewport, tk::Context& ctx, tk::RawInput& raw) {
  vrell::native_input_hook(ctx, viewport, raw);
}

void OlvenicApp::logic(tk::Context& ctx, tk::Frame& frame) {
  app_update(*this, ctx, frame);
  vrell::dock_logic_hook(ctx);
}

void OlvenicApp::ui(tk::Context& ctx, tk::Frame& frame) { app_ui(*this, ctx, frame); }

void OlvenicApp::frame_output(tk::ViewportId viewport, const tk::FullOutput& out) {
  if (viewport == tk::ViewportId::root() && control_requests) {
    // Assigned in place: the nodes' memory is reused from frame to frame.
    drawn_access.nodes.resize(out.access.nodes.size());
    std::copy(out.access.nodes.begin(), out.access.nodes.end(), drawn_access.nodes.begin());
    drawn_access.focus = out.access.focus;
  }
}

void OlvenicApp::save(tk::SettingsStore& store) {
  std::expected<std::string, std::string> text;
  if (stored_graph_camera) {
    // No package was shown since the start: the stored camera still waits
    // for its graph, in this run's text as in the last one.
    UiState kept = ui_state;
    kept.graph_camera = stored_graph_camera->camera;
    kept.camera_graph = stored_graph_camera->graph;
    text = ui_state_settings_text(kept);
  } else {
    ui_state.camera_graph = camera_graph_shown(*this).value_or(CameraGraph{});
    text = ui_state_settings_text(ui_state);
  }
  // A state that cannot be written keeps the stored text.
  if (text) store.set("ui", std::move(*text));
}

void OlvenicApp::on_display_lost() {
  std::fprintf(stderr, "olvenic: the connection to the display was lost\n");
  // As on a request to quit: autosave switched off writes nothing.
  if (ui_state.prefs.autosave_minutes == 0) return;
  (void)autosave_now(autosave, session, documents_folder("autosave"));
}

void app_update(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  // Language and fonts before anything else.
  update_language_and_fonts(app.font_state, ctx, app.ui_state.prefs.language, app.ui_state.windows.preferences);

  // Screenshots of an earlier frame come back now.
  std::vector<tk::Screenshot> shots = frame.take_screenshots();
  if (!shots.empty()) deliver_control_screenshots(shots);

  // Frame clock and the smoothed frame rate; toasts past it go.
  const double t = ctx.input().time();
  const auto dt = static_cast<float>(t - app.frame_time);
  if (dt > 0.0f) app.frames_per_second = 0.1f * (1.0f / dt) + 0.9f * app.frames_per_second;
  app.frame_time = t;
  begin_frame(app.messages, app.frame_time);

  // Theme, whenever either preference changed (always in the first frame).
  (void)update_theme(ctx, app.applied_theme, app.ui_state.prefs);

  shell_update_input(app, ctx);
  handle_close_request(app, ctx, frame);

  // Control requests run now, on this thread.
  drain_control_requests(app, ctx, frame);

  // Answers of native file dialogs, against the state as it is now.
  update_file_dialogs(app, ctx);

  handle_dropped_files(app, ctx, frame);

  shell_update(app, ctx, frame);

  // Another frame as long as synthetic input waits.
  if (!app.injected_input.empty()) ctx.request_repaint();
}

void app_ui(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  const auto started = std::chrono::steady_clock::now();
  tk::Painter(ctx, tk::LayerId::background())
      .rect_filled(ctx.screen_rect(), tk::CornerRadius{}, theme_colors(ctx).colors[slot::background]);
  refresh_edit_target(app.shell);
  shell_draw(app, ctx, frame);

  report_unopenable_urls(app, ctx);
  request_control_screenshots(app.parked_screenshots, frame, ctx);
  // Last: a queued file dialog starts once the frame is drawn.
  start_queued_file_dialog(app);

  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  app.ui_draw_time_ms = app.ui_draw_time_ms == 0.0f ? ms : 0.1f * ms + 0.9f * app.ui_draw_time_ms;
}

}  // namespace olv::gui
