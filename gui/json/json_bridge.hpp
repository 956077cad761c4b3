#pragma once
// The GUI's JSON bridge: typed document values to and from the JSON of
// engine commands and control replies, the "As JSON" text of a function
// graph, the expose exchange's records, small command arguments and the
// function-graph target.
//
// The record forms are the document model's (core/graph_json.hpp,
// core/value_json.hpp, core/document_json.hpp); these are the GUI's entry
// points onto them. Value trees come out with keys sorted and 32-bit floats
// widened exactly (0.1f gives 0.10000000149011612), non-finite ones as null.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/json_record.hpp"
#include "core/value.hpp"
#include "engine/canvas_target.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace olv::gui {

// ---------------------------------------------------------------------------
// Values to JSON

// {"t": kind name, "v": payload}; never fails.
Json value_to_json_value(const Value& v);
Json json_float2(float x, float y);
Json json_float4(float a, float b, float c, float d);
// An equal tree written afresh (non-finite doubles become null); no recursion.
Json json_value_to_value(const Json& v);
Json json_array_reserialize(std::span<const Json> values);
std::vector<Json> json_values_clone(std::span<const Json> values);

// ---------------------------------------------------------------------------
// Values from JSON, from three sources. Errors are the JSON layer's
// messages; those read from text end with " at line {l} column {c}".

// A value tree (keys met in sorted order). Trees nested more than 128 levels
// deep are refused ("recursion limit exceeded"): reading descends with them.
std::expected<Value, std::string> value_from_json_value(const Json& v);
std::expected<Value, std::string> value_content_from_json_value(ValueKind kind, const Json& payload);
// A buffered value: content kept in its source's order (parsed text), as
// held back when a payload comes before its tag; here the tag may also be
// the kind's index.
std::expected<Value, std::string> value_from_content(const JsonContent& content, std::uint32_t node = 0);
std::expected<Value, std::string> value_content_from_content(ValueKind kind, const JsonContent& content,
                                                                std::uint32_t node = 0);
// JSON text; at most 127 arrays and objects open at once.
std::expected<Value, std::string> value_from_json_text(std::string_view text);

// ---------------------------------------------------------------------------
// The "As JSON" text of a function graph

// Two spaces per level, one member or element per line, keys in field
// order, floats in fixed notation for powers of ten -6..12 and in exponent
// notation with a sign otherwise ("2.5e+13", "1e-7"), no final line feed.
std::string function_graph_to_pretty_json_text(const FunctionGraph& g);
// The whole text must be one graph (object or positional form), followed
// by white space only.
std::expected<FunctionGraph, std::string> function_graph_from_json_text(std::string_view text);

// ---------------------------------------------------------------------------
// The expose exchange and small command arguments

Json exposed_parameter_to_json_value(const ExposedParameter& p);
std::expected<ExposedParameter, std::string> exposed_parameter_from_json_value(const Json& v);
// null, a name ("slider" .. "text"), or {"name": null}.
std::expected<std::optional<ParameterEditor>, std::string> json_value_to_editor_kind(const Json& v);
// "graph.exposed.prepare": {"label", "default" (null without a value), "bind": {"node", "param"}}.
Json exposed_prepare_arguments(std::string_view label, const std::optional<Value>& current, NodeId node,
                                  std::string_view parameter);
// The proposal's step kept when finite and positive, else 1 for integer
// kinds and 0.01 for the others.
void settle_exposed_step(ExposedParameter& p);
// "graph.exposed.add": the record's members and "bind".
Json exposed_add_arguments(const ExposedParameter& p, NodeId node, std::string_view parameter);

// {"undoLimit": limit}.
Json history_prefs_to_json_value(std::uint32_t undo_limit);
// The limit the preference sync keeps: 1 .. 10000.
std::uint32_t clamp_undo_limit(std::uint32_t undo_limit) noexcept;
Json u32_slice_to_json_array(std::span<const std::uint32_t> ids);
Json id_text_pairs_to_json_array(std::span<const std::pair<std::uint64_t, std::string>> pairs);
Json json_string_from_str(std::string_view s);
Json zone_to_json_value(vrell::Zone z);

// ---------------------------------------------------------------------------
// Docking geometry

// A panel with a rectangle (min x, min y, max x, max y).
using PanelRect = std::pair<vrell::Panel, std::array<float, 4>>;
// The first entry at or after `cursor` whose rectangle is finite with a
// width and height in (0, 1e6]; the cursor is left past it (or at the end).
std::optional<PanelRect> find_entry_with_valid_rect(std::span<const PanelRect> entries, std::size_t& cursor);

// ---------------------------------------------------------------------------
// Function-graph targets ({"kind": ..., fields}), the engine's form

Json function_graph_target_to_json_value(const FunctionGraphTarget& t);
// Also [kind, fields...]; a base parameter may be given by its position 0..5.
std::expected<FunctionGraphTarget, std::string> function_graph_target_from_json_value(const Json& v);
// The function to open an editor on after `command` replied: the reply's
// "target" of "graph.node.function.edit" when it is a dynamic or base target.
std::optional<FunctionGraphTarget> function_editor_target_from_reply(std::string_view command, const Json& reply);

}  // namespace olv::gui
