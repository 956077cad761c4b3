/*
 * Draws the panel for one graph and turns clicks into queued commands that run once drawing is
 * over. The graph is looked up by document id and index, and references into it are used while
 * rows are drawn, so nothing may change the document in between. Attribute edits are the
 * exception: they are committed directly, before the first lookup or right after their section,
 * and the graph is then looked up anew. The section functions take the graph and the queue as
 * arguments and do not touch the session, while the closing step hands the queue to the shell or
 * opens a file dialog.
 */
#include "gui/property/graph_properties.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "core/usage.hpp"
#include "engine/commands/material_commands.hpp"
#include "eval/ports.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/attribute_rows.hpp"
#include "gui/property/node_base.hpp"
#include "gui/property/property_rows.hpp"
#include "gui/property/property_section.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "gui/widgets/widgets.hpp"
#include "gui/windows/window_bodies.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace graph_properties_detail {

constexpr std::string_view kPickInputImage = "ui.pickInputImage";
constexpr std::string_view kSaveGlyph = "\xEE\x89\x88";     // U+E248
constexpr std::string_view kPickGlyph = "\xEE\x89\x96";     // U+E256
constexpr std::string_view kGraphOutputGlyph = "\xEE\x90\xAA";   // U+E42A

// The preset name typed in the bar, kept between frames.
struct PresetName {
  std::string text;
};

// Empty text counts as blank. Just the six ASCII white-space characters are tested, so a
// non-breaking space makes a name valid.
bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

Json name_args(std::string_view name) { return Json(JsonObject::from_sorted_entries({{"name", Json(name)}})); }

// The argument for commands that address an image input; binding adds "resource" to it and so
// builds its own object.
Json identifier_args(std::string_view identifier) {
  return Json(JsonObject::from_sorted_entries({{"identifier", Json(identifier)}}));
}

// Aims at the session's active graph, not at the ids in the queue. The two agree because the input
// previews, which queue this request, are drawn for the active graph alone. The path stays empty
// when no package is open or the index is out of range. The request carries document id, graph
// index and arguments along, so the answer can be matched to its input.
void ask_for_input_image(OlvenicApp& app, Json args) {
  const PackageState& p = app.session.package;
  std::string path;
  if (app.session.package_open && p.active_graph < p.document.graphs.size())
    path = p.document.graphs[p.active_graph].path();
  request_file_dialog(app, input_image_dialog_options(),
                      {FileDialogPurpose::BindGraphInput{std::move(path), p.document_id, p.active_graph, std::move(args)}});
}

// The arguments are moved out, so the queue is used up and then cleared. A command's result is
// dropped: a failed one does not keep the later ones from running.
void run_queued(OlvenicApp& app, PendingGraphCommands& pending) {
  for (PendingGraphCommand& c : pending.commands) {
    if (c.id == kPickInputImage) ask_for_input_image(app, std::move(c.args));
    else (void)run_document_command(app.shell, c.id, std::move(c.args));
  }
  pending.commands.clear();
}

}  // namespace graph_properties_detail

vrell::FileDialogRequest input_image_dialog_options() {
  return file_dialog_add_filter(vrell::FileDialogRequest(vrell::FileDialogKind::OpenFile), "Images",
                                std::vector<std::string>(kInputImageExtensions.begin(), kInputImageExtensions.end()));
}

// ---------------------------------------------------------------------------
// Input parameters

std::vector<std::size_t> grouped_input_order(std::span<const ExposedParameter> inputs) {
  // Each input not yet placed opens its group and pulls in the later members. Groups A, "", A, B
  // give the order 0, 2, 1, 3: the first pass takes 0 and 2, the next 1, and the last 3. The
  // result holds each index exactly once, and members of a group stand next to each other, which
  // the headers rely on.
  std::vector<std::size_t> order;
  order.reserve(inputs.size());
  std::vector<bool> placed(inputs.size(), false);
  for (std::size_t first = 0; first < inputs.size(); ++first) {
    // Already drawn in by an earlier member of its group.
    if (placed[first]) continue;
    for (std::size_t i = first; i < inputs.size(); ++i) {
      if (placed[i] || inputs[i].group != inputs[first].group) continue;
      placed[i] = true;
      order.push_back(i);
    }
  }
  return order;
}

void preset_list(tk::Ui& ui, const Graph& graph, PendingGraphCommands& pending) {
  using namespace graph_properties_detail;
  if (graph.presets.empty()) {
    tk::label(ui, tr("No presets yet"));
    return;
  }
  for (std::size_t i = 0; i < graph.presets.size(); ++i) {
    // Salted with the index, so that entries with equal names still get different ids.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(i));
    // A list entry (not a framed button), so that a click closes the list.
    if (tk::selectable_label(ui, false, graph.presets[i].name, tk::AccessRole::Button).primary_clicked())
      queue_graph_command(pending, "graph.preset.apply", name_args(graph.presets[i].name));
  }
}

// Also enters the width of the name field, which leaves room for both buttons.
constexpr float kPresetButtonSize = 20.f;

// The field edits `name` in place, so the caller must pass a string that outlives the frame, or
// the typed text is lost.
void preset_bar(const Graph& graph, PendingGraphCommands& pending, std::string& name, tk::Ui& ui) {
  using namespace graph_properties_detail;
  tk::ComboBox presets;
  presets.id_salt = "presets";
  presets.width = 110.f;
  presets.selected_text = tr("Presets");
  presets.accessible_name = "Presets";
  presets.show(ui, [&](tk::Ui& list) { preset_list(list, graph, pending); });

  tk::TextEdit field = tk::TextEdit::singleline(name);
  field.hint = tr("Preset name");
  field.label = "Preset name";
  // The field gives up to a third of its width before the bar wraps, so
  // that a panel of the usual width keeps the bar on one line.
  const float gap = ui.style().spacing.item_spacing.x;
  // Takes off a gap, then two buttons with a gap each. With a gap of 8, 200 points leave 136 and
  // give 90, 140 leave 76 and give 76, and 120 leave 56 and give 60, at which point the bar wraps.
  field.desired_width = std::clamp(ui.available_width() - gap - 2.f * (kPresetButtonSize + gap), 60.f, 90.f);
  field.id = ui.make_id("preset-name-field");
  field.show(ui);

  // The button call must stand first in the condition: it also draws the button, which would
  // vanish for a blank name if the name were tested before it.
  if (gui::icon_button(ui, kSaveGlyph, tr("Save preset"), kPresetButtonSize, false).primary_clicked() && !is_blank(name))
    queue_graph_command(pending, "graph.preset.save", name_args(name));
  if (gui::icon_button(ui, kCloseGlyph, tr("Delete preset"), kPresetButtonSize, false).primary_clicked() && !is_blank(name))
    queue_graph_command(pending, "graph.preset.delete", name_args(name));
}

void graph_inputs_section(const Graph& graph, tk::Ui& ui, tk::Color32 hint_color, PendingGraphCommands& pending) {
  using namespace graph_properties_detail;
  ui.add_space(3.f);
  if (!graph.exposed.empty()) {
    // Kept in the toolkit's memory because the panel is rebuilt each frame; the reference is used
    // only while this bar is drawn.
    PresetName& name =
        ui.ctx().data().get_or_insert_with<PresetName>(ui.make_id("preset-name"), [] { return PresetName{}; });
    // In a narrow panel the field and its buttons go to the next line
    // rather than past the panel's edge.
    ui.horizontal_wrapped([&](tk::Ui& row) { preset_bar(graph, pending, name.text, row); });
  } else {
    property_label(ui, tr("Right-click a node parameter > Expose as graph input"), 11.f, hint_color);
  }
  // Members of a group are adjacent in this order, so comparing with the previous input's group is
  // enough to print each header once.
  const std::vector<std::size_t> order = grouped_input_order(graph.exposed);
  const std::string* previous_group = nullptr;
  for (std::size_t i : order) {
    const ExposedParameter& input = graph.exposed[i];
    if (!input.group.empty() && (previous_group == nullptr || *previous_group != input.group))
      sized_strong_text(ui, input.group, 10.5f, hint_color);
    // Points into the graph's own list rather than copying the text, which holds because commands
    // wait in the queue until drawing is over.
    previous_group = &input.group;
    // Null when the graph stores no value for this input; the row then shows the input's default.
    const Value* stored = graph.input_value(input.id);
    graph_input_row(ui, input, stored != nullptr ? *stored : input.default_value, pending);
  }
  ui.add_space(6.f);
}

// ---------------------------------------------------------------------------
// Input previews

void input_preview_picker(tk::Ui& ui, const ImageInput& input, const std::string* assigned,
                          std::span<const Resource> resources, PendingGraphCommands& pending) {
  using namespace graph_properties_detail;
  tk::label(ui, input.identifier);
  tk::ComboBox box;
  box.id = ui.make_id("input-preview").with(input.identifier);
  box.width = 120.f;
  // Shows the bound name even if the package has no resource so called; in that case no entry of
  // the list is marked as selected.
  box.selected_text = assigned != nullptr ? std::string_view(*assigned) : tr("None");
  box.accessible_name = input.identifier;
  box.show(ui, [&](tk::Ui& list) {
    if (tk::selectable_label(list, assigned == nullptr, tr("None")).primary_clicked())
      queue_graph_command(pending, "graph.input.unbind", identifier_args(input.identifier));
    for (std::size_t i = 0; i < resources.size(); ++i) {
      // The index keeps the ids of resources with equal names apart; the binding itself goes by
      // name.
      tk::IdScope scope(list, static_cast<std::uint64_t>(i));
      const bool selected = assigned != nullptr && *assigned == resources[i].name;
      if (!tk::selectable_label(list, selected, resources[i].name).primary_clicked()) continue;
      queue_graph_command(pending, "graph.input.bind",
                          Json(JsonObject::from_sorted_entries({{"identifier", Json(input.identifier)},
                                                                {"resource", Json(resources[i].name)}})));
    }
  });
  if (gui::icon_button(ui, kPickGlyph, tr("Pick an image file (a mesh map baked in Dunmere)"), 18.f, false)
          .primary_clicked())
    queue_graph_command(pending, kPickInputImage, identifier_args(input.identifier));
}

void input_preview_rows(std::span<const ImageInput> inputs, const Graph& graph, std::span<const Resource> resources,
                        PendingGraphCommands& pending, tk::Ui& ui) {
  ui.add_space(3.f);
  for (const ImageInput& input : inputs) {
    // Maps an input's identifier to a resource name. The picker gets a null pointer for an unbound
    // input, which it tells apart from a bound name.
    const auto it = graph.inputImages.find(input.identifier);
    const std::string* assigned = it != graph.inputImages.end() ? &it->second : nullptr;
    // Without the scope, the pick buttons of different rows would be built under the same parent
    // id.
    tk::IdScope scope(ui, input.identifier);
    ui.horizontal([&](tk::Ui& row) { input_preview_picker(row, input, assigned, resources, pending); });
  }
  ui.add_space(6.f);
}

// ---------------------------------------------------------------------------
// Outputs

std::int32_t output_usage_number(const Node& node) {
  // The value is tested type by type, so a usage stored as another type still yields a number.
  // Negative integers pass through unchanged and are left to the label lookup.
  const auto it = node.params.find("usage");
  if (it == node.params.end()) return 0;
  const Value& v = it->second;
  if (const auto* i = v.as_int()) return *i;
  if (const auto* i = v.as_int2()) return (*i)[0];
  if (const auto* i = v.as_int3()) return (*i)[0];
  if (const auto* i = v.as_int4()) return (*i)[0];
  // NaN and infinities are sorted out before rounding; a finite value too large for the type is
  // left to the saturating conversion. 2.6 gives 3.
  if (const auto* f = v.as_float()) return std::isfinite(*f) ? saturating_round<std::int32_t>(*f) : 0;
  // An index above 0x7fffffff would turn negative in the cast, so 0x80000000 gives 0.
  if (const auto* e = v.as_enum()) return *e > 0x7fffffffu ? 0 : static_cast<std::int32_t>(*e);
  if (const auto* b = v.as_bool()) return *b ? 1 : 0;
  return 0;
}

std::string_view output_usage_label(const Node& node) {
  const std::int32_t n = output_usage_number(node);
  // The sign is tested before the cast to an unsigned type. Number 3 reads table entry 3, while -1
  // and anything from `usage_count` up read the "Any" entry, so the table is never indexed out of
  // range.
  if (n < 0 || static_cast<std::size_t>(n) >= usage_count) return usage_table[Usage::any_index].label;
  return usage_table[static_cast<std::size_t>(n)].label;
}

void output_usage_rows(const Graph& graph, std::optional<std::uint64_t> shown_node, PendingGraphCommands& pending,
                       tk::Ui& ui) {
  using namespace graph_properties_detail;
  ui.add_space(3.f);
  // A row narrower than its text ends in "…" and shows it all on hover.
  for (const Node& node : graph.nodes) {
    if (node.def != "output") continue;
    const tk::JoinedText text{kGraphOutputGlyph, "  ", output_usage_label(node), " | ", node_identifier(node)};
    // The node id keeps rows apart whose label and identifier read the same.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(node.id));
    // An empty `shown_node` equals no id, so no row is selected then.
    const bool selected = shown_node == static_cast<std::uint64_t>(node.id);
    if (tk::selectable_label_elided(ui, selected, text).primary_clicked())
      queue_graph_command(pending, "view.2d",
                          Json(JsonObject::from_sorted_entries({{"node", Json(static_cast<std::uint64_t>(node.id))}})));
  }
  ui.add_space(6.f);
}

// ---------------------------------------------------------------------------

void graph_properties(OlvenicApp& app, tk::Ui& ui, std::uint64_t document, std::size_t graph) {
  using namespace graph_properties_detail;
  AppShell& shell = app.shell;
  Session& s = app.session;
  // 1. An edit typed into another graph's panel is saved first.
  if (const auto& edit = shell.pending_graph_attribute_edit;
      edit && (edit->document != document || edit->graph != static_cast<std::uint64_t>(graph)))
    commit_attribute_edit(shell);
  // Fixes the target to the graph shown here, whichever graph is active in the session.
  PendingGraphCommands pending{document, static_cast<std::uint64_t>(graph), {}};
  // 2. Attributes; an edit whose field lost the focus is saved at once.
  if (auto found = s.find_package(document, graph); found && *found != nullptr) {
    const Graph& g = **found;
    property_section(ui, "Attributes", "graph-attributes",
                     [&](tk::Ui& body) { graph_attribute_rows(body, g, document, graph, shell); });
    // Read again after the rows, which were given the shell and may have changed the pending edit.
    if (const auto& edit = shell.pending_graph_attribute_edit; edit && ui.ctx().focused().value() != edit->field_id)
      commit_attribute_edit(shell);
  }
  // 3. The commit may have changed the document: look again.
  auto found = s.find_package(document, graph);
  if (!found || *found == nullptr) {
    tk::label(ui, tr("No graph is open"));
    return;
  }
  const Graph& g = **found;
  // Returning without running the queue loses nothing: no section that fills it has been drawn
  // yet.
  if (g.function) return;
  property_section(ui, "Base parameters", "graph-base-parameters",
                   [&](tk::Ui& body) { graph_settings_rows(g, body, pending); });
  // The resources and the 2D view's node used below come from the session's current package, so
  // they fit only its active graph. The document id is compared as well, because a parked package
  // can have a graph with the same index.
  const bool active = s.package_open && s.package.document_id == document && s.package.active_graph == graph;
  if (active) {
    const tk::Color32 hint = theme_colors(ui.ctx()).colors[slot::text_muted];
    property_section(ui, "Input parameters", "graph-inputs",
                     [&](tk::Ui& body) { graph_inputs_section(g, body, hint, pending); });
    const std::vector<ImageInput> images = list_image_inputs(g);
    if (!images.empty())
      property_section(ui, "Input previews", "graph-input-previews", [&](tk::Ui& body) {
        input_preview_rows(images, g, s.package.document.resources, pending, body);
      });
    property_section(ui, "Outputs", "graph-outputs",
                     [&](tk::Ui& body) { output_usage_rows(g, s.package.view_2d.node, pending, body); });
  }
  // Must stay last: a command may change the document, after which `g` and the image inputs can no
  // longer be relied on.
  run_queued(app, pending);
}

}  // namespace olv::gui
