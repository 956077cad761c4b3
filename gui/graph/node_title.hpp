#pragma once
// How a node looks wherever the GUI shows one: its display title and its
// header colour.
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"

namespace olv::gui {

// The display title of a node, first rule that applies:
//  1. a non-empty label, unchanged;
//  2. a graph instance record: its display name, else its `graph`, else "";
//  3. "output", "input_color", "input_value", "input_grayscale": the
//     identifier (`node_identifier`) in title case;
//  4. "graph_instance": the text parameter "graph" in title case, else the
//     translated "Graph instance" in title case ("Graph Instance");
//  5. a catalogue definition: its translated label, unchanged;
//  6. the definition id in title case.
std::string node_title(const Node& node);
// The same; the package is not needed and kept for existing callers.
std::string node_title(const PackageDocument& package, const Node& node);
// The same title appended to `out` (a row that makes it again in the same
// string needs no new room for it).
void append_node_title(std::string& out, const Node& node);

// Splits at every "_" and " ", drops empty pieces, upper-cases the first
// character of each piece (full Unicode mapping) and joins them with one
// space, appended to `out`: "normal_map_DX" gives "Normal Map DX", "__a
// b_" gives "A B".
void append_title_case(std::string& out, std::string_view text);

// The header colour of a node of definition `def`: output (44, 143, 94),
// the three inputs (109, 82, 181), graph_instance (162, 63, 74); else by
// catalogue category: "Atomic…" slate (92, 98, 110), "…Noises…"
// (168, 60, 52), "…Patterns…" (179, 90, 44), "Material…" (58, 102, 176),
// "Filters…" (59, 127, 76), anything else slate.
vrell::tk::Color32 node_color(std::string_view def);

}  // namespace olv::gui
