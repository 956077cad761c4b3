#pragma once
// Lookups that pick child elements by their values, and the steps that turn
// runs of child elements into reader records. Pure functions of the read-only
// tree: a missing or malformed value selects nothing or takes its default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/usage.hpp"
#include "core/value.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

// "format", "tiling", "quality", "pixelsize", "outputsize", "randomseed",
// "pixelratio" (exact).
bool is_sbs_base_parameter_name(std::string_view name) noexcept;

// The first child of the run whose "uid" value exists and equals `uid`.
XmlNode find_child_by_uid(XmlChildRun run, std::string_view uid) noexcept;
// The first child of the run whose "name" value exists and equals `name`.
XmlNode find_child_by_name(XmlChildRun run, std::string_view name) noexcept;
// The first child whose "name" value is "bitmapresourcepath".
XmlNode find_bitmap_path_parameter(XmlChildRun run) noexcept;
// The next child whose "name" value is absent or no base parameter name.
XmlNode next_non_base_parameter(XmlChildRun& run) noexcept;

// The first "identifier" value among the children of the run.
std::optional<std::string_view> first_child_identifier(XmlChildRun run) noexcept;

// The first `max` characters (Unicode scalar values) of a text; a byte that
// starts no valid sequence counts as one character.
std::string_view first_chars(std::string_view s, std::size_t max) noexcept;

struct PositionedChild {
  XmlNode element;
  float x = 0.0f;
  float y = 0.0f;
};
// The canvas position of an element: the first two numbers of the "gpos"
// value of its "GUILayout" child.
std::optional<std::pair<float, float>> gui_layout_position(XmlNode element) noexcept;
// The next child that has such a position.
std::optional<PositionedChild> next_positioned_child(XmlChildRun& run) noexcept;

// A titled canvas comment read from a "GUIObject".
struct CommentObject {
  std::string text;  // at most 256 characters
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

  bool operator==(const CommentObject&) const = default;
};
// The next child that is a "COMMENT" object with a non-blank title and a
// layout of positive size.
std::optional<CommentObject> next_comment_object(XmlChildRun& run);
// How many comment objects one "GUIObjects" element gives at most.
inline constexpr std::size_t kMaxCommentObjects = 4096;

struct NamedConstant {
  std::string_view name;
  Value value;
};
// The next child with a "name" value and a "paramValue" whose first element
// child is a constant.
std::optional<NamedConstant> next_constant_parameter(XmlChildRun& run);

// Output uid -> output type ("comptype") of a node's outputs.
using OutputTypeMap = std::unordered_map<std::string_view, std::uint32_t>;
// One entry per child ("uid", else the empty key; "comptype" as an unsigned
// decimal, else 1); a later child with the same uid wins.
void collect_comp_output_types(XmlChildRun run, OutputTypeMap& types);
// An unsigned 32-bit decimal: one optional "+", then digits only.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) noexcept;
// parse_u32_decimal of the text, or 1.
std::uint32_t parse_comptype(std::optional<std::string_view> text) noexcept;

// One side of a size written "11x12": a base-2 logarithm clamped to 4..13,
// 10 when the text is no decimal integer.
std::int32_t parse_log2_size_component(std::string_view text) noexcept;

struct OutputPortPair {
  std::string uid;
  std::string port;
  bool operator==(const OutputPortPair&) const = default;
};
// One `compOutput` of a read compNode.
struct SbsCompOutputRecord {
  std::string uid;
  bool greyscale = false;  // its "comptype" is exactly "2"
};
// For every output of a node in order: the uid and the port "output".
std::vector<OutputPortPair> output_port_pairs(const std::vector<SbsCompOutputRecord>& outputs);

struct GraphOutputDefault {
  std::string identifier;
  Usage usage;
};
// Identifier "output", usage any.
GraphOutputDefault default_graph_output();

}  // namespace olv
