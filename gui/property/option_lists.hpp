#pragma once
// The popups of the combo boxes of parameter rows, of the value input
// editor and of the pattern parameter control: a vertical list of
// selectable entries, the current one marked. Each is drawn as the body of
// its owner's open combo box.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// The ten value types of `VALUE_INPUT_TYPES` ("Float" first, "String"
// last, untranslated); the entry whose code is `code` is marked. A click
// stores the clicked code; true only when it differs.
bool value_type_options(vrell::tk::Ui& ui, std::uint32_t& code);

// Option labels by index, untranslated; the entry at `current` is marked.
// A click sets `pending` to the JSON number of the clicked index, replacing
// any pending value, also when it is the current index.
void enum_option_list(vrell::tk::Ui& ui, std::span<const std::string> options, std::uint32_t current,
                      std::optional<Json>& pending);

// Resource names in stored order, untranslated; the one equal to `current`
// is marked. A click sets `pending` to the JSON string of the name.
void text_option_list(vrell::tk::Ui& ui, std::span<const std::string> names, std::string_view current,
                      std::optional<Json>& pending);

// A parameter's enum labels by index, translated; the entry at `current`
// is marked. A click sets `pending` to the JSON number of the index.
void enum_label_list(vrell::tk::Ui& ui, std::span<const std::string_view> labels, std::uint32_t current,
                     std::optional<Json>& pending);

// (code, label) pairs handed in by the owner, labels untranslated; the
// entry whose code is `bound` is marked. A click stores the code; true only
// when it differs.
bool coded_option_list(vrell::tk::Ui& ui, std::span<const std::pair<std::uint32_t, std::string>> options,
                       std::uint32_t& bound);

}  // namespace olv::gui
