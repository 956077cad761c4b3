#pragma once
// Writing one graph of a package as a `graph` element, and a graph with a
// function body as a standalone `function` item; the pieces of it that node
// and item writers share.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "formats/format_error.hpp"
#include "formats/sbs/uid_registry.hpp"

namespace olv {

// The graph options that keep an input's preview image and its linear flag
// (the input's identifier follows the prefix).
inline constexpr std::string_view kSbsPreviewImageOption = "olvenic.previewImage.";
inline constexpr std::string_view kSbsPreviewLinearOption = "olvenic.previewLinear.";

// Appends the `graph` element; the first node, base parameter or other part
// that cannot be written ends the write with its message.
std::expected<void, FormatError> write_sbs_graph(std::string& out, const Graph& graph,
                                                 const PackageDocument& doc, KeyedUidRegistry& uids);

// Failures are texts; the package writer reports them as I/O errors.
std::expected<void, std::string> write_sbs_function_item(std::string& out, const Graph& graph,
                                                         const PackageDocument& doc,
                                                         KeyedUidRegistry& uids);

// The `attributes` element: the non-empty texts, then the physical size when
// one of its numbers is not 0 (never for a function item).
void write_sbs_attributes(std::string& out, const Graph& graph);

// The `usages` element of the node parameter "usage" (missing: `default_index`).
void write_sbs_usages(std::string& out, const ValueMap& params, std::int64_t default_index);

// The `parameter` elements of the six base parameters, in key order, leaving
// out those relative to the input that hold their default.
std::expected<std::string, std::string> write_sbs_base_parameter(const BaseParameters& base,
                                                                 const PackageDocument& doc,
                                                                 KeyedUidRegistry& uids);

// Graph options that keep what the SBS elements have no place for: each
// preset as JSON under "olvenic.preset.{index}", and a node's label and
// disabled flag ("1") under "olvenic.nodeLabel.{uid}" and
// "olvenic.nodeDisabled.{uid}", the node named by its `compNode` uid.
// Readers that do not know them pass them by; ours reads them back.
inline constexpr std::string_view kSbsPresetOption = "olvenic.preset.";
inline constexpr std::string_view kSbsNodeLabelOption = "olvenic.nodeLabel.";
inline constexpr std::string_view kSbsNodeDisabledOption = "olvenic.nodeDisabled.";
// Appends those options (`option` elements) for the graph whose nodes got
// the uids of `node_uids`. A placeholder's label that is its SBS name is
// not written, nor an empty one.
void append_sbs_kept_options(std::string& out, const Graph& graph,
                             const std::unordered_map<NodeId, std::uint64_t>& node_uids);

// The text parameter `key` when it is a non-empty text, else `fallback`.
std::string text_param_or(const ValueMap& params, std::string_view key, std::string_view fallback);

// The output nodes of the graph in node order: (identifier, channel code 1).
std::vector<std::pair<std::string, std::uint32_t>> graph_output_identifiers(const Graph& graph);

}  // namespace olv
