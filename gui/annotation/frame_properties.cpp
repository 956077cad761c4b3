/*
 * Draws the editable fields of one frame from by-value copies and turns each reported change into
 * its own command. A widget first updates its local copy, then that new value is sent through
 * edit_frame; the colour row is the exception and is handed the app and frame id itself.
 */
#include "gui/annotation/frame_properties.hpp"

#include <utility>

#include "core/json.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/property_rows.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace frame_properties_detail {

// `value` arrives as ready-made Json because the members differ in type: a bool for the
// visibility, a string for the texts.
void edit_frame(AppShell& app, std::uint64_t frame, std::string_view member, Json value) {
  JsonObject args;
  args.insert_or_assign("id", Json(frame));
  args.insert_or_assign(std::string(member), std::move(value));
  (void)run_document_command(app, "graph.frame.edit", Json(std::move(args)));
}

}  // namespace frame_properties_detail

void frame_properties(tk::Ui& ui, std::string title, bool title_visible, std::string description, Float4 color,
                      AppShell& app, std::uint64_t frame) {
  using namespace frame_properties_detail;
  ui.add_space(3.f);
  // The checkbox flips `title_visible` while the condition is evaluated, so the value sent below
  // is already the new one.
  if (tk::checkbox(ui, title_visible, tr("Title Visible")).changed)
    edit_frame(app, frame, "titleVisible", Json(title_visible));

  tk::label(ui, tr("Title"));
  tk::TextEdit title_field = tk::TextEdit::singleline(title);
  title_field.label = "Frame title";
  title_field.id = ui.make_id("frame-title");
  if (title_field.show(ui).response.changed) edit_frame(app, frame, "title", Json(title));
  ui.add_space(8.f);

  // The row's result is discarded and no edit_frame call follows.
  ui.horizontal([&](tk::Ui& row) { (void)frame_colour_row(app, row, frame, color); });
  ui.add_space(8.f);

  tk::label(ui, tr("Description"));
  tk::TextEdit description_field = tk::TextEdit::multi(description, 8);
  description_field.desired_width = ui.available_width();
  description_field.label = "Frame description";
  description_field.id = ui.make_id("frame-description");
  if (description_field.show(ui).response.changed) edit_frame(app, frame, "description", Json(description));
  ui.add_space(6.f);
}

}  // namespace olv::gui
