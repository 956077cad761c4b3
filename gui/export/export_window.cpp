/*
 * Draws the body of the export dialog and connects it, together with the bitmap export run, to the
 * app's dialog hooks. In each frame the tab row comes first, then a scrolling section for the
 * chosen tab, then the action row. Edits go straight into the settings passed in, while a button
 * or Enter is only reported through `action`. The graph indices are read anew from the session in
 * each frame and feed the preview, the outputs tree and the All/None buttons. The chosen tab lives
 * in `ui_state`, the open flag and height of each section in toolkit memory.
 */
#include "gui/export/export_window.hpp"

#include "gui/export/export_outputs_list.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "engine/session.hpp"
#include "gui/export/bitmap_export_form.hpp"
#include "gui/export/export_group_header.hpp"
#include "gui/export/export_run.hpp"
#include "gui/export/material_export_form.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/graph/graph_outputs.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace export_window_detail {

constexpr float kNoteSize = 11.f;
constexpr float kLinkGlyphSize = 22.f;
constexpr float kToggleSide = 16.f;
constexpr std::string_view kLinkedGlyph = "\uE2E2";
constexpr std::string_view kUnlinkedGlyph = "\uE2E4";

// The label is stored untranslated: it is both the text handed to `tr` and the salt of the
// button's id, so a tab keeps its id when the language changes.
struct TabChoice {
  ExportTab tab;
  std::string_view label;
};
constexpr std::array<TabChoice, 4> kTabs{{
    {ExportTab::FromGraph, "From graph"},
    {ExportTab::Batch, "Batch"},
    {ExportTab::MaterialX, "MaterialX"},
    {ExportTab::Olvmat, "OLVMAT"},
}};

// A section of the outputs tree (toolkit memory): whether it is open, and
// the height it took when last drawn, so that a section scrolled out of
// sight only takes its room.
struct SectionOpen {
  bool open = true;
  // Negative means not measured yet, which forces a first drawing wherever the section lies.
  float height = -1.f;
};

tk::Color32 weak_text(const tk::Ui& ui) { return theme_colors(ui.ctx()).colors[slot::text_muted]; }

// The text is laid out first, within the width that is left, because the space to reserve is the
// size of the finished layout.
void small_note(tk::Ui& ui, std::string_view text) {
  auto galley = ui.ctx().layout({std::string(text), tk::FontId{kNoteSize, tk::FontFamily::Proportional}, weak_text(ui),
                                 ui.available_width()});
  const tk::Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("note", text), tk::Sense::hover());
  ui.painter().galley(r.rect.min, galley);
  ui.ctx().describe_widget(r, tk::AccessRole::Label, text);
}

// A triangle pointing right (closed) or down (open); true on its click.
bool section_toggle(tk::Ui& ui, bool open) {
  const tk::Response r = ui.allocate_response_with_id({kToggleSide, kToggleSide}, ui.make_id("export-section-toggle"),
                                                      tk::Sense::clicks());
  const tk::Color32 color = theme_colors(ui.ctx()).colors[r.hovered ? slot::text_strong : slot::text];
  const tk::Vec2 c = r.rect.center();
  constexpr float h = 4.f;
  // Around a centre of (8, 8) the open triangle has the corners (4, 6), (12, 6) and (8, 10.8), the
  // closed one (6, 4), (10.8, 8) and (6, 12); both fit in the 16-point square that takes the
  // click.
  const std::array<tk::Vec2, 3> points =
      open ? std::array<tk::Vec2, 3>{tk::Vec2{c.x - h, c.y - h * 0.5f}, tk::Vec2{c.x + h, c.y - h * 0.5f},
                                     tk::Vec2{c.x, c.y + h * 0.7f}}
           : std::array<tk::Vec2, 3>{tk::Vec2{c.x - h * 0.5f, c.y - h}, tk::Vec2{c.x + h * 0.7f, c.y},
                                     tk::Vec2{c.x - h * 0.5f, c.y + h}};
  ui.painter().triangle(points[0], points[1], points[2], color);
  ui.ctx().describe_widget(r, tk::AccessRole::Button, open ? "Collapse" : "Expand");
  return r.primary_clicked();
}

}  // namespace export_window_detail

using namespace export_window_detail;

// Batch lists every graph that is not a function: of three graphs with a function in the middle it
// returns {0, 2}. Every other tab gets the active graph alone, or nothing if that is a function or
// its index is out of range. Callers index the document's graphs with the result without another
// check, so it must not be kept after the document changes.
std::vector<std::size_t> export_listed_graphs(const Session& session, ExportTab tab) {
  std::vector<std::size_t> out;
  if (!session.package_open) return out;
  const PackageState& p = session.package;
  if (tab == ExportTab::Batch) {
    for (std::size_t i = 0; i < p.document.graphs.size(); ++i)
      if (!p.document.graphs[i].function) out.push_back(i);
  } else if (p.active_graph < p.document.graphs.size() && !p.document.graphs[p.active_graph].function) {
    out.push_back(p.active_graph);
  }
  return out;
}

void export_tab_row(tk::Ui& ui, ExportTab& tab) {
  ui.horizontal([&](tk::Ui& row) {
    for (const TabChoice& c : kTabs) {
      tk::Button b;
      b.text = tr(c.label);
      b.id = row.make_id("export-tab").with(c.label);
      b.selected = tab == c.tab;
      // Space picks a tab; Enter is the Export button's.
      b.takes_enter = false;
      // The chosen tab takes the keyboard as the window opens.
      if (b.selected) focus_on_opening(row.ctx(), *b.id, row.make_id("export-tab"));
      if (b.show(row).primary_clicked()) tab = c.tab;
    }
  });
}

void automatic_export_row(tk::Ui& ui, bool& automatic) {
  ui.horizontal([&](tk::Ui& row) {
    (void)tk::checkbox(row, automatic, tr("Automatic export when outputs change"));
    // The check box has already updated `automatic`, so the note appears in the same frame as the
    // tick.
    if (automatic) small_note(row, tr("not available yet"));
  });
}

// Works out which side the user changed by comparing with the sizes from before the combos.
// Linked, 512 × 512 with a new width of 1024 becomes 1024 × 1024; unlinked it becomes 1024 × 512.
// Size 0 ("Graph's size") spreads to the other side even when unlinked: picking 0 as width of 512
// × 512 gives 0 × 0, and picking 1024 from 0 × 0 gives 1024 × 1024. If both sides differ, the
// width decides.
std::pair<std::uint32_t, std::uint32_t> batch_size_link(std::pair<std::uint32_t, std::uint32_t> before,
                                                       std::pair<std::uint32_t, std::uint32_t> chosen, bool linked) {
  const auto [w, h] = chosen;
  if (w != before.first) return {w, linked || h == 0 || w == 0 ? w : h};
  if (h != before.second) return {linked || w == 0 || h == 0 ? h : w, h};
  return before;
}

void batch_size_row(tk::Ui& ui, BatchExportSettings& batch) {
  // This must be a copy taken before the row is drawn, since the combos write into `batch`
  // directly and the comparison below needs the old sizes.
  const std::pair before{batch.width, batch.height};
  ui.horizontal([&](tk::Ui& row) {
    std::string label(tr("Output size"));
    label += ':';
    tk::label(row, label, tk::TextStyle::body(), weak_text(row));
    (void)export_size_combo(row, "Output width", batch.width, kBatchSizeComboWidth);
    if (gui::icon_button(row, batch.linked ? kLinkedGlyph : kUnlinkedGlyph, tr("Link width and height"), kLinkGlyphSize,
                         batch.linked)
            .primary_clicked())
      batch.linked = !batch.linked;
    (void)export_size_combo(row, "Output height", batch.height, kBatchSizeComboWidth);
  });
  // `linked` is read after the button was handled. Switching the link on changes no size by
  // itself: 512 × 1024 stays as it is until the next choice in either combo.
  std::tie(batch.width, batch.height) = batch_size_link(before, {batch.width, batch.height}, batch.linked);
}

// The indices must be valid positions in the open document. Only `settings` changes; the graphs
// are just read to find their outputs.
void outputs_select_all_row(tk::Ui& ui, const OlvenicApp& app, std::span<const std::size_t> graphs,
                            ExportSettings& settings) {
  const auto set_all = [&](bool include) {
    for (const std::size_t i : graphs) set_graph_outputs_selected(settings, app.session.package.document.graphs[i], include);
  };
  ui.horizontal([&](tk::Ui& row) {
    for (const bool include : {true, false}) {
      tk::Button b;
      b.text = tr(include ? "All" : "None");
      b.id = row.make_id(include ? "export-outputs-all" : "export-outputs-none");
      b.min_size = {kSelectAllMinWidth, 0.f};
      if (b.show(row).primary_clicked()) set_all(include);
    }
  });
}

void export_graph_outputs(tk::Ui& ui, const Graph& graph, ExportSettings& settings) {
  const std::vector<GraphOutputEntry> outputs = list_graph_outputs(graph.nodes);
  ui.with_id(graph.name, [&](tk::Ui& scoped) { export_outputs_section(scoped, graph.name, outputs, settings); });
}

// Draws one collapsible section per graph, with its state in toolkit memory under an id made from
// the graph's name. A section outside the clip rectangle reserves its remembered height and skips
// listing its outputs, which keeps the scroll length steady at little cost.
void export_outputs_tree(tk::Ui& ui, const OlvenicApp& app, std::span<const std::size_t> graphs,
                         ExportSettings& settings) {
  const tk::Color32 title = weak_text(ui);
  const float spacing = ui.style().spacing.item_spacing.y;
  for (const std::size_t index : graphs) {
    const Graph& graph = app.session.package.document.graphs[index];
    const tk::Id section = ui.make_id("export-section").with(graph.name);
    SectionOpen& state = ui.ctx().data().get_or_insert_with<SectionOpen>(section, [] { return SectionOpen{}; });
    const float top = ui.available_rect().min.y;
    const tk::Rect clip = ui.clip_rect();
    // With a clip from 0 to 600, a section starting at 700, or one starting at −90 with a height
    // of 80, is only given its room. Its stored height is not refreshed until it comes back into
    // view, even if its outputs change meanwhile.
    if (state.height >= 0.f && (top + state.height < clip.min.y || top > clip.max.y)) {
      (void)ui.allocate_space({ui.available_width(), state.height});
      continue;
    }
    const std::vector<GraphOutputEntry> outputs = list_graph_outputs(graph.nodes);
    // Counted before the header is drawn, so the box shows the selection as it stood at the start
    // of this section. A click on the header changes `settings` after the count, and the box
    // follows in the next frame.
    std::size_t included = 0;
    for (const GraphOutputEntry& o : outputs) included += is_output_included(settings, graph.name, o.identifier) ? 1 : 0;
    bool open = state.open;
    // The toggle uses one fixed id text, so the graph's name has to scope it; otherwise the
    // triangles of all sections would share an id.
    ui.with_id(graph.name, [&](tk::Ui& scoped) {
      scoped.horizontal([&](tk::Ui& row) {
        if (section_toggle(row, open)) open = !open;
        export_outputs_group_header(row, graph.name, outputs.size(), included, title,
                                    [&](bool checked) { set_graph_outputs_selected(settings, graph, checked); });
      });
    });
    if (state.open) ui.indent([&](tk::Ui& body) { export_graph_outputs(body, graph, settings); });
    // Drawing may have added memory entries: look the section up again.
    SectionOpen& after = ui.ctx().data().get_or_insert_with<SectionOpen>(section, [] { return SectionOpen{}; });
    // The item spacing that follows the section is left out of its height, because the placeholder
    // is followed by that spacing as well. From 100 to 160 with a spacing of 4, the stored height
    // is 56.
    after.height = std::max(ui.available_rect().min.y - top - spacing, 0.f);
    after.open = open;
  }
}

void export_outputs_list(tk::Ui& ui, const OlvenicApp& app, std::span<const std::size_t> graphs,
                         ExportSettings& settings) {
  graph_outputs_or_note(ui, graphs, [&](tk::Ui& content, std::span<const std::size_t> listed) {
    export_outputs_tree(content, app, listed, settings);
  });
}

// `action` is written only on a click and otherwise keeps what the caller put there. Nothing is
// exported, saved or closed here; the row only reports the request.
void export_action_row(tk::Ui& ui, std::string_view label, float width, std::optional<ExportWindowAction>& action) {
  ui.horizontal([&](tk::Ui& row) {
    tk::Button primary = accent_button(row, label);
    primary.min_size = {width, kExportActionHeight};
    if (primary.show(row).primary_clicked()) action = ExportWindowAction::Export;
    for (const auto& [text, kind] : {std::pair{"Save settings", ExportWindowAction::SaveSettings},
                                     std::pair{"Close", ExportWindowAction::Close}}) {
      tk::Button b;
      b.text = tr(text);
      b.id = row.make_id("export-action").with(text);
      b.min_size = {width, kExportActionHeight};
      if (b.show(row).primary_clicked()) action = kind;
    }
  });
}

// The order of the calls matters: the tab row may change the tab, and everything below reads it
// afterwards, so a click shows the new tab's section and button label in the same frame.
void export_dialog_body(OlvenicApp& app, tk::Ui& ui, ExportSettings& settings,
                        std::optional<ExportWindowAction>& action) {
  ui.set_min_width(kExportBodyMinWidth);
  ExportTab& tab = app.ui_state.export_tab;
  export_tab_row(ui, tab);
  tk::separator(ui);
  // The section scrolls when it is taller than the window; the action row
  // stays in view below it.
  const float reserve = kExportActionHeight + 8.f + 2.f * ui.style().spacing.item_spacing.y;
  tk::ScrollArea section;
  section.id_salt = "export-section-scroll";
  section.name = "Export settings";
  section.max_height = std::max(ui.available_size().y - reserve, 0.f);
  section.show(ui, [&](tk::Ui& area) {
    const std::vector<std::size_t> listed = export_listed_graphs(app.session, tab);
    // The form previews the first listed graph only; in Batch that is the first non-function
    // graph, not necessarily the active one. It is null when nothing is listed.
    const Graph* first = listed.empty() ? nullptr : &app.session.package.document.graphs[listed.front()];
    switch (tab) {
      case ExportTab::FromGraph:
      case ExportTab::Batch:
        bitmap_export_form(app, area, settings, first);
        area.add_space(6.f);
        tk::strong(area, tr("Outputs"));
        export_outputs_list(area, app, listed, settings);
        // Drawn after the list, so a click on All or None reaches the check boxes above in the
        // next frame.
        outputs_select_all_row(area, app, listed, settings);
        area.add_space(4.f);
        if (tab == ExportTab::FromGraph) automatic_export_row(area, settings.automatic);
        else batch_size_row(area, settings.batch);
        break;
      case ExportTab::MaterialX:
      case ExportTab::Olvmat: {
        // The two material tabs differ only in the note, the grid's id and this flag, which is
        // passed on to the form.
        const bool olvmat = tab == ExportTab::Olvmat;
        small_note(area, tr(olvmat ? "One .olvmat archive: material.mtlx, material.json, resources/ and the optional "
                                     "preview.png"
                                   : "A folder: material.mtlx, material.json, resources/ and the optional preview.png"));
        area.add_space(4.f);
        // The 140 is the label column of 130 plus the column spacing of 10. An area 400 wide
        // leaves 260 for the values, one 200 wide gets the minimum of 120.
        const float value_width = std::max(area.available_width() - 140.f, kFormMinFieldWidth);
        tk::Grid(olvmat ? "olvmat-export-form" : "materialx-export-form")
            .num_columns(2)
            .min_col_width(kFormLabelColumn)
            .spacing({kFormColumnSpacing, kFormRowSpacing})
            .show(area, [&](tk::Ui& grid) { material_export_form(app, grid, olvmat, settings.material, value_width); });
        area.add_space(6.f);
        tk::strong(area, tr("Outputs"));
        export_outputs_list(area, app, listed, settings);
        area.add_space(4.f);
        small_note(area, tr("Publishing arrives with the new .olvmat format (#190); these options are kept for it"));
        break;
      }
    }
  });
  ui.add_space(8.f);
  const std::string_view label = tab == ExportTab::FromGraph ? "Export outputs"
                                 : tab == ExportTab::Batch   ? "Start export"
                                                             : "Export";
  // Three equal buttons share the width once 16 points are set aside for the gaps between them:
  // 400 gives 128 each.
  export_action_row(ui, tr(label), (ui.available_width() - 16.f) / 3.f, action);
  // Enter that no control took (a tab, a check box or a closed list has the
  // keyboard, or nothing has) exports, as the primary button does.
  if (!action && take_default_enter(ui.ctx())) action = ExportWindowAction::Export;
}

// Both hooks receive the app as an argument and capture nothing, so they hold no reference to it.
// The body and the run are separate hooks: drawing reports an action, and exporting happens only
// when `run_export` is called with the graph indices and the size.
void install_export_window(OlvenicApp& app) {
  app.dialog_hooks.export_body = [](OlvenicApp& a, tk::Ui& ui, ExportSettings& s,
                                    std::optional<ExportWindowAction>& action) { export_dialog_body(a, ui, s, action); };
  app.dialog_hooks.run_export = [](OlvenicApp& a, const ExportSettings& s, const std::vector<std::size_t>& indices,
                                   const Json& size) { return run_bitmap_export(a, s, indices, size); };
}

}  // namespace olv::gui
