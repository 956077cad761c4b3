/*
 * Builds the form that edits an exposed parameter before it becomes a graph input. The rows write
 * straight into the caller's parameter, and nothing here creates the input: the body only reports
 * `confirm` or `cancel`. In each frame the form runs first, then the validation, then the buttons,
 * so the message and the OK button reflect what was just typed. Enter in a one-line field is
 * gathered in `entered` and confirms only when the validation has no message. The installer at the
 * end connects the body to the application's dialog hook.
 */
#include "gui/property/expose_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/expose_pieces.hpp"
#include "gui/property/inheritance.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/property/value_input_menus.hpp"
#include "gui/shell/app.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/expose_form_grid.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace expose_dialog_detail {

constexpr std::string_view kGroupMenuGlyph = "\xEE\x84\xB6";  // U+E136

// Plain comparisons accept any char value, whereas std::isspace is undefined for negative ones
// such as UTF-8 bytes.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the caller's text; a string of nothing but spaces becomes empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII only, so each byte of an accented letter in UTF-8 is refused.
bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Null when no package is open or the active index is out of range; the validation then skips its
// search for duplicates.
const Graph* active_graph(const Session& s) {
  if (!s.package_open || s.package.active_graph >= s.package.document.graphs.size()) return nullptr;
  return &s.package.document.graphs[s.package.active_graph];
}

// Caption in the first column, `control` in the second, one grid row.
template <class F>
void form_row(tk::Ui& grid, std::string_view caption, F&& control) {
  tk::label(grid, tr(caption));
  grid.horizontal([&](tk::Ui& cell) { control(cell); });
  grid.end_row();
}

// Keeps 60 back from the available width but never goes below 100: 300 gives 240, and 120 gives
// 100.
float slider_width(const tk::Ui& ui) { return std::max(100.f, ui.available_width() - 60.f); }

// A float or integer shown as a slider is edited in place through a pointer into the default
// value. Everything else, including a slider on another kind, falls through to the general value
// editor.
void default_row(tk::Ui& ui, ExposedParameter& p) {
  const ParameterEditor editor = p.effective_editor();
  if (editor == ParameterEditor::Slider) {
    if (float* f = p.default_value.as_float()) {
      tk::Slider s;
      s.value = f;
      s.min = p.min;
      s.max = p.max;
      // A missing, non-finite or non-positive step falls back to 0.01, as the step field can hold
      // such a value while it is being edited.
      s.step = p.step && std::isfinite(*p.step) && *p.step > 0.f ? static_cast<double>(*p.step) : 0.01;
      if (shows_as_count(&p, *f)) s.decimals = 0;
      s.width = slider_width(ui);
      set_accessible_label(ui.ctx(), s.show(ui), AccessRole::Slider, "Default");
      return;
    }
    if (std::int32_t* i = p.default_value.as_int()) {
      tk::Slider s;
      s.value = i;
      // The bounds are floats even for an integer parameter. Truncation goes toward zero, so -0.5
      // to 3.9 becomes 0 to 3.
      s.min = saturating_cast<std::int32_t>(std::trunc(p.min));
      s.max = saturating_cast<std::int32_t>(std::trunc(p.max));
      s.decimals = 0;
      s.step = 1.0;
      s.width = slider_width(ui);
      set_accessible_label(ui.ctx(), s.show(ui), AccessRole::Slider, "Default");
      return;
    }
  }
  // The editor gets a copy so that its label can read "Default" without touching the label the
  // user is entering. If the JSON can't be turned into a value, the old default stays.
  ExposedParameter definition = p;
  definition.label = tr("Default");
  if (std::optional<Json> changed = edit_parameter_value(ui, definition, p.default_value))
    if (std::optional<Value> v = Value::from_json_arg(p.default_value, *changed)) p.default_value = std::move(*v);
}

// The fewest decimals (at most 6) that show `v` as it is stored, 6 when none do.
int shown_decimals(float v) {
  // Tries 0 to 5 decimals and takes the first whose rounding gives the same float again. For
  // 0.125, two decimals give 0.13, which differs; three give 0.125, so the result is 3. NaN equals
  // nothing and ends at 6.
  double scale = 1.0;
  for (int d = 0; d < 6; ++d, scale *= 10.0)
    if (static_cast<float>(std::round(static_cast<double>(v) * scale) / scale) == v) return d;
  return 6;
}

tk::Response number_field(tk::Ui& ui, float& value, std::string_view label, std::optional<int> decimals = {}) {
  tk::DragValue d;
  d.value = &value;
  d.speed = 0.01;
  d.decimals = decimals;
  d.label = std::string(label);
  return d.show(ui);
}

}  // namespace expose_dialog_detail

// Reports the first rule that fails, as an untranslated literal the caller passes to tr. The
// identifier is checked trimmed, so " gain " is tested as "gain", but `p.id` itself is not changed
// here.
std::optional<std::string_view> expose_validation_message(const ExposedParameter& p, const Graph* active) {
  using namespace expose_dialog_detail;
  const std::string_view id = trimmed(p.id);
  if (id.empty() || !std::all_of(id.begin(), id.end(), identifier_byte))
    return "Use letters, digits and underscores for the identifier.";
  if (active != nullptr)
    for (const ExposedParameter& input : active->exposed)
      if (input.id == id) return "An input already uses this identifier.";
  // The finite tests are needed because comparing with NaN is false and would let it through.
  // Equal bounds are accepted.
  if (!std::isfinite(p.min) || !std::isfinite(p.max) || p.min > p.max) return "Min must not exceed Max.";
  // No step at all is valid; only one that is present has to be finite and positive.
  if (p.step && !(std::isfinite(*p.step) && *p.step > 0.f)) return "Step must be greater than zero.";
  return std::nullopt;
}

// Several kinds share a name: a color reads as Float4 and an enum as Integer.
std::string_view expose_type_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::Float: return "Float";
    case ValueKind::Float2: return "Float2";
    case ValueKind::Float3: return "Float3";
    case ValueKind::Float4:
    case ValueKind::Color: return "Float4";
    case ValueKind::Int:
    case ValueKind::Enum: return "Integer";
    case ValueKind::Int2: return "Integer2";
    case ValueKind::Int3: return "Integer3";
    case ValueKind::Int4: return "Integer4";
    case ValueKind::Bool: return "Boolean";
    case ValueKind::Text: return "String";
    default: return "Value";
  }
}

void expose_heading_row(tk::Ui& ui, bool& close) {
  ui.horizontal([&](tk::Ui& row) {
    tk::heading(row, tr("Expose Parameter"));
    row.right_to_left([&](tk::Ui& right) { expose_dialog_close_button(right, close); });
  });
}

// `ok` is assigned on every call, while `cancel` is only ever raised, so the caller must start it
// as false. A message disables OK but leaves Cancel usable.
void expose_dialog_buttons(tk::Ui& ui, bool& cancel, bool& ok, std::optional<std::string_view> message) {
  tk::Button o;
  o.text = tr("OK");
  o.min_size = {100.f, 28.f};
  tk::Button c;
  c.text = tr("Cancel");
  c.min_size = {100.f, 28.f};
  // Laid out from the left after a space, so that they are drawn, and
  // reached with Tab, in the order they read: OK, then Cancel at the end.
  ui.horizontal([&](tk::Ui& row) {
    // In a row 600 wide with buttons 100 wide and a spacing of 8, the leading space is 600 - 100 -
    // 8 - 100 = 392.
    row.add_space(row.available_width() - o.size(row).x - row.style().spacing.item_spacing.x - c.size(row).x);
    ok = row.add_enabled(!message.has_value(), o).primary_clicked();
    if (c.show(row).primary_clicked()) cancel = true;
  });
}

// The field leaves 30 for the menu button beside it, and both edit the same `group` string. The
// result is true only for Enter in the field, not for a choice from the menu.
bool expose_group_field(tk::Ui& ui, std::string& group, const Session& session) {
  using namespace expose_dialog_detail;
  tk::TextEdit field = tk::TextEdit::singleline(group);
  field.label = "Group";
  field.desired_width = std::max(80.f, ui.available_width() - 30.f);
  field.id = ui.make_id("expose-group");
  field.enter_to_default = true;
  const bool entered = field.show(ui).submitted;
  tk::IdScope scope(ui, "expose-group-menu");
  tk::menu_button(ui, kGroupMenuGlyph, [&](tk::Ui& menu) { exposed_group_menu_contents(menu, session, group); }, 0.f);
  return entered;
}

// The type is a disabled button because it follows from the default value and can't be chosen
// here.
void expose_editor_row(tk::Ui& ui, ExposedParameter& p) {
  const ValueKind kind = p.default_value.kind();
  tk::Button type;
  type.text = tr(expose_type_name(kind));
  type.min_size = {160.f, 24.f};
  ui.add_enabled(false, type);
  const ParameterEditor shown = p.effective_editor();
  tk::ComboBox box;
  box.id_salt = "expose-editor";
  box.width = 200.f;
  box.selected_text = tr(editor_kind_label(shown));
  box.accessible_name = "Editor";
  ParameterEditor chosen = shown;
  box.show(ui, [&](tk::Ui& list) { editor_kind_choices(list, kind, shown, chosen); });
  // Written only on a real change, so merely showing the row does not turn the effective editor
  // into an explicit one.
  if (chosen != shown) p.editor = chosen;
}

// `entered`: Enter was pressed in one of the one-line fields.
void expose_form(tk::Ui& ui, ExposedParameter& p, bool& focus, const Session& session, bool& entered) {
  using namespace expose_dialog_detail;
  expose_parameter_form_grid(ui, [&](tk::Ui& grid) {
    form_row(grid, "Identifier", [&](tk::Ui& cell) {
      // The flag is copied into the options before it is cleared, so the identifier asks for focus
      // once and does not pull it back from other fields in later frames.
      const LabelledFieldOptions options{cell.make_id("expose-identifier"), focus, true};
      focus = false;
      if (labelled_text_field(cell, "Identifier", p.id, options).submitted) entered = true;
    });
    form_row(grid, "Label", [&](tk::Ui& cell) {
      const LabelledFieldOptions options{cell.make_id("expose-label"), false, true};
      if (labelled_text_field(cell, "Label", p.label, options).submitted) entered = true;
    });
    form_row(grid, "Group", [&](tk::Ui& cell) {
      if (expose_group_field(cell, p.group, session)) entered = true;
    });
    form_row(grid, "Description", [&](tk::Ui& cell) {
      tk::TextEdit field = tk::TextEdit::multi(p.description, 3);
      field.label = "Description";
      field.desired_width = cell.available_width();
      field.id = cell.make_id("expose-description");
      field.show(cell);
    });
    form_row(grid, "Type / Editor", [&](tk::Ui& cell) { expose_editor_row(cell, p); });
    form_row(grid, "Default", [&](tk::Ui& cell) { default_row(cell, p); });
    // Read again after the editor row, so a switch to an editor without a range drops the rows
    // below in the same frame.
    const ParameterEditor editor = p.effective_editor();
    if (editor != ParameterEditor::Slider && editor != ParameterEditor::Input && editor != ParameterEditor::Color)
      return;
    form_row(grid, "Min", [&](tk::Ui& cell) { number_field(cell, p.min, "Min"); });
    form_row(grid, "Max", [&](tk::Ui& cell) { number_field(cell, p.max, "Max"); });
    form_row(grid, "Clamp", [&](tk::Ui& cell) {
      const tk::Response r = tk::checkbox(cell, p.clamp, tr("Limit values to Min and Max"));
      set_accessible_label(cell.ctx(), r, AccessRole::CheckBox, "Clamp");
    });
    // Showing the row is enough to give the parameter a step, since the field needs a float to
    // edit.
    if (!p.step) p.step = 0.01f;
    form_row(grid, "Step", [&](tk::Ui& cell) { number_field(cell, *p.step, "Step", shown_decimals(*p.step)); });
  });
}

void expose_dialog_body(tk::Ui& ui, ExposedParameter& p, bool& focus, const Session& session, bool& confirm,
                        bool& cancel) {
  using namespace expose_dialog_detail;
  const tk::Rect screen = ui.ctx().screen_rect();
  // A margin of 48 is kept within limits: a screen 500 wide gives 452, and one 1280 wide gives
  // 620.
  const float width = std::clamp(screen.width() - 48.f, 240.f, 620.f);
  tk::Rect area = ui.available_rect();
  area.max.x = area.min.x + width;
  tk::Ui body = ui.child_in(area, tk::Layout::top_down(tk::Align::Min));
  body.set_min_width(width);
  bool close = false;
  expose_heading_row(body, close);
  tk::separator(body);
  tk::ScrollArea scroll;
  scroll.id_salt = "expose-form";
  scroll.name = "Expose parameter";
  // The form scrolls so that the heading, message and buttons keep room: a screen 900 high leaves
  // it at most 740.
  scroll.max_height = std::max(160.f, screen.height() - 160.f);
  bool entered = false;
  scroll.show(body, [&](tk::Ui& form) { expose_form(form, p, focus, session, entered); });
  body.add_space(8.f);
  const ThemeColors& colours = theme_colors(ui.ctx());
  tk::label(body, tr("Changes take effect when the graph input is created."), tk::TextStyle::body(),
            colours.colors[slot::text_muted]);
  const std::optional<std::string_view> message = expose_validation_message(p, active_graph(session));
  if (message) tk::label(body, tr(*message), tk::TextStyle::body(), colours.colors[slot::warning]);
  tk::separator(body);
  expose_dialog_buttons(body, cancel, confirm, message);
  // Enter runs OK, as in any dialog, once the entries are valid: from a
  // one-line field, or while no control has taken the key (a focused
  // button clicks itself, the description takes a line break).
  if (take_default_enter(ui.ctx()) || entered)
    if (!message && !cancel) confirm = true;
  if (close) cancel = true;
  // The body was drawn in a child ui, so its size is claimed in the parent here.
  ui.allocate_space({width, body.min_rect().height()});
}

// The lambda captures nothing and takes the focus flag and session from the app it is given. The
// flag lives in the shell because it must outlast a frame.
void install_expose_dialog(OlvenicApp& app) {
  app.dialog_hooks.expose_body = [](OlvenicApp& a, tk::Ui& ui, ExposedParameter& p, bool& confirm, bool& cancel) {
    expose_dialog_body(ui, p, a.shell.expose_focus_pending, a.session, confirm, cancel);
  };
}

}  // namespace olv::gui
