#pragma once
// Pieces of the expose-parameter window and of the list of a graph's
// exposed inputs that the property panels embed: the window's close
// button, the editor-kind list under its "Editor" combo box, and the value
// editor of one exposed input.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

// Commands a property panel collects while drawing and runs afterwards;
// `queue_graph_command` adds the ids of the graph the panel shows.
struct PendingGraphCommand {
  std::string id;
  Json args;
};
struct PendingGraphCommands {
  std::uint64_t document = 0;
  std::uint64_t graph = 0;
  std::vector<PendingGraphCommand> commands;
};
// Adds "document" and "graph" to `args` (an object; anything else becomes
// one) and appends (id, args).
void queue_graph_command(PendingGraphCommands& pending, std::string_view id, Json args);

// The editor kinds offered for each value kind, in list order (none for
// curves, gradients, functions and pattern graphs).
extern const std::array<std::span<const ParameterEditor>, kValueKindCount> EDITOR_CHOICES;
// The label shown for an editor kind (English; shown through `tr`):
// "Slider", "Input field", "Color", "Drop down list", "Toggle", "Text".
std::string_view editor_kind_label(ParameterEditor kind);

inline constexpr std::string_view kCloseGlyph = "\xEE\x93\xB6";  // U+E4F6

// The close button at the right end of the Expose Parameter window's
// header: a 20-point icon button, hover text "Close expose parameter". A
// click sets `close` (it never clears it).
void expose_dialog_close_button(vrell::tk::Ui& ui, bool& close);

// The list under the "Editor" combo box: one selectable row per editor
// kind that `value_kind` offers, selected when it is `shown`; a click
// stores the kind in `chosen` (also when it is the one shown). Nothing for
// kinds that offer none.
void editor_kind_choices(vrell::tk::Ui& ui, ValueKind value_kind, ParameterEditor shown, ParameterEditor& chosen);

// The value editor of one exposed input in a graph's list of inputs: on a
// change in this frame, queues "graph.exposed.set" with {"id": the input's
// id, "value": the new value as {"t", "v"}}.
void exposed_input_value_editor(vrell::tk::Ui& ui, const ExposedParameter& input, const Value& current,
                                PendingGraphCommands& pending);

}  // namespace olv::gui
