/*
 * Draws the row of a function-valued parameter and keeps the text of its JSON form between frames.
 * The text lives in the toolkit's memory under a key made from node and parameter, which the
 * section and its buttons both compute to reach the same entry. Until the user types, the entry
 * follows the document's function; from then on it is left alone until a button removes it.
 * Applying parses the text and sends the result as a document command.
 */
#include "gui/property/function_parameter_row.hpp"

#include <string>

#include "gui/function/function_editor_open.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace function_parameter_row_detail {

constexpr float kNodeCountTextSize = 10.5f;

// The "As JSON" text of one parameter: the document's function as last
// written (kept so that an unchanged function is not written again every
// frame), or the user's edit of it.
struct FunctionJsonText {
  FunctionGraph shown;
  std::string text;
  bool edited = false;
};

// Built from fixed parts and not from the surrounding `Ui`, so an entry is found again wherever
// the row is drawn.
tk::Id keyed(std::string_view prefix, NodeId node, std::string_view parameter) {
  return tk::Id::of(prefix).with(static_cast<std::uint64_t>(node)).with(parameter);
}

void small_muted_label(tk::Ui& ui, std::string_view text) {
  tk::Context& ctx = ui.ctx();
  const tk::Color32 color = theme_colors(ctx).colors[slot::text_muted];
  // The text is laid out first because its size decides how much space to allocate.
  auto galley = ctx.layout(text, tk::FontId{kNodeCountTextSize, tk::FontFamily::Proportional}, color);
  const tk::Response r = ui.allocate_response(galley->size, tk::Sense::hover());
  ui.painter().galley(r.rect.min, galley, color);
  ctx.describe_widget(r, tk::AccessRole::Label, text);
}

}  // namespace function_parameter_row_detail

tk::Id function_edit_id(NodeId node, std::string_view parameter) { return function_parameter_row_detail::keyed("fn-edit", node, parameter); }

void function_parameter_row(AppShell& app, tk::Ui& ui, NodeId node, std::string_view parameter,
                            const FunctionGraph& function) {
  using namespace function_parameter_row_detail;
  tk::IdScope scope(ui, "function-parameter");
  tk::IdScope param_scope(ui, parameter);
  std::string caption;
  caption.append(kEditFunctionGlyph).append("  ").append(tr("Edit function graph..."));
  tk::Button open = accent_button(ui, caption);
  open.id = ui.make_id("edit-function");
  if (open.show(ui).primary_clicked())
    open_function_editor(app, FunctionGraphTarget{FunctionGraphTarget::Parameter{node, std::string(parameter)}});

  small_muted_label(ui, std::to_string(function.nodes.size()) + " " + std::string(tr("function nodes")));

  tk::CollapsingHeader section;
  section.text = tr("As JSON");
  section.id = keyed("fn-json", node, parameter);
  section.show(ui, [&](tk::Ui& body) { function_json_section(app, body, node, parameter, function); });
}

void function_json_section(AppShell& app, tk::Ui& ui, NodeId node, std::string_view parameter,
                           const FunctionGraph& function) {
  using namespace function_parameter_row_detail;
  tk::Context& ctx = ui.ctx();
  const tk::Id key = function_edit_id(node, parameter);
  FunctionJsonText* memo = ctx.data().get<FunctionJsonText>(key);
  // Text is written for a first showing or when the document's function has changed. Edited text
  // is kept even then, so an undo elsewhere does not wipe what the user is typing.
  if (memo == nullptr || (!memo->edited && !(memo->shown == function))) {
    ctx.data().insert(key, FunctionJsonText{function, function_graph_to_pretty_json_text(function), false});
    // Fetched again, since the earlier pointer was null or referred to the entry just replaced.
    memo = ctx.data().get<FunctionJsonText>(key);
  }
  tk::TextEdit field = tk::TextEdit::multi(memo->text, 8);
  field.font = tk::TextStyle::monospace();
  field.desired_width = ui.available_width();
  field.label = "As JSON";
  field.id = key.with("field");
  if (field.show(ui).response.changed) memo->edited = true;
  // Comes last because both buttons can remove the entry `memo` points to.
  function_json_buttons(app, ui, node, parameter, function);
}

void function_json_buttons(AppShell& app, tk::Ui& ui, NodeId node, std::string_view parameter,
                           const FunctionGraph& function) {
  using namespace function_parameter_row_detail;
  tk::Context& ctx = ui.ctx();
  const tk::Id key = function_edit_id(node, parameter);
  ui.horizontal([&](tk::Ui& row) {
    if (tk::button(row, tr("Apply")).primary_clicked()) {
      const FunctionJsonText* memo = ctx.data().get<FunctionJsonText>(key);
      // A copy, so parsing does not depend on the stored entry; without an edit the document's
      // function is written out and applied as it is.
      const std::string text = memo != nullptr && memo->edited ? memo->text : function_graph_to_pretty_json_text(function);
      std::expected<FunctionGraph, std::string> read = function_graph_from_json_text(text);
      if (!read) {
        // The text stays, so that it can be corrected.
        if (app.push_error_toast) app.push_error_toast(app, std::string(tr("Bad function")) + ": " + read.error());
      } else {
        JsonObject args;
        args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node)));
        args.insert_or_assign("param", Json(std::string(parameter)));
        args.insert_or_assign("value", value_to_json_value(Value::of_function(std::move(*read))));
        // The command may replace the function that `function` refers to, so nothing below reads
        // it; `key` was computed beforehand.
        run_document_command(app, "graph.node.param", Json(std::move(args)));
        // Refused or not, the section shows the document's function again.
        ctx.data().remove<FunctionJsonText>(key);
      }
    }
    // With the entry gone, the next frame that draws the section writes the text anew from the
    // document.
    if (tk::button(row, tr("Revert")).primary_clicked()) ctx.data().remove<FunctionJsonText>(key);
  });
}

}  // namespace olv::gui
