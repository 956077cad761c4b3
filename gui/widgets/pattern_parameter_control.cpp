/*
 * Draws the controls of one pattern node parameter and records what the user asks for, without
 * touching the node. The current value decides the path: a function gets its two buttons and
 * nothing else, a parameter with fixed options gets a combo box, and the rest get the value
 * editor. Both plain paths edit the same local copy, `working`, which the "Function" button below
 * them then wraps. Changes go to `pending` in the order they are made, and a request to open a
 * function goes to `function_request`.
 */
#include "gui/widgets/pattern_parameter_control.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/function_graph.hpp"
#include "core/numeric.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/option_lists.hpp"
#include "gui/property/value_editors.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace pattern_parameter_control_detail {

// Entries are found by their number, not by their position, so the order here only sets the order
// of the list.
constexpr std::array<PatternOption, 19> kPatternTypes{{
    {0, "None"},       {1, "Input image"},  {2, "Square"},      {3, "Disc"},        {4, "Paraboloid"},
    {5, "Bell"},       {6, "Gaussian"},     {7, "Thorn"},       {8, "Pyramid"},     {9, "Brick"},
    {10, "Gradation"}, {11, "Waves"},       {12, "Half bell"},  {13, "Ridged bell"}, {14, "Crescent"},
    {15, "Capsule"},   {16, "Cone"},        {17, "Hemisphere"}, {18, "Offset gradation"},
}};
constexpr std::array<PatternOption, 3> kBlendingModes{{{0, "Add"}, {1, "Blend"}, {2, "Max"}}};
constexpr std::array<PatternOption, 2> kImageFiltering{{{0, "Nearest"}, {1, "Bilinear"}}};

// A button keyed by `key` (its translated text is no id).
bool keyed_button(tk::Ui& ui, std::string_view text, std::string_view key) {
  tk::Button b;
  b.text = tr(text);
  b.id = ui.make_id(key);
  return b.show(ui).primary_clicked();
}

// The name is copied into the edit, so the edit does not depend on the definition's text once
// drawing is over.
PatternParamEdit edit_of(const PatternNode& node, std::string_view parameter, std::optional<Value> value,
                         bool from_editor) {
  PatternParamEdit e;
  e.edit.id = node.id;
  e.edit.parameter.assign(parameter);
  e.edit.value = std::move(value);
  e.from_editor = from_editor;
  return e;
}

}  // namespace pattern_parameter_control_detail

// The spans point at constant arrays of this file and stay valid for the whole run. Names are
// compared exactly, and an empty span is what sends `pattern_parameter_control` to the value
// editor.
std::span<const PatternOption> pattern_parameter_options(std::string_view parameter) noexcept {
  using namespace pattern_parameter_control_detail;
  if (parameter == "patterntype") return kPatternTypes;
  if (parameter == "blendingmode") return kBlendingModes;
  if (parameter == "imagefiltering") return kImageFiltering;
  return {};
}

std::optional<std::int32_t> pattern_option_integer(const Value& value) noexcept {
  if (const float* f = value.as_float()) {
    // Infinity and not-a-number have no integer to show, so they are refused before the rounding.
    // A float of 2.5 becomes 3, which "patterntype" lists as "Disc".
    if (!std::isfinite(*f)) return std::nullopt;
    return saturating_round<std::int32_t>(*f);
  }
  if (const std::int32_t* i = value.as_int()) return *i;
  if (const Int2* i = value.as_int2()) return (*i)[0];
  if (const Int3* i = value.as_int3()) return (*i)[0];
  if (const Int4* i = value.as_int4()) return (*i)[0];
  if (const bool* b = value.as_bool()) return *b ? 1 : 0;
  if (const std::uint32_t* e = value.as_enum()) {
    // An enum number beyond the 32-bit signed range counts as negative.
    if (*e > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(*e);
  }
  return std::nullopt;
}

std::string_view pattern_option_label(std::span<const PatternOption> options, std::int32_t value) noexcept {
  for (const PatternOption& o : options)
    if (o.value == value) return o.label;
  return "Custom";
}

void pattern_parameter_control(tk::Ui& ui, const PatternNode& node, const ParameterDefinition& definition,
                               std::optional<PatternFunctionRequest>& function_request,
                               std::vector<PatternParamEdit>& pending) {
  using namespace pattern_parameter_control_detail;
  const std::string_view name = definition.id;
  const auto found = node.parameters.find(name);
  // Refers to the node's own value or to the definition's default. Edits are only queued, so the
  // reference stays good throughout the call.
  const Value& current = found != node.parameters.end() ? found->second : definition.default_value;

  if (current.as_function() != nullptr) {
    if (keyed_button(ui, "Edit function", "edit-function"))
      function_request = PatternFunctionRequest{std::string(name), node.id};
    if (keyed_button(ui, "Reset", "reset")) pending.push_back(edit_of(node, name, std::nullopt, false));
    return;
  }

  Value working = current;
  if (const std::span<const PatternOption> options = pattern_parameter_options(name); !options.empty()) {
    // A value without an integer skips the combo box only; the "Function" button below is still
    // drawn.
    if (const std::optional<std::int32_t> shown = pattern_option_integer(working)) {
      // A negative value matches no entry (every code is 0 or more).
      std::uint32_t bound = static_cast<std::uint32_t>(*shown);
      bool changed = false;
      tk::ComboBox combo;
      combo.id_salt = std::string(name);
      combo.selected_text = std::string(pattern_option_label(options, *shown));
      combo.accessible_name = std::string(definition.label);
      // The callback writes `bound` and `changed` by reference, and both are read right after
      // `show` returns.
      combo.show(ui, [&](tk::Ui& list) {
        std::vector<std::pair<std::uint32_t, std::string>> codes;
        codes.reserve(options.size());
        for (const PatternOption& o : options)
          codes.emplace_back(static_cast<std::uint32_t>(o.value), std::string(o.label));
        changed = coded_option_list(list, codes, bound);
      });
      if (changed) {
        // A pick is stored as an integer whatever kind the value had: choosing "Disc" over a float
        // 2.0 gives the integer 3.
        working = Value::of_int(static_cast<std::int32_t>(bound));
        pending.push_back(edit_of(node, name, working, true));
      }
    }
  } else {
    bool changed = false;
    ui.horizontal([&](tk::Ui& row) { changed = vector_value_editor(row, working); });
    if (changed) pending.push_back(edit_of(node, name, working, true));
  }

  if (keyed_button(ui, "Function", "function")) {
    // Takes `working` rather than `current`, so a change made in the same frame is carried into
    // the function. That change was queued earlier and therefore comes before this edit.
    pending.push_back(edit_of(node, name, Value::of_function(FunctionGraph::from_constant(working)), false));
    function_request = PatternFunctionRequest{std::string(name), node.id};
  }
}

}  // namespace olv::gui
