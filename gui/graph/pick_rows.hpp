#pragma once
// The rows of the lists from which a user picks one node kind or one name:
// the quick-pick "Add node" lists of the three canvases (filtered by one
// typed letter), the result rows of the node search popups, and the
// suggestion rows of the variable-name chooser.
//
// The rows keep nothing: the host owns the typed letter, the gate, the
// Enter flag and the chosen slot, and does the keyboard handling, opening,
// closing and the command that follows.
//
// Quick-pick rule: each item is a button labelled tr(label); it is enabled
// while the gate is open and either no letter is typed or the first
// character of the translated label equals the letter (ASCII letters
// folded to small on both sides; an empty label never matches a letter). A
// click puts the item's id into the chosen slot, replacing what is there;
// otherwise, when Enter was noted and the slot is still empty, the first
// enabled item in list order goes there.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

struct FunctionSearchCandidate;

// The host's side of a quick-pick list, read and written by the rows.
struct QuickPickHost {
  // False while actions are blocked: every row is disabled then.
  bool gate = true;
  // The typed letter, lower-cased; none: no filter.
  std::optional<char> letter;
  // Enter was pressed in this frame.
  bool enter_noted = false;
  // This frame's pick (empty at the start of the frame).
  std::optional<std::string> chosen;
};

// Whether a quick-pick row labelled `translated` is enabled.
bool quick_pick_enabled(const QuickPickHost& host, std::string_view translated);

// The graph canvas's "Add node" list: the catalogue in its order without
// "dot", with a separator where the category changes (the "output"
// definition counts as category "Output"); picks the definition id.
void add_node_list_rows(QuickPickHost& host, vrell::tk::Ui& ui,
                        std::span<const NodeDefinition> catalogue = node_catalogue());
// The FX-map canvas's add list: "Quadrant", "Switch", "Iterate" (picks
// "paramset", "markov2", "addnode"); no Dot item, no separator.
void add_fxmap_node_list_rows(QuickPickHost& host, vrell::tk::Ui& ui);
// The function canvas's add list over the host's (id, label) pairs, in
// order, without "passthrough"; no separator.
void add_function_node_list_rows(QuickPickHost& host, vrell::tk::Ui& ui,
                                 std::span<const std::pair<std::string, std::string>> items);

// The scroll requests that bring the highlighted result row into view: the
// highlight moved down or up by a key this frame, or the host asked.
struct ScrollRequests {
  bool down = false;
  bool up = false;
  bool host = false;
  bool any() const { return down || up || host; }
};

// The text after the last "/" of a category (the whole text without one).
std::string_view category_tail(std::string_view category);

// The node search popup's rows: one selectable row per candidate, as wide
// as the list, "{label}   {category tail}" with the tail in 10 points in
// `hint`; the highlighted row is selected and, while a scroll request is
// raised, scrolled into view of the results area `area` (rows start at
// `top`). A click puts the definition id into `chosen`. Without candidates:
// the label "No matching node" in `hint`. Returns the clicked index.
std::optional<std::size_t> node_search_result_rows(vrell::tk::Ui& rows, std::span<const NodeDefinition* const> candidates,
                                                   std::size_t highlighted, vrell::tk::Color32 hint,
                                                   const ScrollRequests& scroll, vrell::tk::Id area, float top,
                                                   std::optional<std::string>& chosen);
// The same for the function editor's search: the candidate's title, and
// its whole secondary text as the tail; a click copies the candidate.
std::optional<std::size_t> function_search_result_rows(
    vrell::tk::Ui& rows, std::span<const FunctionSearchCandidate* const> candidates, std::size_t highlighted,
    vrell::tk::Color32 hint, const ScrollRequests& scroll, vrell::tk::Id area, float top,
    std::optional<FunctionSearchCandidate>& chosen);

// The variable chooser's rows: "No suggested variables" without
// suggestions; else one selectable row per suggestion, selected when it
// equals `text` byte for byte. A click sets `changed` when the text
// differed, makes the text the suggestion and closes the open menus.
void variable_suggestion_rows(vrell::tk::Ui& ui, std::span<const std::string> suggestions, std::string& text,
                              bool& changed);

}  // namespace olv::gui
