/*
 * Builds the property panel of one node from top to bottom: label, description, last error, base
 * settings, value inputs and then the parameters proper. An instance node takes its parameter rows
 * from the inputs exposed by the graph it refers to, and other nodes take them from their
 * definition. A row shows the node's own value if it has one, otherwise a default. Bindable
 * parameters share one control row with a link line, and the rest go to separate editors. Edits
 * leave as commands, so the node is not written to directly here.
 */
#include "gui/property/node_sections.hpp"

#include <string>

#include "engine/session.hpp"
#include "eval/evaluator.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/levels_editor/levels_editor.hpp"
#include "gui/property/control_row_host.hpp"
#include "gui/property/parameter.hpp"
#include "gui/property/node_base.hpp"
#include "gui/property/parameter_source.hpp"
#include "gui/property/property_section.hpp"
#include "gui/property/value_inputs.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/parameters.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace node_sections_detail {

constexpr std::string_view kNodeWarningGlyph = "\xEE\x93\xA0";  // U+E4E0
constexpr std::string_view kLinkGlyph = "\xEE\x8B\xA2";     // U+E2E2
constexpr std::string_view kOpenGraphGlyph = "\xEE\x9E\x9E";  // U+E79E


void link_line(tk::Ui& ui, const std::string& input, const ThemeColors& theme) {
  std::string text(kLinkGlyph);
  text.append(" ").append(input);
  tk::label(ui, text, tk::TextStyle::body(), theme.colors[slot::accent]);
}

// A control row in a scope of the node and the parameter, then its link
// line.
void bindable_row(AppShell& app, tk::Ui& ui, const Node& node, std::string_view id, std::string_view label,
                  const Value& value, RowHost host, const ParameterDefinition* definition,
                  const ExposedParameter* input, const ThemeColors& theme) {
  // Looked up once before the row is drawn, and used again for the link line after the scopes have
  // closed.
  const ParameterSource source = parameter_source(app, node, id);
  ui.with_id(static_cast<std::uint64_t>(node.id), [&](tk::Ui& u) {
    u.with_id(id, [&](tk::Ui& scoped) {
      // The value is passed by pointer, so the caller's value has to outlive this call. The
      // callers set `definition` for a specific parameter, `input` for an instance's, and neither
      // for a value input's default.
      ControlRowParameter row{.node = node,
                              .id = id,
                              .label = label,
                              .value_kind = value.kind(),
                              .value = &value,
                              .base_kind = kNoBaseKind,
                              .host = host,
                              .definition = definition,
                              .input = input};
      parameter_control_row(app, scoped, row, source);
    });
  });
  if (source.linked_input) link_line(ui, *source.linked_input, theme);
}

// The exposed inputs of the instanced graph as last drawn: replaced only
// when the graph's differ, since rows may run commands that replace the
// document while they are drawn.
struct InstanceInputs {
  std::vector<ExposedParameter> inputs;
  ValueMap stored;
};

const PackageDocument& active_document(const AppShell& app) { return app.session.package.document; }

}  // namespace node_sections_detail

void node_label_row(AppShell& app, tk::Ui& ui, const Node& node) {
  using namespace node_sections_detail;
  const tk::Vec2 at = ui.available_rect().min;
  // Painting takes no layout space, so the 4-wide color bar needs the 8 added below to keep the
  // field clear of it.
  ui.painter().rect_filled(tk::Rect::from_min_size({at.x, at.y + 2.f}, {4.f, 16.f}), tk::CornerRadius::same(1.f),
                           node_color(node.def));
  ui.add_space(8.f);
  // Without a label of its own the node shows its title as editable text; no rename is sent until
  // that text changes.
  std::string text = node.label.empty() ? node_title(active_document(app), node) : node.label;
  tk::TextEdit field = tk::TextEdit::singleline(text);
  field.desired_width = ui.available_width() - 4.f;
  field.label = "Node label";
  // The node id is part of the field's id, so editing state is not shared when another node is
  // shown.
  field.id = ui.make_id("node-label").with(static_cast<std::uint64_t>(node.id));
  const tk::TextEditOutput out = field.show(ui);
  set_accessible_label(ui.ctx(), out.response, AccessRole::TextInput, "Node label");
  if (!out.response.changed) return;
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node.id)));
  args.insert_or_assign("label", Json(text));
  run_document_command(app, "graph.node.rename", Json(std::move(args)));
}

void node_property_sections(AppShell& app, tk::Ui& ui, const Node& node) {
  using namespace node_sections_detail;
  const ThemeColors theme = theme_colors(ui.ctx());
  // May be null, in which case the description and the specific parameters are skipped while the
  // other sections still draw.
  const NodeDefinition* definition = node_definition(node.def);
  ui.horizontal([&](tk::Ui& row) { node_label_row(app, row, node); });
  if (definition != nullptr && !definition->description.empty())
    property_label(ui, definition->description, 11.f, theme.colors[slot::text_muted]);
  if (const NodeResult* result = latest_node_result(app, node.id); result != nullptr && result->error) {
    std::string text(kNodeWarningGlyph);
    text.append("  ").append(*result->error);
    tk::label(ui, text, tk::TextStyle::body(), theme.colors[slot::error]);
  }
  ui.add_space(4.f);
  if (node.keeps_base_parameters())
    property_section(ui, "Base parameters", "base-parameters",
                     [&](tk::Ui& body) { node_base_parameters(app, node, body); });
  tk::CollapsingHeader values;
  values.text = "Value inputs";
  values.id_salt = "Value inputs";
  values.show(ui, [&](tk::Ui& body) { value_inputs_section(node, app, body); });
  // An instance's parameters come from the graph it refers to, so the sections below, which rest
  // on the definition, are skipped for it.
  if (node.def == "graph_instance") {
    property_section(ui, "Instance parameters", "instance-parameters",
                     [&](tk::Ui& body) { graph_instance_section(app, node, body); });
    return;
  }
  if (node.def == "input_value") {
    if (std::optional<ParameterInfo> info = node_parameter_list(active_document(app), node, "default")) {
      const auto own = node.params.find("default");
      const Value& value = own != node.params.end() ? own->second : info->default_value;
      bindable_row(app, ui, node, info->id, info->label, value, RowHost::ValueInputDefault, nullptr, nullptr, theme);
    }
  }
  if (definition != nullptr && !definition->parameters.empty())
    property_section(ui, "Specific parameters", "specific-parameters",
                     [&](tk::Ui& body) { specific_parameters_section(app, body, node, *definition); });
}

void graph_instance_section(AppShell& app, const Node& node, tk::Ui& ui) {
  using namespace node_sections_detail;
  const ThemeColors theme = theme_colors(ui.ctx());
  ui.add_space(3.f);
  // An unresolved reference and one with a null graph both count as missing, and both are ruled
  // out before the graph is read below.
  const std::optional<GraphRef> instanced = active_document(app).resolve_instance(node);
  if (!instanced || instanced->graph == nullptr) {
    tk::label(ui, tr("The instanced graph is missing"), tk::TextStyle::body(), theme.colors[slot::error]);
    ui.add_space(6.f);
    return;
  }
  InstanceInputs& copy = ui.ctx().data().get_or_insert_with<InstanceInputs>(
      ui.make_id("instance-inputs"), [] { return InstanceInputs{}; });
  // Inputs and stored values are compared separately, so a change in one does not copy the other,
  // and a frame without changes copies neither.
  if (!(copy.inputs == instanced->graph->exposed)) copy.inputs = instanced->graph->exposed;
  if (!(copy.stored == instanced->graph->inputs)) copy.stored = instanced->graph->inputs;
  const std::vector<ExposedParameter>& inputs = copy.inputs;
  std::string open(kOpenGraphGlyph);
  open.append("  ").append(tr("Open graph"));
  if (tk::button(ui, open).primary_clicked()) {
    JsonArray ids;
    ids.push_back(Json(static_cast<std::uint64_t>(node.id)));
    JsonObject args;
    args.insert_or_assign("ids", Json(std::move(ids)));
    // The edit action is given no node id, so the node is selected first. The return then leaves
    // out the input rows for this frame.
    run_document_command(app, "graph.select", Json(std::move(args)));
    run_ui_action(app, ui.ctx(), "graph.node.edit");
    ui.add_space(6.f);
    return;
  }
  if (inputs.empty()) tk::label(ui, tr("This graph exposes no inputs"), tk::TextStyle::body(), theme.colors[slot::text_muted]);
  for (const ExposedParameter& input : inputs) {
    // The parameter's own description is the input's, with the graph's
    // stored value as its default.
    const auto stored = copy.stored.find(input.id);
    // The value falls back in three steps: the node's own, the graph's stored one, then the
    // input's default. With a default of 1, a stored 3 and no own value the row shows 3; an own
    // value of 5 shows 5.
    const Value& fallback = stored != copy.stored.end() ? stored->second : input.default_value;
    const auto own = node.params.find(input.id);
    const Value& value = own != node.params.end() ? own->second : fallback;
    // The choice of editor looks at the fallback and not at the node's own value, so an override
    // cannot change the kind of row.
    if (!is_plain_value(fallback)) {
      ui.with_id(input.id, [&](tk::Ui& u) { edit_node_parameter(app, u, input, value, node); });
      continue;
    }
    bindable_row(app, ui, node, input.id, input.label, value, RowHost::Instance, nullptr, &input, theme);
  }
  ui.add_space(6.f);
}

void specific_parameters_section(AppShell& app, tk::Ui& ui, const Node& node, const NodeDefinition& definition) {
  using namespace node_sections_detail;
  const ThemeColors theme = theme_colors(ui.ctx());
  ui.add_space(3.f);
  // The levels editor comes in addition to the ordinary rows, which still follow for the same
  // node.
  if (node.def == "levels") {
    levels_editor(app, ui, node);
    ui.add_space(6.f);
  }
  if (definition.parameters.empty()) {
    ui.add_space(6.f);
    return;
  }
  for (const ParameterDefinition& d : definition.parameters) {
    // `node_property_sections` has its own row for this parameter, so drawing it here too would
    // show it twice.
    if (node.def == "input_value" && d.id == "default") continue;
    const auto own = node.params.find(d.id);
    const Value& value = own != node.params.end() ? own->second : d.default_value;
    // The definition's default decides the kind of row, whatever the node's own value is.
    // Parameters that cannot be bound get a row without a link line.
    if (is_bindable_parameter(d, d.default_value)) {
      bindable_row(app, ui, node, d.id, d.label, value, RowHost::Specific, &d, nullptr, theme);
      continue;
    }
    ui.with_id(d.id, [&](tk::Ui& u) { node_parameter_row(app, u, node.id, d, value); });
  }
  ui.add_space(6.f);
}

}  // namespace olv::gui
