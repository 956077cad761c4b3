#pragma once
// The Expose Parameter dialog's contents: what the modal of the dialog
// windows draws while `AppShell::expose_dialog` holds a proposal.
//
// Body, top to bottom: the body is as wide as the screen minus 48 points,
// within 240..620; the heading row ("Expose Parameter" and the close
// button), a separator, the form in a scroll area at most the screen
// height minus 160 points high (at least 160), 8 points, the hint "Changes
// take effect when the graph input is created.", the validation message
// when there is one, a separator and the button row ("OK" enabled only
// without a message, then "Cancel" at the right end). Enter runs "OK"
// while it is enabled: pressed in a one-line field, or while no control
// takes it (a focused button takes it as its click, the description as a
// line break, an open list as its choice).
//
// Form rows (caption, control): Identifier (takes the keyboard focus once
// when the dialog opens), Label, Group (field and a menu of "None" and the
// active graph's groups), Description (multi-line), Type / Editor,
// Default, and only for the Slider, Input field and Color editors: Min,
// Max, Clamp ("Limit values to Min and Max") and Step (0.01 when the
// proposal has none).
//
// Validation, first failing rule wins: the trimmed identifier is empty or
// holds a byte other than an ASCII letter, digit or "_" ("Use letters,
// digits and underscores for the identifier."); an input of the active
// graph has that identifier ("An input already uses this identifier.");
// min or max is not finite or min > max ("Min must not exceed Max."); a
// step is set and is not a finite number above zero ("Step must be greater
// than zero.").
#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv {
class Session;
}

namespace olv::gui {

class OlvenicApp;

// The English message, none when the proposal is valid. `active` is the
// active graph (none: the duplicate rule passes).
std::optional<std::string_view> expose_validation_message(const ExposedParameter& proposal, const Graph* active);

// The heading "Expose Parameter" and, at the right end, the close button
// (which sets `close`).
void expose_heading_row(vrell::tk::Ui& ui, bool& close);
// "OK" (at least 100 × 28), enabled only without `message` (`ok` is its
// click), then "Cancel" (100 × 28; a click sets `cancel`) at the right end;
// Tab reaches them in that order.
void expose_dialog_buttons(vrell::tk::Ui& ui, bool& cancel, bool& ok, std::optional<std::string_view> message);
// The "Group" field (the available width minus 30, at least 80 points)
// and its menu of "None" and the active graph's groups; true when Enter
// was pressed in the field.
bool expose_group_field(vrell::tk::Ui& ui, std::string& group, const Session& session);
// The disabled type button (at least 160 × 24, the default's type name)
// and the "Editor" combo box (200 points) of the kind's editors.
void expose_editor_row(vrell::tk::Ui& ui, ExposedParameter& proposal);
// The type name shown for a value kind: "Float", ..., "Integer" for ints
// and enums, "Float4" for colours, "String", "Value" for the rest.
std::string_view expose_type_name(ValueKind kind);

// The form over the proposal; `focus` is consumed by the Identifier field.
void expose_form(vrell::tk::Ui& ui, ExposedParameter& proposal, bool& focus, const Session& session);
// The whole body; `confirm` is OK's click, `cancel` is set by "Cancel" and
// by the close button.
void expose_dialog_body(vrell::tk::Ui& ui, ExposedParameter& proposal, bool& focus, const Session& session,
                        bool& confirm, bool& cancel);

// Installs the body into the dialog windows.
void install_expose_dialog(OlvenicApp& app);

}  // namespace olv::gui
