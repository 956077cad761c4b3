/*
 * Turns a node parameter and its source into one drawn property row. The source fills a binding
 * context, the row's host picks the editor for the value cell, and the shared parameter row draws
 * both. The finished rectangle is then reserved in the parent and recorded under the row's label.
 */
#include "gui/property/control_row_host.hpp"

#include "gui/property/parameter.hpp"
#include "gui/property/parameter_control/parameter_row.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/style/theme.hpp"
#include "gui/value_input_editor/value_input_editor.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

// The editor returns JSON only when the value changed in this frame, so an untouched row sends
// nothing.
void edit_node_parameter(AppShell& app, tk::Ui& ui, const ExposedParameter& definition, const Value& value,
                         const Node& node) {
  if (std::optional<Json> edited = edit_parameter_value(ui, definition, value))
    set_node_param(app, node.id, definition.id, std::move(*edited));
}

void parameter_control_row(AppShell& app, tk::Ui& ui, const ControlRowParameter& row, const ParameterSource& source) {
  const ThemeColors theme = theme_colors(ui.ctx());
  // The context holds pointers and views into `row`, `source` and `app`, so it is only good while
  // those arguments live and must not be kept after this call.
  ParameterRowContext context;
  ParameterBindingContext& b = context.binding;
  b.constant_available = source.has_value;
  b.node = &row.node;
  b.parameter = ParameterRowInfo{row.id, row.label, row.value_kind};
  b.base_kind = row.base_kind;
  b.evaluated_value = source.cooked_value ? &*source.cooked_value : nullptr;
  b.app = &app;
  b.driven = source.driven ? 1 : 0;
  if (source.linked_input) b.bound_input = std::string_view(*source.linked_input);
  context.plain_colour = theme.colors[slot::text];
  context.driven_colour = theme.colors[slot::accent];

  // Captures by reference and is called with the value cell. A specific or instance row whose
  // definition or value pointer is null leaves the cell empty instead of dereferencing it.
  auto editor = [&](tk::Ui& cell) {
    switch (row.host) {
      case RowHost::Base: return;
      case RowHost::Specific:
        if (row.definition != nullptr && row.value != nullptr)
          node_parameter_row(app, cell, row.node.id, *row.definition, *row.value);
        return;
      case RowHost::Instance:
        if (row.input != nullptr && row.value != nullptr) edit_node_parameter(app, cell, *row.input, *row.value, row.node);
        return;
      case RowHost::ValueInputDefault: value_input_editor(cell, row.node, app); return;
    }
  };
  // A top-aligned row of the full width and the interaction height: the
  // binding cell centres in that height, the value cell grows below it.
  tk::Rect area = ui.available_rect();
  area.max.y = area.min.y + ui.style().spacing.interact_size.y;
  tk::Ui line = ui.child_in(area, tk::Layout::left_to_right(tk::Align::Min));
  // Base rows pass an empty editor, so the Base case in the lambda above serves only to complete
  // the switch.
  if (row.host == RowHost::Base) parameter_row(line, context, HostEditor{});
  else parameter_row(line, context, HostEditor(editor));
  const tk::Rect drawn = line.min_rect();
  // The parent moves past what was really drawn, so a value cell that grew beyond the interaction
  // height pushes the next row down.
  ui.advance_past(drawn);
  record_property_row(ui.ctx(), row.label, drawn);
}

}  // namespace olv::gui
