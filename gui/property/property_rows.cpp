/*
 * Draws rows that edit a frame's colour, a graph's exposed inputs and its output format. The
 * colour row runs its command itself once the row is closed, while the other two put theirs in a
 * pending list that the caller supplies. The frame colour is stored with plain components but
 * shown and edited premultiplied, so every edit goes through a pair of conversions.
 */
#include "gui/property/property_rows.hpp"

#include <cmath>
#include <string>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/widgets/color_swatch.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace property_rows_detail {

constexpr float kFrameSwatchWidth = 60.f;

// Writes all four components in order, alpha last, with null for one that is not finite.
Json colour_json(const Float4& c) {
  JsonArray a;
  for (float v : c) a.push_back(std::isfinite(v) ? Json(static_cast<double>(v)) : Json());
  return Json(std::move(a));
}

}  // namespace property_rows_detail

Float4 premultiplied_colour(const Float4& c) { return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }

// Undoes `premultiplied_colour`: (0.5, 0.25, 0, 0.5) becomes (1, 0.5, 0, 0.5). At zero alpha the
// division is impossible, so the stored components are kept and the hue survives fading out and
// back in.
Float4 unmultiplied_colour(const Float4& edited, const Float4& stored) {
  using namespace property_rows_detail;
  const float a = edited[3];
  if (a == 0.f) return {stored[0], stored[1], stored[2], a};
  return {edited[0] / a, edited[1] / a, edited[2] / a, a};
}

bool frame_colour_row(AppShell& app, tk::Ui& ui, std::uint64_t frame, Float4& colour) {
  using namespace property_rows_detail;
  tk::IdScope scope(ui, "frame-colour");
  bool changed = false;
  ui.horizontal([&](tk::Ui& row) {
    tk::label(row, tr("Frame Color"));
    const Float4 shown = premultiplied_colour(colour);
    tk::LinearRgb rgb{shown[0], shown[1], shown[2]};
    const bool picked = gui::color_swatch(row, "Frame Color", rgb, kFrameSwatchWidth);
    float alpha = shown[3];
    tk::Slider opacity;
    opacity.value = &alpha;
    opacity.min = 0.0;
    opacity.max = 1.0;
    opacity.decimals = 2;
    opacity.text = tr("Opacity");
    opacity.id = row.make_id("opacity");
    const bool faded = opacity.show(row).changed;
    if (!picked && !faded) return;
    Float4 edited{rgb[0], rgb[1], rgb[2], alpha};
    // The swatch components still carry the old alpha. Fading a stored 0.8 from alpha 1 to 0.5
    // would give 0.8 / 0.5 = 1.6; multiplying again first gives 0.4 / 0.5 = 0.8.
    if (faded && !picked) {
      // The slider changes the opacity of the colour, not its hue: the
      // shown (premultiplied) components follow it.
      edited = premultiplied_colour({colour[0], colour[1], colour[2], alpha});
    }
    colour = unmultiplied_colour(edited, colour);
    changed = true;
  });
  if (!changed) return false;
  JsonObject args;
  args.insert_or_assign("id", Json(frame));
  args.insert_or_assign("color", colour_json(colour));
  run_document_command(app, "graph.frame.edit", Json(std::move(args)));
  return true;
}

void graph_input_row(tk::Ui& ui, const ExposedParameter& input, const Value& current, PendingGraphCommands& pending) {
  using namespace property_rows_detail;
  tk::IdScope scope(ui, input.id);
  ui.horizontal([&](tk::Ui& row) {
    if (gui::icon_button(row, kCloseGlyph, tr("Delete input"), 18.f, false).primary_clicked()) {
      JsonObject args;
      args.insert_or_assign("id", Json(input.id));
      // The deletion is only queued, so `input` is still there for the editor drawn next.
      queue_graph_command(pending, "graph.exposed.delete", Json(std::move(args)));
    }
    exposed_input_value_editor(row, input, current, pending);
  });
}

void graph_format_list(tk::Ui& ui, OutputFormat current, PendingGraphCommands& pending) {
  using namespace property_rows_detail;
  for (const GraphFormatChoice& c : kGraphFormatChoices) {
    tk::IdScope scope(ui, c.code);
    // Clicking the format already selected queues the command as well; there is no check for a
    // real change.
    if (tk::selectable_label(ui, c.format == current, tr(c.label)).primary_clicked()) {
      JsonObject args;
      args.insert_or_assign("format", Json(std::string(c.code)));
      queue_graph_command(pending, "graph.format", Json(std::move(args)));
    }
  }
}

}  // namespace olv::gui
