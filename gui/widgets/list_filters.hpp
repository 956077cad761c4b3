#pragma once
// The walks with which panels build their lists: the visible entries of the
// library, the graph inputs a parameter can be bound to, the outputs the
// graph editor offers, and the title of a window of stacked tabs. Each
// yields its items in the order of the walked collection.
#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "engine/library_entries.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace olv {
struct PackageDocument;
}

namespace olv::gui {

// What the library panel filters by: the search text as the panel passes
// it (trimmed and lower-cased), the chosen category ("@favorites", empty
// for all), the favourites, and the canvas of the graph entries go to.
struct LibraryFilter {
  bool show_missing = true;
  bool show_other = true;
  std::string search;
  std::string category;
  std::span<const std::string> favorites;
  LibraryCanvas canvas = LibraryCanvas::Any;
};
// Whether the library shows the entry (an entry with a note is missing).
bool library_entry_visible(const LibraryEntry& entry, const LibraryFilter& filter);
// The visible entries, in order.
inline auto library_entries_visible(std::span<const LibraryEntry> entries, const LibraryFilter& filter) {
  return std::views::filter(entries, [&filter](const LibraryEntry& e) { return library_entry_visible(e, filter); });
}

// The type code of a value kind (none for curves, gradients, functions and
// pattern graphs); two kinds bind when their codes are equal or both none.
std::optional<std::uint32_t> value_type_code(ValueKind kind);
bool kinds_bindable(ValueKind a, ValueKind b);
// The (id, label) of each exposed input whose default binds to `wanted`.
std::vector<std::pair<std::string, std::string>> bindable_inputs(std::span<const ExposedParameter> inputs,
                                                                 ValueKind wanted);

struct OutputChoice {
  NodeId node = 0;
  std::uint32_t output = 0;
  std::string label;
  bool operator==(const OutputChoice&) const = default;
};
using OutputTitleFn = std::function<std::string(const Graph&, const Node&)>;
// The graph's output nodes (or only `node`): an output node gives one
// choice with its title, any other node one per output port labelled
// "{title} / {port}".
std::vector<OutputChoice> output_choices(const PackageDocument& package, const Graph& graph,
                                         std::optional<NodeId> node, const OutputTitleFn& title);

// The first non-blank title of the stacks' active panels (a stale active
// index uses the first panel); none when no stack gives one.
std::optional<std::string> stacked_window_title(std::span<const vrell::TabsNode> stacks,
                                                const std::function<std::string(vrell::Panel)>& title);

}  // namespace olv::gui
