#include "gui/property/control_row_host.hpp"

#include <string>

#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/parameters.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace control_row_host_detail {

constexpr std::string_view kActionsGlyph = "\xEE\x87\xBE";       // U+E1FE
constexpr std::string_view kEditFunctionGlyph = "\xEE\xAF\xA4";  // U+EBE4

ExposedParameter record_of(const ControlRowParameter& row) {
  if (row.input != nullptr) return *row.input;
  ExposedParameter r;
  r.id = std::string(row.id);
  r.label = std::string(row.label);
  if (row.info != nullptr) {
    r.default_value = row.info->default_value;
    r.min = row.info->min;
    r.max = row.info->max;
    r.options = row.info->options;
  } else if (row.value != nullptr) {
    r.default_value = *row.value;
  }
  return r;
}

void host_editor(AppShell& app, tk::Ui& ui, const ControlRowParameter& row) {
  if (row.value != nullptr) edit_node_parameter(app, ui, record_of(row), *row.value, row.node);
}

void reset_entry(AppShell& app, tk::Ui& menu, const ControlRowParameter& row) {
  if (!tk::menu_item(menu, tr("Reset to default")).primary_clicked()) return;
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(row.node.id)));
  args.insert_or_assign("param", Json(row.id));
  args.insert_or_assign("base", Json(row.base_kind != kNoBaseKind));
  run_document_command(app, "graph.node.reset", Json(std::move(args)));
}

}  // namespace control_row_host_detail

void edit_node_parameter(AppShell& app, tk::Ui& ui, const ExposedParameter& definition, const Value& value,
                         const Node& node) {
  if (std::optional<Value> edited = edit_parameter_value(ui, definition, value)) {
    JsonObject args;
    args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node.id)));
    args.insert_or_assign("param", Json(definition.id));
    args.insert_or_assign("value", value_to_json_value(*edited));
    run_document_command(app, "graph.node.param", Json(std::move(args)));
  }
}

void parameter_control_row(AppShell& app, tk::Ui& ui, const ControlRowParameter& row, const ParameterSource& source) {
  using namespace control_row_host_detail;
  const ThemeColors theme = theme_colors(ui.ctx());
  ui.horizontal([&](tk::Ui& line) {
    const bool base = row.base_kind != kNoBaseKind;
    float reserved = 32.f + (source.driven ? 26.f : 0.f) + (base ? 26.f : 0.f);
    const float value_width = std::max(line.available_width() - reserved, 40.f);
    tk::Rect cell = line.available_rect();
    cell.max.x = cell.min.x + value_width;
    tk::Ui value = line.child_in(cell, tk::Layout::top_down());
    if (base || source.driven)
      tk::label(value, row.label, tk::TextStyle::body(),
                theme.colors[source.driven ? slot::accent : slot::text]);
    else
      host_editor(app, value, row);
    value.set_min_width(value_width);
    line.advance_past(value.min_rect());
    line.right_to_left([&](tk::Ui& binding) {
      std::string name = "Parameter actions: ";
      name.append(row.label);
      const tk::Response actions = binding.with_id("actions", [&](tk::Ui& u) {
        return tk::menu_button(u, kActionsGlyph, [&](tk::Ui& menu) { reset_entry(app, menu, row); });
      });
      set_accessible_label(binding.ctx(), actions, AccessRole::Button, name);
      if (source.driven &&
          olv::gui::icon_button(binding, kEditFunctionGlyph, tr("Edit function"), 18.f, false).primary_clicked())
        open_parameter_function(app, row.node, row.id, row.base_kind);
      if (base) base_inheritance_menu(app, binding, row.node, row.base_kind);
    });
  });
}

}  // namespace olv::gui
