/*
 * Turns one parameter value into an editing row and its edits into document commands.
 * `node_parameter_row` switches on the kind of the current value, draws the matching widget or
 * editor, and passes a change to `set_node_param` as JSON. No edited value is kept here between
 * frames, so the row relies on being called again with the value the document then holds. Function
 * parameters leave their edits to `function_parameter_row`, and pattern graphs show just a node
 * count.
 */
#include "gui/property/parameter.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/function_parameter_row.hpp"
#include "gui/property/option_lists.hpp"
#include "gui/property/parameter_value.hpp"
#include "gui/property/value_editors.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/color_swatch.hpp"
#include "gui/property/curve.hpp"
#include "gui/property/gradient.hpp"
#include "gui/widgets/combo_row.hpp"
#include "gui/widgets/numeric_field.hpp"
#include "gui/widgets/widgets.hpp"


namespace olv::gui {

namespace tk = vrell::tk;

namespace parameter_row_detail {

// min..max widened to hold v (a NaN v leaves them).
std::pair<float, float> widened(const ParameterDefinition& d, float v) {
  if (std::isnan(v)) return {d.min, d.max};
  return {std::min(d.min, v), std::max(d.max, v)};
}

void text_label(tk::Ui& ui, std::string_view text) {
  tk::label(ui, text, tk::TextStyle::body(), theme_colors(ui.ctx()).colors[slot::text]);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The result passes through
// `saturating_int32` because a plain cast of a double outside the int32 range is undefined.
std::int32_t rounded_int(float v) { return saturating_int32(std::round(static_cast<double>(v))); }

Json int_pair(std::int32_t x, std::int32_t y) {
  JsonArray a;
  a.push_back(Json(static_cast<long long>(x)));
  a.push_back(Json(static_cast<long long>(y)));
  return Json(std::move(a));
}

Json float_pair(float x, float y) {
  JsonArray a;
  a.push_back(float_json(x));
  a.push_back(float_json(y));
  return Json(std::move(a));
}

// Joins prefix, node and parameter into one editor key: "curve-", 12 and "profile" give
// "curve-12-profile". The node number keeps the same parameter of two nodes apart.
std::string keyed(std::string_view prefix, NodeId node, std::string_view parameter) {
  std::string s(prefix);
  s.append(std::to_string(node)).append("-").append(parameter);
  return s;
}

// The field edits a copy because `text` is borrowed from the current value; the document changes
// through the command alone.
void text_row(AppShell& app, tk::Ui& ui, NodeId node, const ParameterDefinition& d, std::string_view label,
              const std::string& text) {
  ui.horizontal([&](tk::Ui& row) {
    text_label(row, label);
    std::string copy = text;
    tk::TextEdit field = tk::TextEdit::singleline(copy);
    field.label = d.label;
    field.id = row.make_id("text");
    if (field.show(row).response.changed) set_node_param(app, node, d.id, Json(copy));
  });
}

// The combo shows the stored name even when no resource carries it; the list then marks nothing.
// The click is held in `picked` and sent after the combo is drawn, so the command does not run
// while the popup still reads `text`.
void resource_combo(AppShell& app, tk::Ui& ui, NodeId node, const ParameterDefinition& d, std::string_view label,
                    const std::string& text) {
  std::optional<Json> picked;
  const std::string shown = text.empty() ? std::string(tr("(checker)")) : text;
  labelled_combo_row(ui, label, shown, [&](tk::Ui& list) {
    std::vector<std::string> names;
    for (const Resource& r : app.session.package.document.resources) names.push_back(r.name);
    text_option_list(list, names, text, picked);
  });
  if (picked) set_node_param(app, node, d.id, std::move(*picked));
  std::string caption(kImportBitmapGlyph);
  caption.append("  ").append(tr("Import bitmap..."));
  if (tk::button(ui, caption).primary_clicked()) run_ui_action(app, ui.ctx(), "file.importBitmap");
}

}  // namespace parameter_row_detail

// The common exit of the edits made in this code. `value` must already have the JSON shape that
// suits the parameter's kind, since nothing is checked or converted here.
void set_node_param(AppShell& app, NodeId node, std::string_view parameter, Json value) {
  JsonObject args;
  args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node)));
  args.insert_or_assign("param", Json(parameter));
  args.insert_or_assign("value", std::move(value));
  run_document_command(app, "graph.node.param", Json(std::move(args)));
}

// Pairs have no room for handles, so a single handle on any point switches the whole curve to the
// full form; otherwise that handle would be lost on the next edit. Without handles, the points (0,
// 0) and (1, 1) become [[0, 0], [1, 1]], and an empty curve becomes an empty array.
Json curve_edit_json(const std::vector<CurvePoint>& points) {
  bool handles = false;
  for (const CurvePoint& p : points) handles |= p.left.has_value() || p.right.has_value();
  if (handles) return value_to_json_value(Value::of_curve(Curve{points}));
  JsonArray pairs;
  for (const CurvePoint& p : points) pairs.push_back(parameter_row_detail::float_pair(p.x, p.y));
  return Json(std::move(pairs));
}

// The kind comes from the value, not from the definition, and each case dereferences just the
// accessor of its own kind. A new case must keep that pairing, because the accessors' results are
// not tested here.
void node_parameter_row(AppShell& app, tk::Ui& ui, NodeId node, const ParameterDefinition& d, const Value& current) {
  using namespace parameter_row_detail;
  const std::string_view label = tr(d.label);
  // Keyed by the parameter id, so the rows "X" and "Y" of two parameters do not share widget ids.
  tk::IdScope scope(ui, d.id);
  switch (current.kind()) {
    case ValueKind::Float: {
      const float stored = *current.as_float();
      if (d.angle) {
        // Angles are stored in turns and shown in degrees: 0.25 shows as 90, and an edit to 45
        // sends 0.125.
        float shown = stored * 360.f;
        if (drag_value_row(ui, label, shown, 1, -360.f, 360.f, nullptr).changed)
          set_node_param(app, node, d.id, float_json(shown / 360.f));
        break;
      }
      float v = stored;
      // Widening lets the row hold a stored value outside the definition's limits. With limits
      // 0..1 and a stored 25, the range becomes 0..25; its span exceeds 20, so the row shows one
      // decimal instead of three.
      const auto [lo, hi] = widened(d, v);
      if (drag_value_row(ui, label, v, hi - lo > 20.f ? 1 : 3, lo, hi, nullptr).changed)
        set_node_param(app, node, d.id, float_json(v));
      break;
    }
    case ValueKind::Float2: {
      // Copied out of `current`, because an edit of X runs its command before the Y row is drawn.
      const Float2 v = *current.as_float2();
      text_label(ui, label);
      float x = v[0], y = v[1];
      const auto [xlo, xhi] = widened(d, x);
      if (drag_value_row(ui, "X", x, 3, xlo, xhi, nullptr).changed) set_node_param(app, node, d.id, float_pair(x, v[1]));
      const auto [ylo, yhi] = widened(d, y);
      // Sends the local `x`, not `v[0]`, so that a change of both rows in one frame keeps the new
      // X.
      if (drag_value_row(ui, "Y", y, 3, ylo, yhi, nullptr).changed) set_node_param(app, node, d.id, float_pair(x, y));
      break;
    }
    case ValueKind::Int: {
      const std::int32_t stored = *current.as_int();
      float v = static_cast<float>(stored);
      const auto [lo, hi] = widened(d, v);
      if (drag_value_row(ui, label, v, 0, lo, hi, nullptr).changed) {
        // The row works in floats, so a drag may move without reaching another integer: from a
        // stored 4, 4.3 rounds back to 4 and sends nothing, while 4.6 sends 5.
        const std::int32_t n = rounded_int(v);
        if (n != stored) set_node_param(app, node, d.id, Json(static_cast<long long>(n)));
      }
      break;
    }
    case ValueKind::Int2: {
      const Int2 v = *current.as_int2();
      text_label(ui, label);
      float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]);
      // Keeps the upper limit from falling below the lower: a minimum of 0 with a maximum of -1
      // gives 0..0.
      const float lo = d.min, hi = std::max(d.min, d.max);
      if (drag_value_row(ui, "X", x, 0, lo, hi, nullptr).changed)
        set_node_param(app, node, d.id, int_pair(rounded_int(x), v[1]));
      if (drag_value_row(ui, "Y", y, 0, lo, hi, nullptr).changed)
        set_node_param(app, node, d.id, int_pair(v[0], rounded_int(y)));
      break;
    }
    case ValueKind::Float3:
    case ValueKind::Float4:
    case ValueKind::Int3:
    case ValueKind::Int4: {
      tk::label(ui, label);
      // `vector_value_editor` changes its argument in place, and `current` is const. The wrapped
      // row passes on the editor's result, which decides whether the copy is sent.
      Value copy = current;
      if (ui.horizontal_wrapped([&](tk::Ui& row) { return vector_value_editor(row, copy); }))
        set_node_param(app, node, d.id, value_to_json_value(copy));
      break;
    }
    case ValueKind::Bool: {
      bool b = *current.as_bool();
      if (tk::checkbox(ui, b, label).changed) set_node_param(app, node, d.id, Json(b));
      break;
    }
    case ValueKind::Color: {
      const Float4 c = *current.as_color();
      // The swatch gets three components and cannot carry alpha, so `c[3]` is added back when the
      // array is built; leaving it out would send three numbers instead of four.
      tk::LinearRgb rgb{c[0], c[1], c[2]};
      bool changed = false;
      // Wrapped: in a narrow column the swatch goes under its label rather
      // than over the binding buttons beside the row.
      ui.horizontal_wrapped([&](tk::Ui& row) {
        text_label(row, label);
        changed = gui::color_swatch(row, std::to_string(node) + "-" + std::string(d.id), rgb, kColourSwatchWidth);
      });
      if (changed) {
        JsonArray a;
        for (float f : {rgb[0], rgb[1], rgb[2], c[3]}) a.push_back(float_json(f));
        set_node_param(app, node, d.id, Json(std::move(a)));
      }
      break;
    }
    case ValueKind::Enum: {
      const std::uint32_t at = *current.as_enum();
      // The bound is checked before indexing: index 5 with three options shows "?", and the list
      // marks no entry until one is picked.
      const std::string_view shown = tr(at < d.options.size() ? d.options[at] : std::string_view("?"));
      std::optional<Json> picked;
      labelled_combo_row(ui, label, shown, [&](tk::Ui& list) { enum_label_list(list, d.options, at, picked); });
      if (picked) set_node_param(app, node, d.id, std::move(*picked));
      break;
    }
    case ValueKind::Text:
      if (d.resource)
        resource_combo(app, ui, node, d, label, *current.as_text());
      else
        text_row(app, ui, node, d, label, *current.as_text());
      break;
    case ValueKind::Curve: {
      text_label(ui, label);
      // An empty result means no edit this frame, so nothing is sent. The editor hands back the
      // full list of points, which replaces the stored one.
      if (auto points = curve_editor(ui, keyed("curve-", node, d.id), current.as_curve()->points))
        set_node_param(app, node, d.id, curve_edit_json(*points));
      break;
    }
    case ValueKind::Gradient: {
      text_label(ui, label);
      if (auto keys = gradient_editor(ui, keyed("grad-", node, d.id), current.as_gradient()->keys))
        set_node_param(app, node, d.id, value_to_json_value(Value::of_gradient(Gradient{std::move(*keys)})));
      break;
    }
    case ValueKind::Function:
      text_label(ui, label);
      function_parameter_row(app, ui, node, d.id, *current.as_function());
      break;
    case ValueKind::PatternGraph: {
      // Uses the definition's raw label, unlike the other cases, which show the translated
      // `label`.
      std::string text(d.label);
      text.append(": ").append(std::to_string(current.as_pattern_graph()->nodes.size())).append(" nodes");
      tk::label(ui, text);
      break;
    }
  }
}

}  // namespace olv::gui
