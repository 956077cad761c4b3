#pragma once
// The controls of one parameter of an FX-map pattern node, as the
// Properties panel shows them under the parameter's label. The parameter
// holds a plain value or a function (a value of kind function):
// - a function: "Edit function" (asks the panel to open it in the function
//   editor) and "Reset" (removes the parameter's own value);
// - "patterntype", "blendingmode" and "imagefiltering": a combo box of their
//   fixed options (untranslated labels; "Custom" for a number no option has;
//   no box at all when the value gives no integer), then "Function";
// - any other parameter: the vector value editor, then "Function", which
//   turns the value into a function of one constant node holding it (the
//   graph's output) and opens that function at once.
// Nothing runs here: every change is appended to the panel's pending edits,
// which the panel sends after drawing, and the function editor request
// replaces any earlier one of the frame. A parameter without its own value
// shows its definition's default.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/pattern_graph.hpp"
#include "core/value.hpp"
#include "engine/edit_records.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv {
struct ParameterDefinition;
}

namespace olv::gui {

// One pending change of a pattern node parameter: a Value pattern edit
// (absent value: reset to the default), sent merged when it came from the
// option list or the value editor (a value dragged over many frames is one
// undo step), on its own for "Reset" and "Function".
struct PatternParamEdit {
  PatternEditSetValue edit;
  bool from_editor = false;
  bool operator==(const PatternParamEdit&) const = default;
};

// Which pattern parameter's function the function editor is to open.
struct PatternFunctionRequest {
  std::string parameter;
  std::uint32_t node = 0;
  bool operator==(const PatternFunctionRequest&) const = default;
};

struct PatternOption {
  std::int32_t value = 0;
  std::string_view label;
};

// The fixed options of "patterntype", "blendingmode" and "imagefiltering";
// empty for every other name.
std::span<const PatternOption> pattern_parameter_options(std::string_view parameter) noexcept;

// The integer an option list shows for a value: a float rounded half away
// from zero and saturated to 32 bits (none when not finite), the first
// component of the integer kinds, 0 or 1 for a boolean, an enum's number
// unless it does not fit (none); none for every other kind.
std::optional<std::int32_t> pattern_option_integer(const Value& value) noexcept;

// The label of the option with that number, else "Custom".
std::string_view pattern_option_label(std::span<const PatternOption> options, std::int32_t value) noexcept;

void pattern_parameter_control(vrell::tk::Ui& ui, const PatternNode& node, const ParameterDefinition& definition,
                               std::optional<PatternFunctionRequest>& function_request,
                               std::vector<PatternParamEdit>& pending);

}  // namespace olv::gui
