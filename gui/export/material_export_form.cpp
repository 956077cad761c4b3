/*
 * Draws the option rows of the MaterialX and OLVMAT tabs as pairs of label and control, each pair
 * closed by `end_row` so that the two columns stay aligned. Controls write straight into the
 * settings they are given, so there is nothing to apply afterwards. Picking a destination is
 * different: it only queues a file dialog tagged with the tab, and the answer is handled outside
 * this code. The enum options share one combo helper, which reads its labels and codes from the
 * choice tables.
 */
#include "gui/export/material_export_form.hpp"

#include <utility>

#include "formats/file_names.hpp"
#include "gui/export/bitmap_export_form.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

// `value` is compared live: after a click, entries drawn later in the same pass already see the
// new code, while the earlier ones show the old one until the next frame.
template <class E, std::size_t N>
bool export_choice_entries(tk::Ui& list, const std::array<ExportChoice<E>, N>& choices, E& value, bool translate) {
  bool changed = false;
  for (const ExportChoice<E>& c : choices) {
    const std::string_view text = translate ? tr(c.label) : c.label;
    if (tk::selectable_label(list, value == c.value, text).primary_clicked() && value != c.value) {
      value = c.value;
      changed = true;
    }
  }
  return changed;
}

// The template's body is in this source file, so other source files can link only to the pairs of
// enum and length listed here. Adding an entry to a choice table changes its length, and the
// number here must follow.
template bool export_choice_entries(tk::Ui&, const std::array<ExportChoice<TextureDepth>, 3>&, TextureDepth&, bool);
template bool export_choice_entries(tk::Ui&, const std::array<ExportChoice<ExposedControls>, 2>&, ExposedControls&,
                                    bool);
template bool export_choice_entries(tk::Ui&, const std::array<ExportChoice<NormalOrientation>, 2>&,
                                    NormalOrientation&, bool);
template bool export_choice_entries(tk::Ui&, const std::array<ExportChoice<ColorSpace>, 3>&, ColorSpace&, bool);

namespace material_export_form_detail {

// `label` stays in English because it also forms the widget id and the accessible name; only the
// selected text and the entries are translated. Two combos in one `ui` therefore need different
// labels.
template <class E, std::size_t N>
void option_combo(tk::Ui& ui, std::string_view label, const std::array<ExportChoice<E>, N>& choices, E& value,
                  float width) {
  tk::ComboBox combo;
  combo.id = ui.make_id("export-dropdown").with(label);
  combo.selected_text = tr(export_choice_label(choices, value));
  combo.width = width;
  combo.accessible_name = std::string(label);
  combo.show(ui, [&](tk::Ui& list) { (void)export_choice_entries(list, choices, value, true); });
}

}  // namespace material_export_form_detail

using namespace material_export_form_detail;

// The active index may be past the end, so it is checked before the graph is read. The extension
// is added after sanitising, so a graph whose clean name is "Rust" gives "Rust.olvmat".
std::string olvmat_proposed_name(const OlvenicApp& app) {
  const PackageState& p = app.session.package;
  const bool has_graph = app.session.package_open && p.active_graph < p.document.graphs.size();
  std::string name = sanitize_file_name(has_graph ? std::string_view(p.document.graphs[p.active_graph].name) : "");
  name += ".olvmat";
  return name;
}

void material_export_form(OlvenicApp& app, tk::Ui& grid, bool olvmat, MaterialExportSettings& material,
                          float value_width) {
  form_row_label(grid, tr("Destination"));
  if (destination_row(grid, olvmat ? material.archive : material.folder, value_width)) {
    if (olvmat) {
      vrell::FileDialogRequest options = vrell::file_dialog_add_filter(
          vrell::FileDialogRequest(vrell::FileDialogKind::SaveFile), "Olvenic material", {"olvmat"});
      options.file_name = olvmat_proposed_name(app);
      request_file_dialog(app, std::move(options), {FileDialogPurpose::ExportDestination{ExportTab::Olvmat}});
    } else {
      request_file_dialog(app, vrell::FileDialogRequest(vrell::FileDialogKind::PickFolder),
                          {FileDialogPurpose::ExportDestination{ExportTab::MaterialX}});
    }
  }
  grid.end_row();

  form_row_label(grid, tr("Resolution"));
  (void)export_size_combo(grid, "Resolution", material.size, value_width);
  grid.end_row();

  form_row_label(grid, tr("Textures"));
  option_combo(grid, "Textures", TEXTURE_DEPTH_CHOICES, material.texture_depth, value_width);
  grid.end_row();

  form_row_label(grid, tr("Normal orientation"));
  option_combo(grid, "Normal orientation", NORMAL_ORIENTATION_CHOICES, material.normal_orientation, value_width);
  grid.end_row();

  form_row_label(grid, tr("Displacement scale"));
  tk::DragValue scale;
  scale.value = &material.displacement_scale;
  scale.speed = 0.01;
  scale.min = 0.0;
  scale.max = 100.0;
  scale.decimals = 3;
  scale.label = "Displacement scale";
  scale.id = grid.make_id("export-displacement-scale");
  (void)scale.show(grid);
  grid.end_row();

  form_row_label(grid, tr("Exposed parameters"));
  option_combo(grid, "Exposed parameters", EXPOSED_CONTROLS_CHOICES, material.controls, value_width);
  grid.end_row();

  // The empty label fills the first column, so the checkbox lands under the other controls.
  tk::label(grid, "");
  const tk::Response preview = tk::checkbox(grid, material.include_preview, tr("Include preview.png"));
  set_accessible_label(grid.ctx(), preview, AccessRole::CheckBox, "Include preview.png");
  grid.end_row();
}

}  // namespace olv::gui
