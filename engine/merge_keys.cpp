/*
 * Builds the text keys by which successive edits of a drag are recognised as one. A value key
 * names what is edited inside a canvas, and an edit key wraps it with the graph and the owner or
 * target, so equal node ids in different places give different keys.
 */
#include "engine/merge_keys.hpp"

#include <string>
#include <variant>

namespace olv {

bool merge_requested(const Json& args) noexcept {
  const Json* merge = args.get("merge");
  return merge != nullptr && merge->as_bool() == true;
}

std::string pattern_value_merge_key(std::uint32_t node, std::string_view parameter) {
  return "value:" + std::to_string(node) + ":" + std::string(parameter);
}

// With graph 0, owner 7 and the value key "value:4:gain" the result is "pattern:0:7:value:4:gain".
std::string pattern_edit_merge_key(std::size_t graph, NodeId owner, std::string_view value_key) {
  return "pattern:" + std::to_string(graph) + ":" + std::to_string(owner) + ":" + std::string(value_key);
}

// Leaves the parameter out, unlike the pattern key, so value edits of one function node share a
// key whatever they change in it.
std::string function_value_merge_key(std::uint32_t node) { return "value:" + std::to_string(node); }

std::string function_edit_merge_key(std::size_t graph, const FunctionGraphTarget& target,
                                    std::string_view value_key) {
  return "function:" + std::to_string(graph) + ":" + target_key_text(target) + ":" + std::string(value_key);
}

namespace {

// Writes the name as a JSON string, so quotes inside it are escaped and cannot be mistaken for the
// end of the field.
std::string debug_quoted(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

std::string_view base_variant_name(BaseParameter::Key key) {
  switch (key) {
    case BaseParameter::OutputSize: return "OutputSize";
    case BaseParameter::Format: return "Format";
    case BaseParameter::PixelSize: return "PixelSize";
    case BaseParameter::PixelRatio: return "PixelRatio";
    case BaseParameter::Tiling: return "Tiling";
    case BaseParameter::RandomSeed: return "RandomSeed";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new key is not handled.
  return "";
}

// One overload per kind of target; std::visit does not compile if a kind lacks one. Parameter and
// Dynamic have the same fields, so the leading word alone tells them apart.
struct TargetText {
  std::string operator()(const FunctionGraphTarget::Graph&) const { return "Graph"; }
  std::string operator()(const FunctionGraphTarget::Parameter& t) const {
    return "Parameter { node: " + std::to_string(t.node) + ", parameter: " + debug_quoted(t.parameter) + " }";
  }
  std::string operator()(const FunctionGraphTarget::Dynamic& t) const {
    return "Dynamic { node: " + std::to_string(t.node) + ", parameter: " + debug_quoted(t.parameter) + " }";
  }
  std::string operator()(const FunctionGraphTarget::Base& t) const {
    return "Base { node: " + std::to_string(t.node) + ", parameter: " + std::string(base_variant_name(t.parameter)) + " }";
  }
  std::string operator()(const FunctionGraphTarget::Pattern& t) const {
    return "Pattern { owner: " + std::to_string(t.owner) + ", node: " + std::to_string(t.node) + ", parameter: " + debug_quoted(t.parameter) + " }";
  }
};

}  // namespace

std::string target_key_text(const FunctionGraphTarget& target) { return std::visit(TargetText{}, target.kind); }

std::string target_key_text(const CanvasTarget& target) {
  struct CanvasText {
    std::string operator()(const GraphCanvas&) const { return "Graph"; }
    // Nests the text of the function target, as in `Function { target: Parameter { node: 4,
    // parameter: "gain" } }`.
    std::string operator()(const FunctionCanvas& c) const { return "Function { target: " + target_key_text(c.target) + " }"; }
    std::string operator()(const PatternCanvas& c) const { return "Pattern { owner: " + std::to_string(c.owner) + " }"; }
  };
  return std::visit(CanvasText{}, target);
}

// The kind keeps equal ids apart: pin 3 and frame 3 on the graph canvas give "pin:Graph:3" and
// "frame:Graph:3".
std::string annotation_merge_key(std::string_view kind, const CanvasTarget& canvas, std::uint64_t id) {
  return std::string(kind) + ":" + target_key_text(canvas) + ":" + std::to_string(id);
}

}  // namespace olv
