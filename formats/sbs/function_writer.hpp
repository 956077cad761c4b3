#pragma once
// Writing function graphs (as `dynamicValue` elements) and FX-map pattern
// graphs (as `paramsGraphs`) inside the elements that hold them.
#include <expected>
#include <string>

#include "core/function_graph.hpp"
#include "core/package.hpp"
#include "core/pattern_graph.hpp"
#include "formats/sbs/uid_registry.hpp"

namespace olv {

// Appends the `dynamicValue` element of the function graph.
std::expected<void, std::string> write_function_graph(std::string& out, const FunctionGraph& function,
                                                      const PackageDocument& doc, KeyedUidRegistry& uids);

// Appends the `paramsGraphs` element of an FX-map's pattern graph.
std::expected<void, std::string> write_sbs_params_graph(std::string& out, const PatternGraph& pattern,
                                                        const PackageDocument& doc, KeyedUidRegistry& uids);

}  // namespace olv
