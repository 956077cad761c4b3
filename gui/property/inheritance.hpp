#pragma once
// The inheritance button of a node's base parameter, what a parameter
// row's "Edit function" does, and the labelled one-line field of the
// expose form.
//
// Inheritance modes, in menu order, with their icon and the value sent:
//   "Relative to input"  U+E428  "relativeToInput"
//   "Relative to parent" U+E67C  "relativeToParent"
//   "Absolute"           U+E21C  "absolute"
// The current mode of a base parameter: the output size's size mode; the
// format's inheritance, except that a format of "inherit" is always
// relative to input; the inheritance of the other four.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base_parameters.hpp"
#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

struct InheritanceChoice {
  Inheritance mode;
  std::string_view label;  // English, shown through `tr`
  std::string_view glyph;
  std::string_view value;  // the "inheritance" argument
};

inline constexpr std::array<InheritanceChoice, 3> kInheritanceChoices{{
    {Inheritance::RelativeToInput, "Relative to input", "\xEE\x90\xA8", "relativeToInput"},     // U+E428
    {Inheritance::RelativeToParent, "Relative to parent", "\xEE\x99\xBC", "relativeToParent"},  // U+E67C
    {Inheritance::Absolute, "Absolute", "\xEE\x88\x9C", "absolute"},                            // U+E21C
}};

// A specific parameter's `base_kind`: it has none.
inline constexpr std::uint8_t kNoBaseKind = 255;

Inheritance current_inheritance(const BaseParameters& base, BaseParameter kind);
const InheritanceChoice& inheritance_choice(Inheritance mode);

// One selectable row per choice (translated, selected when current); a
// click runs "graph.node.base" {"id", "param": the kind's key,
// "inheritance": the choice's value} (also for the current mode) and
// closes the menu.
void inheritance_choice_list(vrell::tk::Ui& ui, Inheritance current, AppShell& app, NodeId node, BaseParameter kind);

// The menu button showing the current mode's icon alone, its menu the
// choice list (a submenu entry when `ui` is a menu's items); published as a button named "{label} inheritance: {mode}"
// in English, with the translated mode as hover text.
void binding_menu_contents(AppShell& app, vrell::tk::Ui& ui, const Node& node, BaseParameter kind);

// "Edit function": for a specific parameter bound to a graph input, first
// "graph.node.bind" {"id", "param", "base": false, "input"} (a failure
// stops here); then "graph.node.function.edit" {"id", "param", "base"},
// whose reply opens the function editor (the dispatcher does that).
void run_parameter_binding(AppShell& app, const Node& node, std::string_view parameter,
                           std::optional<BaseParameter> kind);

// The same two under the names the parameter control rows use; `base_kind`
// 0 to 5 names a base parameter, 255 none.
void base_inheritance_menu(AppShell& app, vrell::tk::Ui& ui, const Node& node, std::uint8_t base_kind);
void open_parameter_function(AppShell& app, const Node& node, std::string_view parameter, std::uint8_t base_kind);

// What a dialog's form adds to a labelled field: its id, a request for the
// keyboard, and Enter left for the dialog's default button (see
// `vrell::tk::TextEdit`).
struct LabelledFieldOptions {
  std::optional<vrell::tk::Id> id{};
  bool request_focus = false;
  bool enter_to_default = false;
};

// A one-line field as wide as the space (measured before it is added),
// editing `text` in place, named `label` for accessibility with the role
// TextInput (the caller draws the visible label). Gives the field's
// output: its response, and whether Enter or Escape ended the typing.
vrell::tk::TextEditOutput labelled_text_field(vrell::tk::Ui& ui, std::string_view label, std::string& text,
                                              const LabelledFieldOptions& options = {});

}  // namespace olv::gui
