/*
 * Draws the bitmap export form as a two-column grid of labels and fields, together with the rows
 * and combos it is built from. The fields edit the caller's `ExportSettings` in place, and no
 * export is run here. The preview name is worked out before the grid is drawn, so an edit shows in
 * it from the next frame on. The folder button only makes a dialog request.
 */
#include "gui/export/bitmap_export_form.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "formats/file_names.hpp"
#include "gui/export/export_pattern_menu.hpp"
#include "gui/export/export_run.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/graph/graph_outputs.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace bitmap_export_form_detail {

constexpr float kDestinationGlyphSize = 22.f;
constexpr std::string_view kChooseGlyph = "\uE256";
constexpr std::string_view kPatternGlyph = "\uE136";

struct DepthChoice {
  std::uint32_t depth;
  std::string_view label;
};
// Depth 0 has to stay first: `bit_depth_label` falls back to the first entry, so an unlisted depth
// such as 24 reads "Output's format".
constexpr std::array<DepthChoice, 4> kDepthChoices{{
    {0, "Output's format"},
    {8, "8 bits"},
    {16, "16 bits"},
    {32, "32 bits float"},
}};

// 0 stands for the graph's own size and is shown as words; the other sizes are shown as plain
// numbers.
constexpr std::array<std::uint32_t, 7> kBitmapSizeChoices{0, 256, 512, 1024, 2048, 4096, 8192};

// The label is both the id and the accessible name, so two dropdowns under one parent need
// different labels. "Format" and "Bit depth" are passed untranslated, which keeps their ids the
// same in every language.
tk::ComboBox export_dropdown(tk::Ui& ui, std::string_view label, std::string selected_text, float width) {
  tk::ComboBox combo;
  combo.id = ui.make_id("export-dropdown").with(label);
  combo.selected_text = std::move(selected_text);
  combo.width = width;
  combo.accessible_name = std::string(label);
  return combo;
}

std::string size_text(std::uint32_t size) {
  return size == 0 ? std::string(tr("Graph's size")) : std::to_string(size);
}

void text_field(tk::Ui& ui, std::string& text, std::string_view accessible, float width) {
  tk::TextEdit edit = tk::TextEdit::singleline(text);
  edit.label = std::string(accessible);
  edit.desired_width = width;
  edit.id = ui.make_id("export-field").with(accessible);
  // Enter in the field exports (the window's default button takes it).
  edit.enter_to_default = true;
  (void)edit.show(ui);
}

}  // namespace bitmap_export_form_detail

using namespace bitmap_export_form_detail;

// In a narrow window the minimum wins, so a row can be wider than the space offered but the field
// never shrinks below `kFormMinFieldWidth`.
float export_field_width(float available) noexcept {
  return std::max(available - kFormLabelColumn - kFormColumnSpacing, kFormMinFieldWidth);
}

// Names the first included output and stops there; the result is empty without a graph or when no
// output is included. The format is appended as it is stored: a pattern result of "wood_height"
// with format "png" gives "wood_height.png".
std::string bitmap_export_preview(const ExportSettings& settings, const Graph* graph) {
  if (graph == nullptr) return {};
  for (const GraphOutputEntry& o : list_graph_outputs(graph->nodes)) {
    if (!is_output_included(settings, graph->name, o.identifier)) continue;
    std::string name = export_file_name(settings.pattern, graph->name, o.identifier, o.usage);
    name += '.';
    name += settings.format;
    return name;
  }
  return {};
}

// Adds the colon itself, so callers pass the translated word alone.
void form_row_label(tk::Ui& ui, std::string_view text) {
  std::string shown(text);
  shown += ':';
  ui.scope(tk::Layout::top_down(), [&](tk::Ui& cell) {
    tk::label(cell, shown, tk::TextStyle::body(), theme_colors(cell.ctx()).colors[slot::text_muted]);
  });
}

// True only in a frame where the button is clicked; typing in the field changes `text` but does
// not show in the result. The field gives up `kDestinationButton` of the width to leave room for
// the button.
bool destination_row(tk::Ui& ui, std::string& text, float field_width) {
  return ui.horizontal([&](tk::Ui& row) {
    text_field(row, text, "Destination", field_width - kDestinationButton);
    return gui::icon_button(row, kChooseGlyph, tr("Choose..."), kDestinationGlyphSize, false).primary_clicked();
  });
}

// Picking the entry already in use returns false. A size outside the list, such as 300, is shown
// as "300" with no entry marked, and stays until another one is picked.
bool export_size_combo(tk::Ui& ui, std::string_view label, std::uint32_t& size, float width) {
  bool changed = false;
  export_dropdown(ui, label, size_text(size), width).show(ui, [&](tk::Ui& list) {
    for (const std::uint32_t choice : kBitmapSizeChoices) {
      if (tk::selectable_label(list, size == choice, size_text(choice)).primary_clicked() && size != choice) {
        size = choice;
        changed = true;
      }
    }
  });
  return changed;
}

bool export_format_combo(tk::Ui& ui, std::string& format, float width) {
  const ExportFormatInfo current = lookup_export_format(format);
  // An unknown extension is shown as it is stored, so the closed box still tells what the setting
  // holds.
  std::string closed =
      current.availability == ExportFormatAvailability::Unknown ? format : export_format_display_name(current);
  bool changed = false;
  export_dropdown(ui, "Format", std::move(closed), width).show(ui, [&](tk::Ui& list) {
    for (const ExportFormatRow& row : EXPORT_FORMATS) {
      std::string text = export_format_display_name(row);
      if (lookup_export_format(row.extension).availability == ExportFormatAvailability::NotYetAvailable) {
        text += " - ";
        text += tr("not available yet");
      }
      if (tk::selectable_label(list, format == row.extension, text).primary_clicked() && format != row.extension) {
        format = row.extension;
        changed = true;
      }
    }
  });
  return changed;
}

// Returns the untranslated text; `bit_depth_combo` translates it when drawing.
std::string_view bit_depth_label(std::uint32_t depth) noexcept {
  for (const DepthChoice& c : kDepthChoices)
    if (c.depth == depth) return c.label;
  return kDepthChoices[0].label;
}

bool bit_depth_combo(tk::Ui& ui, std::uint32_t& depth, float width) {
  bool changed = false;
  export_dropdown(ui, "Bit depth", std::string(tr(bit_depth_label(depth))), width).show(ui, [&](tk::Ui& list) {
    for (const DepthChoice& c : kDepthChoices) {
      if (tk::selectable_label(list, depth == c.depth, tr(c.label)).primary_clicked() && depth != c.depth) {
        depth = c.depth;
        changed = true;
      }
    }
  });
  return changed;
}

void bitmap_export_form(OlvenicApp& app, tk::Ui& ui, ExportSettings& settings, const Graph* graph) {
  const std::string preview = bitmap_export_preview(settings, graph);
  // Measured once outside the grid, so the fields of all rows are laid out from the same width.
  const float x = export_field_width(ui.available_width());
  tk::Grid("bitmap-export-form")
      .num_columns(2)
      .min_col_width(kFormLabelColumn)
      .spacing({kFormColumnSpacing, kFormRowSpacing})
      .show(ui, [&](tk::Ui& grid) {
        form_row_label(grid, tr("Destination"));
        // The request carries the export tab that is current at the click.
        if (destination_row(grid, settings.destination, x))
          request_file_dialog(app, vrell::FileDialogRequest(vrell::FileDialogKind::PickFolder),
                              {FileDialogPurpose::ExportDestination{app.ui_state.export_tab}});
        grid.end_row();

        // The format and depth combos write the setting themselves, so their results are dropped.
        form_row_label(grid, tr("Format"));
        (void)export_format_combo(grid, settings.format, x);
        grid.end_row();

        form_row_label(grid, tr("Bit depth"));
        (void)bit_depth_combo(grid, settings.depth, x);
        grid.end_row();

        form_row_label(grid, tr("Pattern"));
        // The field and its menu button share one cell; as separate grid items the button would
        // take a third column. The menu is handed the same string that the field edits.
        grid.horizontal([&](tk::Ui& row) {
          text_field(row, settings.pattern, "Pattern", x - kDestinationButton);
          tk::menu_button(row, kPatternGlyph, [&](tk::Ui& menu) { export_pattern_menu_contents(menu, settings.pattern); });
        });
        grid.end_row();

        form_row_label(grid, tr("Preview"));
        tk::label(grid, preview);
        grid.end_row();
      });
}

}  // namespace olv::gui
