/*
 * Turns the inheritance fields stored on a node into one of three menu choices and sends the
 * user's changes back as document commands. The button looks up its icon and label in the shared
 * choice table, and the menu is filled from the same table, so the two agree. Function editing
 * takes a second path, where a bound parameter sends its bind command before the edit command. The
 * entry points that take a raw `base_kind` check the number and then call the typed functions. The
 * mode is read from the node on each draw and not kept here.
 */
#include "gui/property/inheritance.hpp"

#include <string>

#include "gui/graph/panel_lookups.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

Inheritance current_inheritance(const BaseParameters& base, BaseParameter kind) {
  switch (kind.key) {
    case BaseParameter::OutputSize:
      // The size has its own mode enum, so it is mapped by hand; a size mode other than the two
      // relative ones counts as absolute.
      switch (base.sizeMode) {
        case SizeMode::RelativeToInput: return Inheritance::RelativeToInput;
        case SizeMode::RelativeToParent: return Inheritance::RelativeToParent;
        default: return Inheritance::Absolute;
      }
    case BaseParameter::Format:
      return base.format == OutputFormat::Inherit ? Inheritance::RelativeToInput : base.formatMode;
    case BaseParameter::PixelSize: return base.pixelSizeMode;
    case BaseParameter::PixelRatio: return base.pixelRatioMode;
    case BaseParameter::Tiling: return base.tilingMode;
    case BaseParameter::RandomSeed: return base.seedMode;
  }
  return Inheritance::Absolute;
}

const InheritanceChoice& inheritance_choice(Inheritance mode) {
  for (const InheritanceChoice& c : kInheritanceChoices)
    if (c.mode == mode) return c;
  // Entry 2 is Absolute, so reordering the table changes this fallback as well as the menu. The
  // reference points into a constant table and stays valid for the whole run.
  return kInheritanceChoices[2];
}

void inheritance_choice_list(tk::Ui& ui, Inheritance current, AppShell& app, NodeId node, BaseParameter kind) {
  // Built at compile time from the shared table and in its order, so a mode added there reaches
  // the menu without an edit here.
  static constexpr auto kChoices = [] {
    std::array<InheritanceMenuChoice, kInheritanceChoices.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = {static_cast<std::uint8_t>(kInheritanceChoices[i].mode), kInheritanceChoices[i].label};
    return out;
  }();
  base_parameter_inheritance_menu(kChoices, static_cast<std::uint8_t>(current), app, node,
                                  static_cast<std::uint8_t>(kind.key), ui);
}

void binding_menu_contents(AppShell& app, tk::Ui& ui, const Node& node, BaseParameter kind) {
  const Inheritance mode = current_inheritance(node.base, kind);
  const InheritanceChoice& shown = inheritance_choice(mode);
  const NodeId id = node.id;
  const auto choices = [&](tk::Ui& menu) { inheritance_choice_list(menu, mode, app, id, kind); };
  // Inside a menu the button is a submenu entry of it.
  tk::Response r = ui.with_id("inheritance", [&](tk::Ui& u) {
    return tk::is_in_menu(u) ? tk::submenu_button(u, shown.glyph, choices) : tk::menu_button(u, shown.glyph, choices, 0.f);
  });
  // Made in a buffer kept across rows and frames (see parameter_binding_control).
  static thread_local std::string name;
  name.assign(kind.label()).append(" inheritance: ").append(shown.label);
  set_accessible_label(ui.ctx(), r, AccessRole::Button, name);
  tk::on_hover_text(ui, r, tr(shown.label));
}

void run_parameter_binding(AppShell& app, const Node& node, std::string_view parameter,
                           std::optional<BaseParameter> kind) {
  // Copied before the first command, which may replace the document that `node` belongs to; the
  // second command still needs the id.
  const std::uint64_t id = node.id;
  // A base parameter, or a specific one without an entry in `bindings`, goes straight to the edit
  // command below.
  if (!kind) {
    if (auto bound = node.bindings.find(parameter); bound != node.bindings.end()) {
      JsonObject bind;
      bind.insert_or_assign("id", Json(id));
      bind.insert_or_assign("param", Json(parameter));
      bind.insert_or_assign("base", Json(false));
      bind.insert_or_assign("input", Json(bound->second));
      if (!run_document_command(app, "graph.node.bind", Json(std::move(bind)))) return;
    }
  }
  JsonObject edit;
  edit.insert_or_assign("id", Json(id));
  edit.insert_or_assign("param", Json(parameter));
  edit.insert_or_assign("base", Json(kind.has_value()));
  run_document_command(app, "graph.node.function.edit", Json(std::move(edit)));
}

void base_inheritance_menu(AppShell& app, tk::Ui& ui, const Node& node, std::uint8_t base_kind) {
  // An out-of-range number such as 255 draws nothing; the check has to come before the cast to a
  // key.
  if (base_kind < base_parameter_count)
    binding_menu_contents(app, ui, node, BaseParameter(static_cast<BaseParameter::Key>(base_kind)));
}

void open_parameter_function(AppShell& app, const Node& node, std::string_view parameter, std::uint8_t base_kind) {
  std::optional<BaseParameter> kind;
  // Here an out-of-range number leaves `kind` empty, and the parameter is then treated as a
  // specific one.
  if (base_kind < base_parameter_count) kind = BaseParameter(static_cast<BaseParameter::Key>(base_kind));
  run_parameter_binding(app, node, parameter, kind);
}

tk::TextEditOutput labelled_text_field(tk::Ui& ui, std::string_view label, std::string& text,
                                      const LabelledFieldOptions& options) {
  tk::TextEdit field = tk::TextEdit::singleline(text);
  field.desired_width = ui.available_width();
  field.label = std::string(label);
  field.id = options.id;
  field.request_focus = options.request_focus;
  field.enter_to_default = options.enter_to_default;
  const tk::TextEditOutput out = field.show(ui);
  set_accessible_label(ui.ctx(), out.response, AccessRole::TextInput, label);
  return out;
}

}  // namespace olv::gui
