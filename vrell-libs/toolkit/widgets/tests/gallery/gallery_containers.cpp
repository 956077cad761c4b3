/*
 * Lays out the containers page from top to bottom in the central area, then shows the toast as an
 * area of its own, placed against the screen and not by the page's layout. Edits go straight into
 * the caller's state, which also keeps the link's response and the toast's output for tests.
 */
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery_containers.hpp"

#include "vrell-libs/toolkit/testing/central_ui.hpp"

namespace vrell::tk {

void show_containers_gallery(Context& ctx, ContainersGalleryState& s) {
  Ui central = central_ui(ctx);
  strong(central, "Parameters");
  Grid("params").striped(true).show(central, [&](Ui& g) {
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
  // A group: a thin stroke, rounded, small margins.
  BoxFrame frame;
  frame.inner_margin = Margin::same(6.f);
  frame.rounding = ctx.style().visuals.widgets.noninteractive.corner_radius;
  frame.stroke = ctx.style().visuals.widgets.noninteractive.bg_stroke;
  frame.show(central, [&](Ui& group) {
    Label version;
    version.text = "Version 2.4.1";
    version.accessible_name = "Version";
    version.selectable = true;
    version.show(group);
    s.link = hyperlink(group, "Release notes", "https://example.org/notes");
  });
  TextEdit notes = TextEdit::multi(s.notes, 3);
  notes.label = "Notes";
  notes.desired_width = 240.f;
  notes.show(central);
  // While this is false the toast is not shown and s.toast keeps the output of its last showing.
  if (s.show_toast) {
    Area toast;
    toast.id = Id::of("gallery-toast");
    toast.anchor = {Align::Max, Align::Max};
    toast.offset = {-16.f, -36.f};
    toast.frame = BoxFrame::popup(ctx.style());
    s.toast = toast.show(ctx, [&](Ui& t) {
      t.horizontal([&](Ui& row) {
        label(row, "Saved");
        // The flag is cleared while the toast is being built, so the toast still finishes this
        // frame and is gone from the next.
        if (button(row, "Dismiss").primary_clicked()) s.show_toast = false;
      });
    });
  }
}

}  // namespace vrell::tk
