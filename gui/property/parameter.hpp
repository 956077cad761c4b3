#pragma once
// The editing row of one parameter of an atomic node, as its definition
// describes it. Every edit runs "graph.node.param" at once with {"id": the
// node, "param": the parameter id, "value": ...}; the reply is not read
// (the dispatcher reports failures) and the next frame shows the value read
// back from the document.
//
// By the current value's kind (L is the definition's label through `tr`):
// - float with the angle flag: a numeric row over value × 360, 1 decimal,
//   -360..360; sends shown / 360;
// - float: a numeric row over min..max widened to hold the value, 1
//   decimal when the range spans more than 20, else 3;
// - float2: L, then rows "X" and "Y" (3 decimals, each widened by its
//   component), each sending [x, y];
// - int: a row (0 decimals, widened) whose value is rounded (halves away
//   from zero) and sent as a JSON integer only when it differs;
// - int2: L, rows "X" and "Y" over min..max (not widened) sending
//   [round(x), y] and [x, round(y)] with x as stored before this frame;
// - float3, float4, int3, int4: L, then `vector_value_editor` on a copy in a
//   wrapping row; sends {"t", "v"};
// - bool: a check box L; sends true/false;
// - color: L and a 90-point swatch keyed "{node}-{param}"; sends
//   [r, g, b, a] with the current alpha;
// - enum: a combo row L showing the label at the index ("?" past them),
//   both through `tr`, listing every label; a click sends the index;
// - text naming a resource: a combo row L showing the text, "(checker)"
//   when empty, listing the package's resources, a click sending the name;
//   then the button "{U+E2CA}  Import bitmap..." (action
//   "file.importBitmap");
// - text: L and a one-line field; every change sends the whole text;
// - curve: L and the curve editor "curve-{node}-{param}"; an edit sends
//   [[x, y], ...] when no point carries a handle, else the whole
//   {"t": "curve", "v"} (handles read from files are kept);
// - gradient: L and the gradient editor "grad-{node}-{param}"; sends
//   {"t": "gradient", "v"};
// - function: L and the function parameter editor;
// - pattern graph: "{label}: {n} nodes" (label untranslated), no editor.
#include <string_view>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/value.hpp"
#include "gui/shell/app_shell.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr std::string_view kImportBitmapGlyph = "\xEE\x8B\x8A";  // U+E2CA
inline constexpr float kColourSwatchWidth = 90.f;

void node_parameter_row(AppShell& app, vrell::tk::Ui& ui, NodeId node, const ParameterDefinition& definition,
                        const Value& current);

// Runs "graph.node.param" with {"id", "param", "value"}.
void set_node_param(AppShell& app, NodeId node, std::string_view parameter, Json value);

// The "value" a curve edit sends: pairs when no point has a handle, else
// the curve's {"t", "v"} form.
Json curve_edit_json(const std::vector<CurvePoint>& points);

}  // namespace olv::gui
