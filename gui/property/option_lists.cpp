/*
 * Draws combo box lists entry by entry through `option_entry` and hands a click back by reference,
 * running no command itself. Lists keyed by a code overwrite the caller's code and return whether
 * it changed. Lists keyed by position or name fill an optional JSON value, left untouched without
 * a click, for the caller to act on after drawing.
 */
#include "gui/property/option_lists.hpp"

#include "gui/i18n/i18n.hpp"
#include "gui/property/value_input_menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace option_lists_detail {

// One entry, keyed by its index so that equal labels stay distinct.
bool option_entry(tk::Ui& ui, std::size_t index, bool selected, std::string_view text) {
  tk::IdScope scope(ui, static_cast<std::uint64_t>(index));
  return tk::selectable_label(ui, selected, text).primary_clicked();
}

}  // namespace option_lists_detail

bool value_type_options(tk::Ui& ui, std::uint32_t& code) {
  bool changed = false;
  for (std::size_t i = 0; i < VALUE_INPUT_TYPES.size(); ++i) {
    const ValueInputType& t = VALUE_INPUT_TYPES[i];
    // The call draws the entry, so it must stay left of the `&&`: with the comparison first, the
    // current entry would vanish from the list.
    if (option_lists_detail::option_entry(ui, i, t.code == code, t.label) && t.code != code) {
      code = t.code;
      changed = true;
    }
  }
  return changed;
}

void enum_option_list(tk::Ui& ui, std::span<const std::string> options, std::uint32_t current,
                      std::optional<Json>& pending) {
  // An index past the end, such as 5 with three options, marks nothing and the entries stay
  // clickable.
  for (std::size_t i = 0; i < options.size(); ++i)
    if (option_lists_detail::option_entry(ui, i, i == current, options[i])) pending = Json(static_cast<std::uint64_t>(i));
}

void text_option_list(tk::Ui& ui, std::span<const std::string> names, std::string_view current,
                      std::optional<Json>& pending) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (option_lists_detail::option_entry(ui, i, names[i] == current, names[i])) pending = Json(names[i]);
}

void enum_label_list(tk::Ui& ui, std::span<const std::string_view> labels, std::uint32_t current,
                     std::optional<Json>& pending) {
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (option_lists_detail::option_entry(ui, i, i == current, tr(labels[i])))
      pending = Json(static_cast<std::uint64_t>(i));
}

bool coded_option_list(tk::Ui& ui, std::span<const std::pair<std::uint32_t, std::string>> options,
                       std::uint32_t& bound) {
  bool changed = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto& [code, label] = options[i];
    // The pair's code is stored, not its position: with codes 3 and 8 and `bound` 3, a click on
    // the second entry stores 8 and returns true.
    if (option_lists_detail::option_entry(ui, i, code == bound, label) && code != bound) {
      bound = code;
      changed = true;
    }
  }
  return changed;
}

}  // namespace olv::gui
