#pragma once
// The small custom-drawn widgets of the shell's toolbars, title bar and
// dialogs, which the panels embed as well: the square glyph button, the
// text chip, the framed primary-action button, the labelled numeric row,
// and the accessibility description of any hand-drawn widget.
//
// All are immediate-mode: called once per frame on the GUI thread, drawn in
// the theme colours of the frame (`theme_colors`), returning the toolkit's
// response. Texts are shown as given: callers translate them first. Only
// the value field of `drag_value_row` keeps something between frames: the
// text typed while it has the keyboard focus.
#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

using AccessRole = vrell::tk::AccessRole;

// A square button of `size` points showing one icon glyph at 0.62 × size,
// with `hover_text` as its tooltip and accessible name. Its accessibility
// node always carries the selected state. A size that is not a finite
// number in (0, 4096] gives an empty, disabled widget that draws nothing.
vrell::tk::Response icon_button(vrell::tk::Ui& ui, std::string_view glyph, std::string_view hover_text, float size,
                                bool selected);
// The same with the widget id given (the other takes it from the tooltip).
vrell::tk::Response icon_button(vrell::tk::Ui& ui, vrell::tk::Id id, std::string_view glyph,
                                std::string_view hover_text, float size, bool selected);

// A small rounded text toggle: the text at 11 points, its width plus 14 by
// 20 points. The caller flips its flag on a click.
vrell::tk::Response chip_toggle(vrell::tk::Ui& ui, std::string_view text, bool selected);

// The framed primary-action button: white text on `accent_strong`. It is
// not placed yet: the caller shows it (as is or at a size of its own
// choice) and reads the click from that response.
vrell::tk::Button accent_button(vrell::tk::Ui& ui, std::string_view text);

// For the control a window's user starts from: gives it the keyboard focus
// in the first frame it is drawn after a frame without it (the window was
// just opened), so that a window opened by its shortcut takes keys and Tab
// at once. Call it every frame the control is drawn; true when it took the
// focus this frame. `drawn_as` names what counts as drawn when that is not
// the control itself (a row whose control changes with a choice).
bool focus_on_opening(vrell::tk::Context& ctx, vrell::tk::Id control, vrell::tk::Id drawn_as = {});

// For a dialog's default button, after its contents ran: takes a press of
// Enter (without modifiers) that none of its controls took, as when no
// control has the keyboard or the one that has it leaves Enter (a tab, a
// check box, a closed list, a one-line field set to hand it on); true when
// there was one. While a list or menu is open it takes nothing (the list
// owns the keys). Other one-line fields take Enter themselves and report it
// as submitted, which the dialog treats the same way; a focused push button
// takes it as its own click, and a multi-line field as a line break.
bool take_default_enter(vrell::tk::Context& ctx);

// Publishes the widget's accessibility description for this frame: role,
// label, enabled, no selected state. A later description of the same
// widget in the frame replaces it; a Label publishes its text as value.
void set_accessible_label(vrell::tk::Context& ctx, const vrell::tk::Response& response, AccessRole role,
                          std::string_view label);

// A labelled numeric row: the label at the left, a 44-point value field at
// the right showing `value` with `decimals` digits, and below it a 14-point
// track the width of the region. Typing applies as the text changes (or
// when the field is left), except in a frame with an Escape press; the
// track sets the simplest value under the pointer. `param` supplies the
// step (values snap to its multiples; with a whole-number step, whole
// values show without decimals) and whether typed values are clamped
// (without it they always are; the track always clamps). Enter on the
// track is left to the dialog's default button. Returns the
// track's response, changed when this call stored a different value.
vrell::tk::Response drag_value_row(vrell::tk::Ui& ui, std::string_view label, float& value, unsigned decimals,
                                   float min, float max, const ExposedParameter* param);
// A float that steps by whole numbers (the definition's step) is a count:
// true when `v` is one of its whole values, which show without decimals
// ("6", not "6.000") wherever the value is shown.
bool shows_as_count(const ExposedParameter* param, float v);

// How a row's value field writes the value and reads what is typed, for a
// row whose field shows something other than the value itself (the pixel
// count of a size exponent). `read` gives the value for a typed text, or
// none when the text means nothing; the row then clamps and stores it.
struct ValueFieldForm {
  std::string (*show)(float value, unsigned decimals) = nullptr;
  std::optional<float> (*read)(std::string_view text) = nullptr;
  // In a dialog, Enter in the field goes on to the dialog's default button
  // (the typed value has been applied by then) and the field keeps the
  // keyboard; elsewhere Enter leaves the field.
  bool enter_to_default = false;
};
// The same row with its field in the given form. The field widens to fit
// the text it shows.
vrell::tk::Response drag_value_row(vrell::tk::Ui& ui, std::string_view label, float& value, unsigned decimals,
                                   float min, float max, const ExposedParameter* param, ValueFieldForm form);

// ---- pieces of the row, for tests and other numeric editors ----

// The number with the fewest significant decimal digits in [a, b] (either
// order): 0 when the interval holds it.
double simplest_in_range(double a, double b);
// A typed value: surrounding white space trimmed, parsed as a 32-bit float
// (sign, decimal and exponent forms); none when it does not parse or is
// not finite.
std::optional<float> parse_typed_value(std::string_view text);
// `v` rounded to the nearest multiple of the parameter's step (halves away
// from zero) when the step is present, finite and positive; `v` itself
// when there is none or the result is not finite.
double snap_to_step(double v, const ExposedParameter* param);

}  // namespace olv::gui
