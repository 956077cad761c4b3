// The second gallery page.
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery_windows.hpp"

#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/windows.hpp"

namespace vrell::tk {

// Widgets that open something come before the code that shows it, so a click on About or
// Confirm... takes effect within the same call. Flags in the state keep the window and the modal
// open between calls.
void show_windows_gallery(Ui& ui, WindowsGalleryState& s) {
  Context& ctx = ui.ctx();
  menu_bar(ui, [&](Ui& bar) {
    menu_button(bar, "File", [&](Ui& m) {
      if (menu_item(m, "New graph", "Ctrl+N").primary_clicked()) s.log.push_back("new graph");
      submenu_button(m, "Export", [&](Ui& sub) {
        for (const char* f : {"PNG", "EXR"})
          if (menu_item(sub, f).primary_clicked()) s.log.push_back(std::string("export ") + f);
      });
      menu_separator(m);
      // The item gets a copy of the flag for its tick, so the click has to flip the state here.
      if (MenuItem{"Snap to grid", "", true, s.snap}.show(m).primary_clicked()) s.snap = !s.snap;
      menu_item(m, "Exit", "", false);
    });
    menu_button(bar, "Help", [&](Ui& m) {
      if (menu_item(m, "About").primary_clicked()) s.about_open = true;
    });
  });

  // A bare region that senses clicks. It draws nothing by itself, so the outline, the text and the
  // accessibility entry are added by hand below.
  Response area = ui.allocate_response_with_id({260.f, 60.f}, ui.make_id("context-area"), Sense::clicks());
  ui.painter().rect_stroke(area.rect, CornerRadius::same(4.f), ui.style().visuals.widgets.inactive.bg_stroke);
  ui.painter().text(area.rect.center(), Align2::center_center(), "Right-click here", ui.style().font(TextStyle::body()),
                    ui.style().visuals.widgets.noninteractive.fg_stroke.color);
  ctx.describe_widget(area, AccessRole::Group, "Context area");
  context_menu(ui, area, [&](Ui& m) {
    if (menu_item(m, "Rename").primary_clicked()) s.log.push_back("rename");
    if (menu_item(m, "Delete", "Del").primary_clicked()) s.log.push_back("delete");
  });

  if (color_swatch(ui, "Base colour", s.color, 80.f).changed) s.log.push_back("colour");

  // Two kinds of payload, each with the zone that takes it.
  ui.horizontal([&](Ui& row) {
    Response g = button(row, "Graph 2");
    // A second interaction over the button's rectangle, under its own id, senses drags, so
    // dragging is followed apart from the button's clicks.
    Response g_drag = row.interact(g.rect, row.make_id("drag-graph"), Sense::drags());
    drag_source(ctx, g_drag, GalleryGraph{2});
    Response n = button(row, "Note");
    Response n_drag = row.interact(n.rect, row.make_id("drag-note"), Sense::drags());
    drag_source(ctx, n_drag, GalleryNote{"hello"});
  });
  // The payload's type decides which zone takes it: this one is for GalleryGraph, the next for
  // GalleryNote.
  auto graphs = drop_zone<GalleryGraph>(ui, ui.make_id("graph-zone"), [](Ui& z) { label(z, "Drop a graph here"); });
  // Set only when something was dropped; Graph 2 carries index 2 and logs "graph 2".
  if (graphs.dropped) s.log.push_back("graph " + std::to_string(graphs.dropped->index));
  auto notes = drop_zone<GalleryNote>(ui, ui.make_id("note-zone"), [](Ui& z) { label(z, "Drop a note here"); });
  if (notes.dropped) s.log.push_back("note " + notes.dropped->text);

  if (button(ui, "Confirm...").primary_clicked()) s.confirm_open = true;

  if (s.about_open) {
    bool open = true;
    Window w{.title = "About", .id = Id::of("gallery-about"), .default_size = {300.f, 160.f}};
    // The window reports closing through this pointer, so the local must live until show returns;
    // its value is then copied back to the state.
    w.open = &open;
    w.show(ctx, [&](Ui& body) {
      label(body, "A gallery of windows and menus.");
      if (button(body, "Log").primary_clicked()) s.log.push_back("about log");
    });
    s.about_open = open;
  }
  if (s.confirm_open) {
    // OK and Cancel both clear the flag, but only OK logs "confirmed".
    const ModalOutput out = Modal{.id = Id::of("gallery-confirm")}.show(ctx, [&](Ui& body) {
      label(body, "Apply the change?");
      body.horizontal([&](Ui& row) {
        if (button(row, "OK").primary_clicked()) {
          s.log.push_back("confirmed");
          s.confirm_open = false;
        }
        if (button(row, "Cancel").primary_clicked()) s.confirm_open = false;
      });
    });
    // Covers a close that the modal itself asks for, without either button; nothing is logged
    // then.
    if (out.should_close) s.confirm_open = false;
  }
}

}  // namespace vrell::tk
