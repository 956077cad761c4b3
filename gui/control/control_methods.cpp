#include "gui/control/control_methods.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/command_catalogue.hpp"
#include "engine/inspect.hpp"
#include "engine/session.hpp"
#include "gui/control/input.hpp"
#include "gui/control/inspect.hpp"
#include "gui/control/screenshot.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/graph_canvas.hpp"
#include "gui/control/menu_hooks.hpp"
#include "gui/control/panic_guard.hpp"
#include "gui/property/expose_dialog.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/shell/app.hpp"
#include "gui/state/ui_view.hpp"
#include "gui/view2d/view2d.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

const Json* named_param(const Json& params, std::string_view name) { return params.get(name); }

std::optional<std::string_view> string_param(const Json& params, std::string_view name) {
  const Json* v = named_param(params, name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->if_string()->view();
}

Json method_ping(OlvenicApp&, tk::Context&, tk::Frame&, const Json&) { return control_ok_reply(Json("pong")); }

Json method_ui_set(OlvenicApp& app, tk::Context&, tk::Frame&, const Json& params) {
  if (auto set = ui_set(app.ui_state, params); !set) return control_error_reply(std::move(set.error()));
  return control_ok_reply(Json());
}

Json method_ui_input(OlvenicApp& app, tk::Context& ctx, tk::Frame&, const Json& params) {
  auto queued = run_ui_input(app.injected_input, params);
  if (!queued) return control_error_reply(std::move(queued.error()));
  ctx.request_repaint();
  return control_ok_reply(std::move(*queued));
}

Json method_ui_inspect(OlvenicApp& app, tk::Context& ctx, tk::Frame&, const Json& params) {
  const std::vector<PropertyRowRecord> rows = drawn_property_rows(ctx);
  UiInspectView view;
  view.property_rows = &rows;
  view.state = &app.ui_state;
  view.session = &app.session;
  view.fps = app.frames_per_second;
  view.ui_ms = app.ui_draw_time_ms;
  view.cooking = app.cooking;
  view.file_dialog = app.file_dialog.is_busy();
  // None (null) until the 3D view has shown a picture.
  view.render3d_settled = app.view3d.settled;
  view.render3d_ms = app.view3d.last_image ? app.view3d.render_ms : std::numeric_limits<float>::quiet_NaN();
  view.toasts = &app.messages.toasts;
  JsonArray offers;
  for (const AutosaveOffer& o : app.autosave.offers)
    offers.push_back(Json(JsonObject::from_sorted_entries({
        {"file", Json(o.file.string())},
        {"graphs", [&] {
           JsonArray names;
           for (const std::string& g : o.graphs) names.push_back(Json(g));
           return Json(std::move(names));
         }()},
        {"name", Json(o.name)},
        {"path", o.package_path ? Json(*o.package_path) : Json()},
    })));
  view.autosave_offers = Json(std::move(offers));
  std::vector<PopupRecord> popups;
  collect_popups(app.drawn_access, popups);
  view.popups = popups_json(popups, ctx);
  view.widgets = widgets_json(app.drawn_access, params.get("widgets"));
  if (const std::optional<ExposeDialog>& d = app.shell.expose_dialog) {
    const PackageState& p = app.session.package;
    const Graph* active = app.session.package_open && p.active_graph < p.document.graphs.size()
                              ? &p.document.graphs[p.active_graph]
                              : nullptr;
    const std::optional<std::string_view> message = expose_validation_message(d->proposed, active);
    view.expose_dialog = UiInspectView::ExposeDialogView{
        d->proposed.id, message ? std::optional<std::string>(*message) : std::nullopt};
  }
  if (const auto& offer = app.updater.offer) {
    view.update.offered = true;
    view.update.installing = offer->installing;
    view.update.installed = offer->installed;
    if (offer->plain_notice) view.update.notice = *offer->plain_notice;
    else if (offer->template_notice) view.update.notice = offer->template_notice->filled();
  }
  view.update.installing = view.update.installing || app.updater.install_job.has_value();
  const CanvasRecords canvas = graph_canvas_records(app.graph_canvas);
  view.canvas = &canvas;
  // The function editor's selections, while it is the editor shown.
  FunctionEditorView function_view;
  view.active_editor = app.shell.active_editor;
  if (const std::optional<FunctionEditorState>& fe = app.function_editor) {
    function_view.node = fe->node;
    function_view.target = function_editor_target(*fe);
    function_view.selection.assign(fe->selection.begin(), fe->selection.end());
    for (const WireRef& w : fe->selected_links) function_view.selected_wires.emplace_back(w.node, w.port);
    function_view.inspected_node = fe->current_node;
    view.function_editor = &function_view;
  }
  // The FX-map editor's, likewise.
  PatternEditorView pattern_view;
  if (const std::optional<PatternEditorState>& pe = app.pattern_editor) {
    pattern_view.graph = pe->graph;
    pattern_view.node = pe->node;
    pattern_view.selection.assign(pe->selection.begin(), pe->selection.end());
    for (const WireRef& w : pe->selected_links) pattern_view.selected_wires.emplace_back(w.node, w.port);
    if (pe->focus) pattern_view.inspected_node = *pe->focus;
    view.pattern_editor = &pattern_view;
  }
  return control_ok_reply(ui_inspect_report(view));
}

Json method_ui_resize(OlvenicApp&, tk::Context&, tk::Frame& frame, const Json& params) {
  const auto finite = [&](std::string_view name) -> std::optional<double> {
    const Json* v = named_param(params, name);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    const std::optional<double> d = v->as_f64();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
  };
  const std::optional<double> width = finite("width");
  const std::optional<double> height = finite("height");
  if (!width || !height) return control_error_reply_str("`width` and `height` (points, 640..7680) are required");
  const auto w = static_cast<float>(std::clamp(*width, 640.0, 7680.0));
  const auto h = static_cast<float>(std::clamp(*height, 640.0, 7680.0));
  frame.send(tk::vc::Maximized{false});
  frame.send(tk::vc::InnerSize{{w, h}});
  return control_ok_reply(Json());
}

Json method_command_run(OlvenicApp& app, tk::Context&, tk::Frame&, const Json& params) {
  const std::optional<std::string_view> id = string_param(params, "id");
  if (!id) return control_error_reply_str("`id` is required");
  const Json* args = named_param(params, "params");
  CommandOutcome outcome = run_command_request(app, *id, args != nullptr ? *args : Json());
  switch (outcome.kind) {
    case CommandOutcome::Kind::Refused:
      return control_error_reply(std::move(outcome.text));
    case CommandOutcome::Kind::Panicked:
      app.session.cook_pending = false;
      return control_error_reply(std::move(outcome.text));
    case CommandOutcome::Kind::Done:
      break;
  }
  if (*id == "session.history") app.ui_state.prefs.history.undo_limit = app.session.undo_limit();
  if (*id == "view.previewSize") app.ui_state.prefs.preview_size = app.session.preview_size.value_or(0);
  app.after_document_command(*id);
  return control_ok_reply(std::move(outcome.value));
}

Json method_command_list(OlvenicApp& app, tk::Context&, tk::Frame&, const Json& params) {
  return control_ok_reply(list_commands(app.session, string_param(params, "filter")));
}

Json method_menu_list(OlvenicApp& app, tk::Context& ctx, tk::Frame&, const Json&) {
  return control_ok_reply(menu_list_reply(app, ctx));
}

Json method_menu_invoke(OlvenicApp& app, tk::Context& ctx, tk::Frame&, const Json& params) {
  const std::optional<std::string_view> id = string_param(params, "id");
  if (!id) return control_error_reply_str("`id` is required");
  if (!is_menu_item_known(*id)) return control_error_reply("menu item `" + std::string(*id) + "` is not implemented");
  const std::uint8_t gate = app_action_gate(app, ctx);
  if (gate != kGateOpen && !action_gate_allows(gate, *id))
    return control_error_reply("menu item `" + std::string(*id) + "` cannot run while " +
                               std::string(gate_name(gate)) + " is open");
  run_ui_action(app, ctx, *id);
  return control_ok_reply(Json());
}

Json method_session_inspect(OlvenicApp& app, tk::Context&, tk::Frame&, const Json&) {
  Session& s = app.session;
  auto report = run_guarded("session.inspect", [&]() -> std::expected<Json, std::string> {
    if (s.cook_pending) (void)s.cook_active_graph();
    // A package without graphs has nothing to point at: its report says so.
    if (!s.package.document.graphs.empty() && s.package.active_graph >= s.package.document.graphs.size())
      return std::unexpected("invalid graph " + std::to_string(s.package.active_graph));
    return inspect_session(s);
  });
  if (report && *report) return control_ok_reply(std::move(**report));
  s.cook_pending = false;
  return control_error_reply(report ? std::move(report->error()) : std::move(report.error()));
}

Json method_view_screenshot(OlvenicApp& app, tk::Context& ctx, tk::Frame&, const Json& params) {
  const bool view2d = screenshot_wants_2d_view(params);
  if (view2d) settle_view2d(app, ctx);
  const std::optional<ViewImage>& image = view2d ? app.view2d_image : app.view3d.last_image;
  if (!image) return control_error_reply_str(kViewNotDrawn);
  auto result = view_screenshot_result(image->width, image->height, image->rgba);
  if (!result) return control_error_reply(std::move(result.error()));
  return control_ok_reply(std::move(*result));
}

constexpr ControlMethod kControlMethods[] = {
    {"ping", method_ping},
    {"ui.set", method_ui_set},
    {"ui.input", method_ui_input},
    {"ui.resize", method_ui_resize},
    {"ui.inspect", method_ui_inspect},
    {"command.run", method_command_run},
    {"command.list", method_command_list},
    {"ui.menu.list", method_menu_list},
    {"ui.menu.invoke", method_menu_invoke},
    {"session.inspect", method_session_inspect},
    {"view.screenshot", method_view_screenshot},
};

}  // namespace

std::span<const ControlMethod> control_methods() { return kControlMethods; }

CommandOutcome run_command_request(OlvenicApp& app, std::string_view id, const Json& params) {
  auto ran = run_guarded("command request", [&] { return app.run_engine_command(id, params, true); });
  if (!ran) return {CommandOutcome::Kind::Panicked, Json(), std::move(ran.error())};
  if (!*ran) return {CommandOutcome::Kind::Refused, Json(), ran->error().text()};
  return {CommandOutcome::Kind::Done, std::move(**ran), {}};
}

Json control_dispatch(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame, std::string_view method, const Json& params) {
  for (const ControlMethod& m : control_methods())
    if (m.name == method) return m.run(app, ctx, frame, params);
  return control_error_reply("unknown method `" + std::string(method) + "`");
}

Json run_control_request(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame, std::string_view method, const Json& params) {
  auto reply = run_guarded("control request", [&] { return control_dispatch(app, ctx, frame, method, params); });
  if (reply) return std::move(*reply);
  app.session.cook_pending = false;
  return control_error_reply(std::move(reply.error()));
}

void drain_control_requests(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  if (!app.control_requests) return;
  std::vector<ControlRequest> taken;
  for (;;) {
    Received<ControlRequest> r = app.control_requests->try_recv();
    if (r.status != RecvStatus::Value || !r.value) break;
    taken.push_back(std::move(*r.value));
  }
  for (ControlRequest& request : taken) {
    if (request.method == "ui.screenshot") {
      app.parked_screenshots.park(
          [reply = std::move(request.reply)](const Json& answer) mutable { return reply.send(Json(answer)); });
      ctx.request_repaint();
      continue;
    }
    Json reply = run_control_request(app, ctx, frame, request.method, request.params);
    (void)request.reply.send(std::move(reply));
    ctx.request_repaint();
  }
}

}  // namespace olv::gui
