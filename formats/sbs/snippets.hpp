#pragma once
// Library snippets: the titled frames drawn on the canvases of a library
// package, each with a light description of the nodes inside it, read
// straight from the SBS text without building a package document.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

struct SbsSnippetFilter {
  std::string filter;                  // at most 128 characters
  std::optional<std::string> node_id;  // the atomic node the filter maps to
  bool operator==(const SbsSnippetFilter&) const = default;
};
struct SbsSnippetBridge {
  std::string kind;  // "input_color", "input_grayscale", "input_value" or "output"
  bool operator==(const SbsSnippetBridge&) const = default;
};
struct SbsSnippetGraphRef {
  std::string graph_path;  // at most 1024 characters
  std::string package;     // a library alias
  std::vector<std::string> outputs;  // at most 64
  bool operator==(const SbsSnippetGraphRef&) const = default;
};
struct SbsSnippetFunctionOp {
  std::string operation;  // at most 128 characters
  bool operator==(const SbsSnippetFunctionOp&) const = default;
};
struct SbsSnippetFunctionRef {
  std::string function_path;  // at most 1024 characters
  std::string package;
  bool operator==(const SbsSnippetFunctionRef&) const = default;
};
struct SbsSnippetBitmap {
  std::string resource_path;  // at most 1024 characters
  bool operator==(const SbsSnippetBitmap&) const = default;
};
using SbsSnippetNode = std::variant<SbsSnippetFilter, SbsSnippetBridge, SbsSnippetGraphRef,
                                    SbsSnippetFunctionOp, SbsSnippetFunctionRef, SbsSnippetBitmap>;

struct SbsSnippet {
  std::string title;  // at most 256 characters
  std::vector<SbsSnippetNode> nodes;
  bool is_function = false;  // on a function-graph canvas
  bool operator==(const SbsSnippet&) const = default;
};

inline constexpr std::size_t kMaxSnippetFramesPerCanvas = 4096;
inline constexpr std::size_t kMaxSnippetNodes = 65536;
inline constexpr std::size_t kMaxSnippets = 4096;

// The atomic node id an SBS filter name maps to, or none. Without one the
// reader uses the filter table of the SBS reader.
using SbsFilterNodeLookup = std::optional<std::string> (*)(std::string_view filter);

// The snippets of the package whose library alias is `alias`. Fails only when
// the text is no SBS package or a dependency cannot be resolved in the
// library.
std::expected<std::vector<SbsSnippet>, FormatError> read_sbs_snippets(
    std::span<const std::uint8_t> bytes, std::string_view alias, SbsFilterNodeLookup filter_node = nullptr);

// Dependency uid -> library alias.
using SbsDependencyAliases = std::unordered_map<std::string, std::string>;

// Whether a package text can have snippets at all: a titled frame needs a
// "title" element, so a text without that word has none (read_sbs_snippets
// gives none for it, or fails for the reasons below).
bool sbs_text_may_have_snippets(std::string_view text) noexcept;
// The library alias of every dependency of the package `root` that names a
// uid and a file ("?himself" is `alias`); fails when a file cannot be
// resolved in the library, as read_sbs_snippets does.
std::expected<SbsDependencyAliases, FormatError> read_sbs_dependency_aliases(XmlNode root,
                                                                             std::string_view alias);

// The (path, package alias) a "pkg:///path?dependency=uid" reference names.
std::optional<std::pair<std::string, std::string>> parse_pkg_reference(std::string_view reference,
                                                                       const SbsDependencyAliases& aliases);
// The text of a compFilter's "bitmapresourcepath" parameter.
std::optional<std::string_view> read_bitmap_resource_path(XmlNode comp_filter);

}  // namespace olv
