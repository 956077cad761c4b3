#include "gui/property/parameter_control/parameter_row.hpp"

#include <algorithm>

#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

float binding_cell_width(std::uint8_t driven, std::uint8_t base_kind) {
  float w = kBindingActionsWidth;
  if (driven != 0) w += kBindingButtonWidth;
  if (base_kind != kSpecificParameterKind) w += kBindingButtonWidth;
  return w;
}

float value_cell_width(float available, std::uint8_t driven, std::uint8_t base_kind) {
  return std::max(available - binding_cell_width(driven, base_kind), kMinValueCellWidth);
}

namespace {

// The row's height in the last frame, which places its context-menu area
// before the widgets of the row are drawn over it.
struct RowHeight {
  float height = 0.f;
};

}  // namespace

void parameter_row(tk::Ui& ui, const ParameterRowContext& context, HostEditor host_editor) {
  const ParameterBindingContext& b = context.binding;
  const float width = value_cell_width(ui.available_width(), b.driven, b.base_kind);
  tk::Rect cell_rect = ui.available_rect();
  // A secondary click anywhere on the row that no widget of it takes opens
  // the parameter's actions as a context menu. The area is registered first
  // so that the row's own widgets, drawn after it, keep their clicks.
  tk::Context& ctx = ui.ctx();
  const tk::Id menu_id = ui.make_id("parameter-row-menu");
  const RowHeight* last = ctx.data().get<RowHeight>(menu_id);
  const float row_height = last ? last->height : ui.style().spacing.interact_size.y;
  const tk::Rect row_rect{cell_rect.min, {cell_rect.max.x, cell_rect.min.y + row_height}};
  const tk::Response row = ui.interact(row_rect, menu_id, tk::Sense{true, false, false});
  tk::context_menu(ui, row, [&](tk::Ui& menu) { parameter_actions_popup(menu, b, ParameterMenuPlace::RowContextMenu); });
  cell_rect.max.x = cell_rect.min.x + width;
  tk::Ui cell = ui.child_in(cell_rect, tk::Layout::top_down(tk::Align::Min));
  cell.set_min_width(width);
  if (b.base_kind != kSpecificParameterKind || b.driven == 1)
    tk::label(cell, b.parameter.label, tk::TextStyle::body(), b.driven == 1 ? context.driven_colour : context.plain_colour);
  else
    host_editor(cell);
  tk::Rect used = cell.min_rect();
  used.max.x = std::max(used.max.x, cell_rect.min.x + width);
  ui.advance_past(used);
  ui.scope(tk::Layout::right_to_left(tk::Align::Center), [&](tk::Ui& binding) { parameter_binding_control(binding, b); });
  ctx.data().insert(menu_id, RowHeight{std::max(used.height(), ui.style().spacing.interact_size.y)});
}

}  // namespace olv::gui
