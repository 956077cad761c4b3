/*
 * Draws a fixed sample screen of panels, a framed group, a notes field and, while the state asks
 * for it, a toast. The widgets edit the caller's state in place, and the results of the panels,
 * the link and the toast are stored back into it on each call.
 */
#include "vrell-libs/toolkit/widgets/gallery_containers.hpp"

namespace vrell::tk {

void show_containers_gallery(Context& ctx, ContainersGalleryState& s) {
  s.menu = Panel::top(Id::of("gallery-menu"), 28.f).show(ctx, [&](Ui& bar) {
    bar.horizontal([&](Ui& row) {
      strong(row, "Olvenic");
      button(row, "File");
      button(row, "Edit");
    });
  });
  s.status_bar = Panel::bottom(Id::of("gallery-status")).show(ctx, [&](Ui& bar) { label(bar, s.status); });
  s.side = Panel::left(Id::of("gallery-side"), 220.f).show(ctx, [&](Ui& side) {
    strong(side, "Parameters");
    Grid("params").striped(true).show(side, [&](Ui& g) {
      label(g, "Scale");
      slider(g, s.scale, 0.0, 4.0, "");
      g.end_row();
      label(g, "Count");
      drag_value(g, s.count, 0.1, "Count");
      g.end_row();
      label(g, "Seed");
      label(g, "1234");
      g.end_row();
    });
  });
  Ui central = central_ui(ctx);
  BoxFrame::group(ctx.style()).show(central, [&](Ui& group) {
    Label version;
    version.text = "Version 2.4.1";
    // The accessible name differs from the drawn text on purpose here, showing that the two are
    // set apart.
    version.accessible_name = "Version";
    version.selectable = true;
    version.show(group);
    s.link = hyperlink(group, "Release notes", "https://example.org/notes");
  });
  TextEdit notes = TextEdit::multi(s.notes, 3);
  notes.label = "Notes";
  notes.desired_width = 240.f;
  notes.show(central);
  if (s.show_toast) {
    Area toast;
    toast.id = Id::of("gallery-toast");
    toast.anchor = {Align::Max, Align::Max};
    toast.offset = {-16.f, -36.f};
    toast.frame = BoxFrame::popup(ctx.style());
    s.toast = toast.show(ctx, [&](Ui& t) {
      t.horizontal([&](Ui& row) {
        label(row, "Saved");
        // Clearing the flag doesn't cut this frame short: the toast is still finished, and the
        // next call skips it.
        if (button(row, "Dismiss").primary_clicked()) s.show_toast = false;
      });
    });
  }
}

}  // namespace vrell::tk
