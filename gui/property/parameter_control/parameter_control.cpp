/*
 * Draws the binding control of a parameter row and turns its menu entries into document commands
 * or changes of the shell's state. `parameter_binding_control` passes the frame's
 * `ParameterBindingContext` to the popup, and `parameter_args` derives from it the arguments that
 * the function, bind and reset commands share. The context's `app` and `node` are dereferenced
 * without a test, so the row must set both. Exposing a parameter takes two steps: a prepare
 * command returns a proposal, which is then stored in the shell for the expose dialog.
 */
#include "gui/property/parameter_control/parameter_control.hpp"

#include <string>

#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/inheritance.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/widgets/list_filters.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"


namespace olv::gui {

namespace tk = vrell::tk;

namespace parameter_control_detail {

// `mode` goes into the command as it is, while `label` is the text handed to `tr`. The array's
// order is the order in the menu.
struct FunctionMode {
  std::string_view mode;
  std::string_view label;
};
constexpr FunctionMode kFunctionModes[] = {{"empty", "Empty function"}, {"constant", "Constant value"}};

bool is_base(const ParameterBindingContext& c) { return c.base_kind != kSpecificParameterKind; }

// "base" tells the command which group of parameters the id belongs to: it is false for
// `base_kind` 255 and true for any other.
JsonObject parameter_args(const ParameterBindingContext& c) {
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(c.node->id)));
  args.insert_or_assign("param", Json(c.parameter.id));
  args.insert_or_assign("base", Json(is_base(c)));
  return args;
}

// Null when the active index lies past the graphs, which includes a document without graphs. The
// pointer refers into the document, so fetch it anew rather than keep it across commands.
const Graph* active_graph(const AppShell& app) {
  const auto& package = app.session.package;
  if (package.active_graph >= package.document.graphs.size()) return nullptr;
  return &package.document.graphs[package.active_graph];
}

void edit_function(const ParameterBindingContext& c) {
  open_parameter_function(*c.app, *c.node, c.parameter.id, c.base_kind);
}

}  // namespace parameter_control_detail

void prepare_expose_parameter(AppShell& app, NodeId node, std::string_view parameter, std::string_view label,
                              const Value* value) {
  // Document and graph are noted before the command runs, so the dialog records the place the
  // proposal was asked for.
  const std::uint64_t document = app.session.package.document_id;
  const std::size_t graph = app.session.package.active_graph;
  std::optional<Json> reply = run_document_command(
      app, "graph.exposed.prepare",
      exposed_prepare_arguments(label, value != nullptr ? std::optional<Value>(*value) : std::nullopt, node, parameter));
  if (!reply) return;
  // A reply that does not read as a record opens nothing, silently.
  auto proposed = exposed_parameter_from_json_value(*reply);
  if (!proposed) return;
  settle_exposed_step(*proposed);
  // The dialog outlives this call, so it owns a copy of the parameter id, which arrives as a
  // borrowed view.
  app.expose_dialog = ExposeDialog{document, graph, node, std::string(parameter), std::move(*proposed)};
  app.expose_focus_pending = true;
}

void bind_to_input_menu(tk::Ui& ui, std::span<const ExposedParameter> inputs, const ParameterBindingContext& context) {
  std::uint64_t i = 0;
  for (const BindableInput& input : bindable_inputs(inputs, context.parameter.value_kind)) {
    // Numbered by position, so that inputs with equal labels remain separate entries.
    tk::IdScope scope(ui, i++);
    if (!tk::menu_item(ui, input.label).primary_clicked()) continue;
    JsonObject args = parameter_control_detail::parameter_args(context);
    // Overwrites the "base" set by `parameter_args`, so a binding is sent as one of a specific
    // parameter whatever the context says.
    args.insert_or_assign("base", Json(false));
    args.insert_or_assign("input", Json(input.id));
    run_document_command(*context.app, "graph.node.bind", Json(std::move(args)));
  }
}

void parameter_actions_popup(tk::Ui& ui, const ParameterBindingContext& c, ParameterMenuPlace place) {
  using namespace parameter_control_detail;
  AppShell& app = *c.app;
  for (const FunctionMode& m : kFunctionModes) {
    const bool constant = m.mode == "constant";
    if (!tk::menu_item(ui, tr(m.label), {}, !constant || c.constant_available).primary_clicked()) continue;
    JsonObject args = parameter_args(c);
    args.insert_or_assign("mode", Json(m.mode));
    // A constant can be available while its evaluated value is not known; the null test then sends
    // a JSON null instead of dereferencing the pointer. The empty mode sends null too.
    args.insert_or_assign("value",
                          constant && c.evaluated_value != nullptr ? value_to_json_value(*c.evaluated_value) : Json());
    // The function opens just when the command gave a reply; after a failure the editor stays as
    // it was.
    if (run_document_command(app, "graph.node.function", Json(std::move(args)))) edit_function(c);
  }
  if (c.driven != 0 && tk::menu_item(ui, tr("Edit function")).primary_clicked()) edit_function(c);
  if (c.bound_input) {
    std::string text(tr("Edit exposed input"));
    text.append(": ").append(*c.bound_input);
    if (tk::menu_item(ui, text).primary_clicked())
      app.inspected_graph = InspectedGraph{app.session.package.document_id, app.session.package.active_graph};
  }
  if (!is_base(c)) {
    tk::menu_separator(ui);
    const std::string_view expose =
        place == ParameterMenuPlace::RowContextMenu ? "Expose as graph input" : "Expose as new graph input";
    if (tk::menu_item(ui, tr(expose), {}, c.constant_available).primary_clicked())
      prepare_expose_parameter(app, c.node->id, c.parameter.id, c.parameter.label, c.evaluated_value);
    if (const Graph* graph = active_graph(app)) {
      auto bindable = bindable_inputs(graph->exposed, c.parameter.value_kind);
      // Without a bindable input the submenu is left out rather than opening empty.
      if (bindable.begin() != bindable.end())
        tk::submenu_button(ui, tr("Bind to input"), [&](tk::Ui& sub) { bind_to_input_menu(sub, graph->exposed, c); });
    }
  }
  tk::menu_separator(ui);
  // Offered for base and specific parameters alike, as the "base" argument tells them apart.
  if (tk::menu_item(ui, tr("Reset to default")).primary_clicked())
    run_document_command(app, "graph.node.reset", Json(parameter_args(c)));
}

void parameter_binding_control(tk::Ui& ui, const ParameterBindingContext& c) {
  tk::IdScope scope(ui, "binding-control");
  const tk::Response actions =
      tk::menu_button(ui, kParameterActionsGlyph, [&](tk::Ui& menu) { parameter_actions_popup(menu, c); });
  // Made in a buffer kept across rows and frames: a steady row allocates
  // nothing for its name.
  static thread_local std::string name;
  name.assign("Parameter actions: ").append(c.parameter.label);
  // The button shows just a glyph, so its accessible name has to be set separately.
  set_accessible_label(ui.ctx(), actions, AccessRole::Button, name);
  if (c.driven != 0 && gui::icon_button(ui, kEditFunctionIconGlyph, tr("Edit function"), 18.f, false).primary_clicked())
    parameter_control_detail::edit_function(c);
  if (c.base_kind != kSpecificParameterKind) base_inheritance_menu(*c.app, ui, *c.node, c.base_kind);
}

}  // namespace olv::gui
