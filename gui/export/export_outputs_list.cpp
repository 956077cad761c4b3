#include "gui/export/export_outputs_list.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "gui/export/output_selection.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace export_outputs_list_detail {

constexpr std::array<ColorSpace, 3> kColorSpaces{ColorSpace::Srgb, ColorSpace::Linear, ColorSpace::Raw};

// What every row rebuilds; kept to reuse its memory.
struct RowTexts {
  std::string key;
  // The widget salt: the key, with "#{n}" for its n-th repeat in the list
  // (two outputs may share an identifier, their widgets never an id).
  std::string salt;
  std::map<std::string, std::size_t, std::less<>> seen;
  tk::ComboBox combo;
  float row_height = 0.f;  // of the rows drawn last
};

}  // namespace export_outputs_list_detail

void export_output_rows(tk::Ui& ui, std::string_view graph_name, std::span<const GraphOutputEntry> outputs,
                        ExportSettings& settings) {
  using namespace export_outputs_list_detail;
  RowTexts& t = ui.ctx().data().get_or_insert_with<RowTexts>(tk::Id::of("export-output-row-texts"),
                                                            [] { return RowTexts{}; });
  const std::string_view color_space = tr("color space");
  const tk::Rect clip = ui.clip_rect();
  t.seen.clear();
  for (const GraphOutputEntry& output : outputs) {
    t.key.assign(graph_name).append("/").append(output.identifier);
    const std::size_t repeat = t.seen[t.key]++;
    t.salt.assign(t.key);
    if (repeat > 0) t.salt.append("#").append(std::to_string(repeat));
    // Rows out of sight (a long list in its scroll area) keep their place
    // without drawing anything.
    const float top = ui.available_rect().min.y;
    if (t.row_height > 0.f && (top > clip.max.y || top + t.row_height < clip.min.y)) {
      ui.allocate_space({1.f, t.row_height});
      ui.allocate_space({1.f, t.row_height});
      ui.end_row();
      continue;
    }
    bool included = !settings.skipped_outputs.contains(t.key);
    {
      tk::IdScope scope(ui, t.salt);
      // The box is named by its text, the output identifier.
      const tk::Response box = tk::checkbox(ui, included, output.identifier);
      t.row_height = box.rect.height();
      if (box.changed) {
        if (included) settings.skipped_outputs.erase(t.key);
        else settings.skipped_outputs.insert(t.key);
      }
    }
    const ColorSpace current = export_color_space(settings, t.key, output.usage);
    ColorSpace chosen = current;
    tk::ComboBox& combo = t.combo;
    combo.id = ui.make_id("export-color-space").with(t.salt);
    combo.width = 110.f;
    combo.selected_text = color_space_label(current);
    if (!combo.accessible_name) combo.accessible_name.emplace();
    combo.accessible_name->own().assign(output.identifier).append(" ").append(color_space);
    const tk::Response shown = combo.show(ui, [&](tk::Ui& list) {
      for (ColorSpace space : kColorSpaces) tk::selectable_value(list, chosen, space, color_space_label(space));
    });
    t.row_height = std::max(t.row_height, shown.rect.height());
    choose_color_space(settings, t.key, output.usage, chosen);
    ui.end_row();
  }
}

void export_outputs_section(tk::Ui& ui, std::string_view graph_name, std::span<const GraphOutputEntry> outputs,
                            ExportSettings& settings) {
  if (outputs.empty()) {
    tk::label(ui, tr("This graph has no outputs"), tk::TextStyle::body(),
              theme_colors(ui.ctx()).colors[slot::text_muted]);
    return;
  }
  tk::Grid("export-outputs-grid")
      .num_columns(2)
      .min_col_width(220.f)
      .spacing({8.f, 4.f})
      .show(ui, [&](tk::Ui& grid) { export_output_rows(grid, graph_name, outputs, settings); });
}

}  // namespace olv::gui
