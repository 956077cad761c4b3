#pragma once
// The node palette: a row of one-click buttons beneath the graph toolbar.
// In the node graph they add atomic nodes and graph inputs and outputs; in
// the function editor they add function nodes, placed to the right of the
// one selected node and wired to it. The FX-map editor has no palette.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;
struct AppShell;
struct FunctionEditorState;

// One button: its group (a separator stands between groups), the text on
// it (an icon glyph or a short text) and the node it adds.
struct PaletteEntry {
  std::uint8_t group = 0;
  std::string_view text;
  std::string_view node;
};

inline constexpr std::array<PaletteEntry, 29> NODE_PALETTE{{
    {1, "\uE2CA", "bitmap"},           {1, "\uE466", "blend"},
    {1, "\uE210", "blur"},             {1, "\uE422", "channels_shuffle"},
    {1, "\uE154", "curve"},            {1, "\uE5D2", "directional_blur"},
    {1, "\uE534", "directional_warp"}, {1, "\uE6B8", "distance"},
    {1, "\uE7AE", "emboss"},           {1, "\uE464", "fx_map"},
    {1, "\uE098", "gradient_dynamic"}, {1, "\uEB42", "gradient_map"},
    {1, "\uE18C", "grayscale_conversion"}, {1, "\uE5B8", "hsl"},
    {1, "\uE434", "levels"},           {1, "\uE1DA", "normal"},
    {1, "\uE1BC", "pixel_processor"},  {1, "\uEB00", "svg"},
    {1, "\uE1EC", "sharpen"},          {1, "\uE48A", "text"},
    {1, "\uE094", "transformation"},   {1, "\uE6C8", "uniform"},
    {1, "\uEBE4", "value_processor"},  {1, "\uE6DE", "warp"},
    {2, "\uE392", "input_color"},      {2, "\uE428", "input_grayscale"},
    {2, "\uE2A2", "input_value"},      {2, "\uE42A", "output"},
    {2, "\uECE0", "dot"},
}};

inline constexpr std::array<PaletteEntry, 29> FUNCTION_PALETTE{{
    {1, "F1", "const_float1"}, {1, "F2", "const_float2"}, {1, "F3", "const_float3"},
    {1, "F4", "const_float4"}, {1, "I1", "const_int1"},   {1, "B", "const_bool"},
    {2, "$1", "get_float1"},   {2, "$2", "get_float2"},   {2, "$3", "get_float3"},
    {2, "$4", "get_float4"},   {3, "V2", "vector2"},      {3, "V3", "vector3"},
    {3, "V4", "vector4"},      {3, "\uE422", "swizzle1"}, {4, "+", "add"},
    {4, "\u2212", "sub"},      {4, "\u00D7", "mul"},      {4, "\u00F7", "div"},
    {4, "k\u00D7", "mulscalar"}, {4, "\u00B7", "dot"},    {5, "\uE434", "lerp"},
    {5, "\uE05C", "min"},      {5, "\uE066", "max"},      {5, "|x|", "abs"},
    {6, "\uE278", "ifelse"},   {6, "\uE2F6", "sequence"}, {7, "\uEAC4", "samplecol"},
    {7, "\uE568", "samplelum"}, {7, "\uECE0", "passthrough"},
}};

// The tooltip of a node-graph button: the definition's catalogue label
// translated, or the id when the catalogue has no such definition (a view
// of the catalogue's text, or of `def`).
std::string_view node_palette_tooltip(std::string_view def);

// The tooltip of a function button: "New {node} node" with the operation's
// catalogue label translated.
std::string function_palette_tooltip(std::string_view operation);

// Adds function node `operation` in the function editor: to the right of
// the one selected node (x + 180, same y) and wired from it into input 0
// when the new node has an input, else at the view centre moved by
// (-50, -40) under `camera` on `canvas_rect`. The editor's selection ends
// as the new node alone when the add succeeded.
void palette_add_function_node(AppShell& app, FunctionEditorState& state, std::string_view operation,
                               const GraphCamera& camera, vrell::tk::Rect canvas_rect);

// The row: the node graph's buttons, or the function editor's when
// `function_editor`; `function_camera` is the function editor's camera.
void node_palette(OlvenicApp& app, vrell::tk::Ui& ui, bool function_editor, const GraphCamera& function_camera);

}  // namespace olv::gui
