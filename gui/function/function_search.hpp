#pragma once
// The body of the function editor's node search popup: the 85 built-in
// function node kinds and the functions the libraries publish, filtered and
// ordered by what is typed, keyboard navigation, and the entry the user
// picked. The editor opens and places the popup and adds the chosen node.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_graph.hpp"
#include "engine/library_entries.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr float kFunctionSearchWidth = 280.f;
inline constexpr float kFunctionSearchListHeight = 320.f;

// Where a library function lives: its package alias and graph path.
struct FunctionLibraryRef {
  std::string package;
  std::string graph;
  bool operator==(const FunctionLibraryRef&) const = default;
};

// One row of the list.
struct FunctionSearchCandidate {
  std::string id;
  std::string label;     // translated for built-in kinds
  std::string category;  // translated for built-in kinds
  std::optional<FunctionLibraryRef> library;  // absent for built-in kinds
  bool operator==(const FunctionSearchCandidate&) const = default;
};

// The candidates with what the search reads of them, built once when the
// popup opens.
struct FunctionSearchList {
  std::vector<FunctionSearchCandidate> candidates;
  // "{label} {id} {category}", fully lower-cased, and the length of the
  // lowered label at its start.
  std::vector<std::string> text;
  std::vector<std::size_t> label_length;
  // For each candidate, the first candidate with the same identity (a
  // built-in kind's id; a library function's package alias and graph path).
  std::vector<std::size_t> first_of;
};

// The candidates: the 85 built-in kinds in list order, label and category
// through `tr`, then the function entries of `library` (entries of the
// function kind) in their order, each labelled with the last
// "/"-separated part of its entry text.
FunctionSearchList function_search_list(std::span<const LibraryEntry> library);

struct FunctionSearchState {
  // True only in the frame in which the popup opened; the body clears it.
  bool opened = false;
  std::string query;
  std::size_t selected = 0;
  bool focus_request = false;
  bool close_request = false;
  // Replaced by Enter or a click: a copy of the match, or emptied by Enter
  // past the end of the list.
  std::optional<FunctionSearchCandidate> chosen;

  // Kept between frames so that only a change of the query filters again.
  std::vector<std::size_t> matches;
  std::vector<const FunctionSearchCandidate*> match_candidates;  // the same, as entries
  std::string matches_query;
  const FunctionSearchList* matches_list = nullptr;
  bool matches_valid = false;
  bool scroll_to_selected = false;
};

// The matches for a query, as indices into `candidates` (written into
// `out`). Terms are the query split at white space, fully lower-cased; a
// candidate is kept when every term occurs in "{label} {id} {category}"
// lower-cased. With at least one term the labels that start with the
// first term come first (search order, Unicode variant).
// A candidate whose identity was already kept is skipped, so each entry
// is listed once, at its first kept position.
void function_search_matches(const FunctionSearchList& list, std::string_view query, std::vector<std::size_t>& out);

// The popup's first row: glyph U+E30C, then a one-line field on the query
// (hint "Search functions...", accessible as a search input named "Search
// functions") that takes the focus while the focus request is raised and
// the popup is past its opening frame.
void function_search_field(vrell::tk::Ui& ui, FunctionSearchState& state, bool hold);

// The popup body, 280 points wide. `target` is the function graph the
// editor edits, null when it has none: then nothing is listed, whatever
// the query. Keys as in the node search popup; rows in a list at most 320
// points high.
void function_search_popup(vrell::tk::Ui& ui, FunctionSearchState& state, const FunctionGraph* target,
                           const FunctionSearchList& list);

}  // namespace olv::gui
