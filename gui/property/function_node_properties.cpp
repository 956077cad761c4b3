/*
 * Picks what the Properties panel shows for the function editor and draws the editable value of a
 * function node. The choice falls from the shown function node to the active graph or the node
 * that owns the function, and ends at a plain label. Value controls work on a local copy, and a
 * change reaches the document only through `run_function_edit` at the end of the node's drawing.
 * That call borrows the editor state out of the app, so the state must be put back afterwards.
 */
#include "gui/property/function_node_properties.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "engine/session.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/panel_lookups.hpp"
#include "gui/graph/pick_rows.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/node_sections.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/property/value_editors.hpp"
#include "gui/shell/app.hpp"
#include "gui/widgets/widgets.hpp"
#include "nodes/function/graph.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace function_node_properties_detail {

constexpr tk::Color32 kWarning = tk::Color32::rgb(255, 90, 180);
constexpr float kMinFieldWidth = 40.f;
constexpr float kPopupWidth = 200.f;
constexpr float kPopupHeight = 240.f;

// The owner node shown in place of an unselected function node, kept
// between frames so that a steady frame copies nothing.
struct ShownOwner {
  Node node;
};

// Whether the variable popup was open when its button was pressed.
struct OpenAtPress {
  bool open = false;
};

// "get_float1" and "isdefined" pass, so their text gets the variable field; "set" does not and
// keeps the plain value editor.
bool reads_a_variable(std::string_view op) { return (op.size() > 3 && op.starts_with("get_")) || op == "isdefined"; }

}  // namespace function_node_properties_detail

void function_variable_field(tk::Ui& ui, std::string& text, std::uint32_t node, bool& changed,
                             const std::function<std::vector<std::string>()>& suggestions) {
  using namespace function_node_properties_detail;
  tk::Context& ctx = ui.ctx();
  const float h = ui.style().spacing.interact_size.y;
  const tk::Rect avail = ui.available_rect();
  // The button is a square of the row height, taken off the field. With h = 24, 200 points give a
  // field of 176; 50 points would leave 26, so the minimum of 40 applies and the row becomes 64
  // wide.
  const float field_width = std::max(avail.width() - h, kMinFieldWidth);
  // Field and button side by side with no gap between them.
  tk::Ui field_ui = ui.child_in(tk::Rect::from_min_size(avail.min, {field_width, h}), tk::Layout::left_to_right());
  tk::TextEdit field = tk::TextEdit::singleline(text);
  field.hint = tr("Variable name");
  field.label = tr("Variable name");
  field.desired_width = field_width;
  // The node id is part of the widget id, so cursor and focus state kept under it does not pass to
  // the next node shown.
  field.id = ui.make_id("variable-name").with(static_cast<std::uint64_t>(node));
  if (field.show(field_ui).response.changed) changed = true;
  const tk::Rect field_rect = field_ui.min_rect();

  tk::Ui button_ui = ui.child_in(tk::Rect::from_min_size({field_rect.max.x, avail.min.y}, {h, h}),
                                 tk::Layout::left_to_right());
  const std::string_view choose = tr("Choose variable");
  const tk::Response button = gui::icon_button(button_ui, "\uE136", choose, h, false);
  ui.advance_past(field_rect.union_with(button.rect));

  // The open popup closes on any press outside it, the button's too: a
  // click on the button toggles the state the popup had when it was pressed.
  const tk::Id popup = button.id.with("variables");
  if (button.hovered && ctx.input().pointer().button_pressed(tk::PointerButton::Primary))
    ctx.data().insert(popup, OpenAtPress{ctx.is_popup_open(popup)});
  if (button.primary_clicked()) {
    const OpenAtPress* at = ctx.data().get<OpenAtPress>(popup);
    // A click made without the pointer has no press to record, so the popup's present state
    // counts. For a pointer click the recorded state counts, because the press itself has already
    // closed an open popup and the present state would make it open again.
    const bool was_open = button.fake_primary_click ? ctx.is_popup_open(popup) : at != nullptr && at->open;
    if (was_open) ctx.close_popup(popup);
    else ctx.open_popup(popup);
    // Clears the record once it is used, so a later click cannot act on an old press.
    ctx.data().insert(popup, OpenAtPress{});
  }
  if (!ctx.is_popup_open(popup)) return;
  if (auto area = tk::menu_detail::begin_menu(ctx, popup, button.rect.left_bottom(), kPopupWidth, true, choose)) {
    const std::vector<std::string> names = suggestions();
    tk::ScrollArea scroll;
    scroll.id_salt = "variables";
    scroll.name = "Suggested variables";
    scroll.max_height = kPopupHeight;
    // A chosen row closes the popup.
    scroll.show(area->content, [&](tk::Ui& list) { variable_suggestion_rows(list, names, text, changed); });
    tk::menu_detail::end_menu(ctx, *area);
  }
}

void function_node_properties(OlvenicApp& app, tk::Ui& ui, const FunctionGraph& graph, const FunctionNode& node) {
  using namespace function_node_properties_detail;
  tk::heading(ui, tr(function_node::label(node)));
  if (function_graph::output_node(graph) == &node) tk::label(ui, tr("Output node"));
  if (node.instance) {
    const std::string_view package = node.instance->package.empty() ? tr("This package")
                                                                     : std::string_view(node.instance->package);
    std::string source(tr("Source: {}"));
    if (const std::size_t at = source.find("{}"); at != std::string::npos) source.replace(at, 2, package);
    tk::label(ui, source);
    tk::label(ui, node.instance->graph);
    if (const std::string* failure = node.resolved_source.failure()) tk::label(ui, *failure, tk::TextStyle::body(), kWarning);
  }
  if (node.missing) {
    tk::label(ui, tr("Missing function operation"), tk::TextStyle::body(), kWarning);
    return;
  }
  if (!node.value) return;
  // The graph is const here, so the controls change this copy. `as_text` points into it, which
  // lets the name field write straight to the value that is sent below.
  Value value = *node.value;
  bool changed = false;
  FunctionEditorState& editor = *app.function_editor;
  if (std::string* text = value.as_text(); text != nullptr && reads_a_variable(node.op)) {
    const std::optional<FunctionGraphTarget> target = function_editor_target(editor);
    const std::uint32_t id = node.id;
    // Taken before the field is drawn, because drawing moves the available area down; the recorded
    // row runs from this top edge to the bottom reached afterwards.
    const tk::Rect before = ui.available_rect();
    function_variable_field(ui, *text, id, changed, [&]() -> std::vector<std::string> {
      if (!target) return {};
      return function_node_variables(app.session, *target, id).value_or(std::vector<std::string>{});
    });
    record_property_row(ui.ctx(), "Variable name",
                        tk::Rect{before.min, {before.max.x, ui.min_rect().max.y}});
  } else {
    const tk::Rect row = ui.horizontal_wrapped([&](tk::Ui& r) {
      changed = vector_value_editor(r, value);
      return r.min_rect();
    });
    record_property_row(ui.ctx(), "Value", row);
  }
  if (!changed) return;
  // The editor's state is lent to the edit and put back, keeping its
  // selection and camera.
  FunctionEditorState lent = std::move(editor);
  app.function_editor.reset();
  // The edit may change the graph that `graph` and `node` refer to. The id is read while the edit
  // is built, and neither reference may be used after this call.
  run_function_edit(lent, app.shell, FunctionEdit{FunctionEdit::SetValue{node.id, std::move(value)}}, true);
  app.function_editor = std::move(lent);
}

void function_graph_properties(OlvenicApp& app, tk::Ui& ui, const PropertiesHooks& hooks) {
  using namespace function_node_properties_detail;
  if (!app.function_editor) {
    tk::label(ui, tr("Select a node"));
    return;
  }
  const FunctionEditorState& editor = *app.function_editor;
  if (const FunctionGraph* graph = resolve_function_target(editor, app.shell)) {
    // The newest selected node wins, and the current node counts only while nothing is selected.
    // With selection {4, 7} and current node 2, node 7 is looked up; if it is gone, node 2 is not
    // tried and the panel falls through to the function's owner.
    const std::optional<std::uint32_t> shown =
        editor.selection.empty() ? editor.current_node : std::optional<std::uint32_t>(editor.selection.back());
    const auto found = shown ? std::ranges::find(graph->nodes, *shown, &FunctionNode::id) : graph->nodes.end();
    if (found != graph->nodes.end()) {
      const FunctionNode* node = &*found;
      ui.with_id(static_cast<std::uint64_t>(node->id),
                 [&](tk::Ui& scoped) { function_node_properties(app, scoped, *graph, *node); });
      return;
    }
  }
  PackageState& pkg = app.session.package;
  if (std::holds_alternative<FunctionTargetKind::Graph>(editor.target.kind)) {
    show_graph_properties(app.shell, ui, pkg.document_id, pkg.active_graph, hooks);
    return;
  }
  const Node* owner = nullptr;
  if (editor.node && pkg.active_graph < pkg.document.graphs.size())
    owner = pkg.document.graphs[pkg.active_graph].find_node(*editor.node);
  if (owner == nullptr) {
    tk::label(ui, tr("Select a node"));
    return;
  }
  ui.with_id(static_cast<std::uint64_t>(owner->id), [&](tk::Ui& scoped) {
    ShownOwner& copy =
        scoped.ctx().data().get_or_insert_with<ShownOwner>(scoped.make_id("owner-node"), [] { return ShownOwner{}; });
    // Compared first, so the node is copied only in a frame where it differs from the one kept.
    if (!(copy.node == *owner)) copy.node = *owner;
    node_property_sections(app.shell, scoped, copy.node);
  });
}

}  // namespace olv::gui
