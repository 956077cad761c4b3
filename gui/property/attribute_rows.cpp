/*
 * Draws the attribute rows from fixed tables of key, label and line count, keeping no state of its
 * own. In each frame a row copies the stored value into a local string, replaces it with the
 * pending text if the row owns the pending edit, and shows the field on that copy. Only a change
 * reported by the field is written back, as a new pending edit in the shell. The field id ties a
 * row to its edit, so it must stay the same from frame to frame.
 */
#include "gui/property/attribute_rows.hpp"

#include <array>
#include <string>

#include "core/text.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace attribute_rows_detail {

struct AttributeRow {
  std::string_view key;
  std::string_view label;
  bool multiline;
};

// The order is the drawing order, and kMaterialGraphRows picks rows by position: 0 is "name" and 3
// is "label". Inserting or moving a row here means updating those positions.
constexpr std::array<AttributeRow, 9> kGraphRows{{
    {"name", "Identifier", false},
    {"description", "Description", true},
    {"category", "Category", false},
    {"label", "Label", false},
    {"author", "Author", false},
    {"authorUrl", "Author URL", false},
    {"tags", "Tags", false},
    {"group", "Group", false},
    {"userData", "User Data", false},
}};
// A material graph's rows, in this order.
constexpr std::array<std::size_t, 2> kMaterialGraphRows{0, 3};

constexpr std::array<AttributeRow, 2> kFolderRows{{
    {"identifier", "Identifier", false},
    {"description", "Description", true},
}};

constexpr int kDescriptionRows = 6;

// The label, then the field; true when the field changed `text` this frame.
bool attribute_field(tk::Ui& ui, const AttributeRow& row, tk::Id id, std::string& text) {
  tk::label(ui, tr(row.label));
  tk::TextEdit field = row.multiline ? tk::TextEdit::multi(text, kDescriptionRows) : tk::TextEdit::singleline(text);
  field.id = id;
  field.label = std::string(row.label);
  field.desired_width = ui.available_width();
  const bool changed = field.show(ui).response.changed;
  ui.add_space(5.f);
  return changed;
}

}  // namespace attribute_rows_detail

// The name sits on the graph itself, the other eight keys in its attributes. The result is a view
// into `graph`, so it must not outlive the graph or a change to that string.
std::string_view graph_attribute(const Graph& graph, std::string_view key) {
  const GraphAttributes& a = graph.attributes;
  if (key == "name") return graph.name;
  if (key == "description") return a.description;
  if (key == "category") return a.category;
  if (key == "label") return a.label;
  if (key == "author") return a.author;
  if (key == "authorUrl") return a.authorUrl;
  if (key == "tags") return a.tags;
  if (key == "group") return a.group;
  if (key == "userData") return a.userData;
  return {};
}

void graph_attribute_rows(tk::Ui& ui, const Graph& graph, std::uint64_t document, std::uint64_t graph_index,
                          AppShell& app) {
  using namespace attribute_rows_detail;
  std::optional<GraphAttributeEdit>& pending = app.pending_graph_attribute_edit;
  ui.add_space(3.f);
  const auto draw = [&](const AttributeRow& row) {
    // Document, graph index and key all go into the id, so a pending edit made in one graph can't
    // show up in the same row of another.
    const tk::Id id = ui.make_id("graph-attribute").with(document).with(graph_index).with(row.key);
    const std::string_view current = graph_attribute(graph, row.key);
    std::string text(current);
    // Without this the field would fall back to the stored value on the next frame, since `text`
    // is rebuilt each time. For example, with "Wood" stored and "Wood2" pending, the row shows
    // "Wood2" only while the attribute still reads "Wood".
    if (pending && pending->field_id == id.value()) {
      if (pending->initial == current) text = pending->edited;
      else pending.reset();  // changed underneath: the edit is gone
    }
    if (!attribute_field(ui, row, id, text)) return;
    // Runs on each change, so the record always holds the newest text, while `initial` is the
    // value stored at this moment.
    pending = GraphAttributeEdit{std::string(current), std::move(text), std::string(row.key), id.value(), document,
                                 graph_index};
  };
  if (graph.function) {
    for (const AttributeRow& row : kGraphRows) draw(row);
  } else {
    for (std::size_t i : kMaterialGraphRows) draw(kGraphRows[i]);
  }
  ui.add_space(6.f);
}

void folder_attribute_rows(tk::Ui& ui, std::string_view identifier, std::string_view description,
                           std::string_view path, std::uint64_t document, AppShell& app) {
  using namespace attribute_rows_detail;
  std::optional<FolderAttributeEdit>& pending = app.pending_folder_attribute_edit;
  ui.add_space(3.f);
  for (const AttributeRow& row : kFolderRows) {
    const tk::Id id = ui.make_id("folder-attribute").with(document).with(path).with(row.key);
    // Any key but "identifier" reads the description, so a third folder row would need its own
    // case here.
    const std::string_view current = row.key == "identifier" ? identifier : description;
    std::string text(current);
    if (pending && pending->field_id == id.value()) {
      if (pending->initial == current) text = pending->edited;
      else pending.reset();
    }
    // The root Resources folder keeps its name.
    const bool locked = row.key == "identifier" && ascii_iequal(path, "resources");
    bool changed = false;
    // The disabled scope is added only when the surrounding ui is enabled; a ui that is already
    // disabled draws the field directly.
    if (locked && ui.is_enabled()) {
      ui.add_enabled(false, [&](tk::Ui& u) { changed = attribute_field(u, row, id, text); });
    } else {
      changed = attribute_field(ui, row, id, text);
    }
    if (!changed) continue;
    // There is one pending slot for all folder rows, so the other row's text has to be committed
    // before the assignment below overwrites it.
    if (pending && pending->field_id != id.value()) commit_folder_attribute_edit(app);
    app.pending_folder_attribute_edit = FolderAttributeEdit{std::string(path), std::string(current), std::move(text),
                                                            std::string(row.key), id.value(), document};
  }
  ui.add_space(6.f);
}

}  // namespace olv::gui
