#pragma once
// Merge keys of dragged edits: value edits in function graphs and FX-map
// patterns, and edits of the frames, comments and pins of a canvas.
//
// A drag sends one edit per frame with "merge": true; edits whose keys are
// equal fold into one undo step (engine/edit_transaction.hpp). Keys are only
// compared for equality, never shown or stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"

namespace olv {

// True only when the arguments' "merge" is JSON true.
bool merge_requested(const Json& args) noexcept;

// The value key of a value edit of a pattern node's parameter: "value:{node}:{parameter}".
std::string pattern_value_merge_key(std::uint32_t node, std::string_view parameter);
// "pattern:{graph index}:{FX-map node}:{value key}".
std::string pattern_edit_merge_key(std::size_t graph, NodeId owner, std::string_view value_key);

// The value key of a value edit of a function node: "value:{node}".
std::string function_value_merge_key(std::uint32_t node);
// "function:{graph index}:{target text}:{value key}".
std::string function_edit_merge_key(std::size_t graph, const FunctionGraphTarget& target,
                                    std::string_view value_key);
// A text naming the target: its kind, then its fields in braces
// (`Parameter { node: 4, parameter: "gain" }`, `Base { node: 3, parameter:
// OutputSize }`); equal only for equal targets.
std::string target_key_text(const FunctionGraphTarget& target);
// The same for a canvas: `Graph`, `Function { target: Graph }`, `Pattern {
// owner: 5 }`.
std::string target_key_text(const CanvasTarget& target);

// The key of an edit of one annotation: "{kind}:{canvas text}:{id}", kind
// "pin", "frame" or "comment".
std::string annotation_merge_key(std::string_view kind, const CanvasTarget& canvas, std::uint64_t id);

// The key of an edit that asks to merge: none without "merge": true or
// without a value key (edits other than value edits), else `make(value key)`.
template <class Make>
std::optional<std::string> edit_merge_key(const Json& args, const std::optional<std::string>& value_key,
                                          Make&& make) {
  if (!merge_requested(args) || !value_key) return std::nullopt;
  return make(*value_key);
}

}  // namespace olv
