/*
 * Builds the whole gallery page anew on each call from a GalleryState, which the widgets edit in
 * place. The responses that tests inspect are stored back into the same state, so the state must
 * outlive the call and holds the results of the latest frame.
 */
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery.hpp"
#include "vrell-libs/toolkit/widgets/tests/combo_texts.hpp"

namespace vrell::tk {

void show_gallery(Ui& ui, GalleryState& s) {
  heading(ui, "Gallery");
  Grid("fields").spacing({16.f, 10.f}).show(ui, [&](Ui& g) {
    label(g, "Name");
    TextEdit name = TextEdit::singleline(s.name);
    name.label = "Name";
    name.id = g.make_id("name");
    s.name_response = name.show(g).response;
    g.end_row();
    label(g, "Amount");
    DragValue dv;
    // The widget writes through this pointer, straight into the state.
    dv.value = &s.amount;
    dv.speed = 0.1;
    dv.min = 0.0;
    dv.max = 100.0;
    dv.decimals = 1;
    dv.label = "Amount";
    dv.id = g.make_id("amount");
    s.amount_response = dv.show(g);
    g.end_row();
    label(g, "Opacity");
    Slider sl;
    sl.value = &s.opacity;
    sl.text = "Opacity";
    sl.show(g);
    g.end_row();
    label(g, "Format");
    ComboBox cb;
    cb.label = "Format";
    // The state holds an index into gallery_formats(), so reordering that list changes what a
    // stored number means.
    s.format_response = show_index(cb, g, s.format, gallery_formats());
    g.end_row();
  });
  ui.horizontal([&](Ui& row) {
    checkbox(row, s.clamp, "Clamp");
    s.channels_response = checkbox_tristate(row, s.channels, "All channels");
    separator(row);
    // The log starts with one entry, "ready", so the first click adds "row 1".
    if (button(row, "Add row").primary_clicked()) s.log.push_back("row " + std::to_string(s.log.size()));
  });
  ui.horizontal([&](Ui& row) {
    for (int i = 0; i < 3; ++i) radio_value(row, s.row, i, "Choice " + std::to_string(i + 1));
    spinner(row);
  });
  separator(ui);
  ScrollArea log;
  log.id_salt = "log";
  log.name = "Log";
  log.max_height = 120.f;
  log.stick_to_bottom = true;
  log.show(ui, [&](Ui& c) {
    for (const std::string& line : s.log) label(c, line, TextStyle::monospace());
  });
  CollapsingHeader details;
  details.text = "Details";
  // Stores whether the section is open after this frame; the state does not control it.
  s.details_open = details.show(ui, [&](Ui& body) {
    TextEdit notes = TextEdit::multi(s.notes, 4);
    notes.label = "Notes";
    notes.show(body);
  }).open;
}

}  // namespace vrell::tk
