#pragma once
// Writing one graph of a package as a `graph` element, and a graph with a
// function body as a standalone `function` item.
#include <expected>
#include <string>

#include "core/package.hpp"
#include "formats/format_error.hpp"
#include "formats/sbs/uid_registry.hpp"

namespace olv {

std::expected<void, FormatError> write_sbs_graph(std::string& out, const Graph& graph,
                                                 const PackageDocument& doc, KeyedUidRegistry& uids);

// Failures are texts; the package writer reports them as I/O errors.
std::expected<void, std::string> write_sbs_function_item(std::string& out, const Graph& graph,
                                                         const PackageDocument& doc,
                                                         KeyedUidRegistry& uids);

}  // namespace olv
