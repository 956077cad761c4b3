#pragma once
// Reading function graphs (`dynamicValue` elements) and FX-map pattern graphs
// (`paramsGraph` elements) stored inside SBS elements.
#include <expected>
#include <string>
#include <string_view>

#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/pattern_graph.hpp"
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// The function graph of a `dynamicValue` element, or the reason it cannot be
// read. `source` is the text the tree was parsed from: unknown operations
// keep their `funcDatas` text from it. Instance sources are resolved through
// the `dependencies` of the document the element belongs to.
std::expected<FunctionGraph, std::string> read_function_graph(XmlNode dynamic_value, std::string_view source = {});

// The pattern graph of an FX-map's `paramsGraph` element, or the reason it
// cannot be read.
std::expected<PatternGraph, std::string> read_sbs_params_graph(XmlNode params_graph, std::string_view source = {});

// The most nodes a function graph may have, read or written.
inline constexpr std::size_t kMaxFunctionNodes = 4096;
// Output names of a pattern graph's node slots, by slot kind.
inline constexpr std::string_view kSlotNames[4][4] = {
    {"output0", "output1", "output2", "output3"}, {"output0", "output1"}, {"output0", "output1"}, {"output"}};

}  // namespace olv
