#pragma once
// What the dock paints over everything while something is dragged: the
// area an operation would give the dragged panels, the undock hint under
// the pointer, floating previews, target markers and zone outlines.
// Nothing here changes the layout; every check works on copies.
#include <cstdint>
#include <optional>
#include <span>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/render.hpp"
#include "vrell-libs/ui/docking/targets.hpp"

namespace vrell {

// The bounding rectangle of the places where `panels` end up when the
// operation is carried out, laid out as the result would be drawn: tab
// groups and stacks by their boxes, dock-column groups by their group
// rectangles (scrolled and clipped to the column). None when the layout
// does not validate, the operation is refused or fails, or the panels end
// up nowhere visible.
std::optional<ScreenRect> op_layout_preview(const DockRenderCtx& ctx, const DockOp& op,
                                            std::span<const Panel> panels);

// The toolkit layer shared by the drop overlays, previews and the undock
// hint of a dock (tooltip order).
tk::LayerId overlay_layer(std::uint64_t dock_id);
// A painter on that layer, which is moved to the top of its order.
tk::Painter overlay_painter(tk::Context& toolkit, std::uint64_t dock_id);
// The highlight colour at `percent` %: each premultiplied channel scaled,
// rounded half up and limited to 0..255.
Color32 highlight_share(Color32 highlight, int percent);

// The label "Hold Ctrl to undock" (the style's text with "{key}" replaced)
// centred 28 points below the point, kept on the screen; only when the
// style's `undock_hint` is set and the label is not empty.
void draw_undock_hint(const DockRenderCtx& ctx, tk::Context& toolkit, float x, float y);

// Gives the viewer's own drop feedback the drag (the viewer is asked with
// the dragged panel and the press position): false when the viewer leaves
// it to the dock. With `quiet` nothing is painted; otherwise its outline
// rectangle is outlined (filled at 15 %) and its fill rectangle filled in
// the highlight colour. The pointer and the dock's preview are not used by
// this application's viewers.
bool show_drop_feedback(const DockRenderCtx& ctx, tk::Context& toolkit, Panel dragged, Point start, float x, float y,
                        std::optional<ScreenRect> preview, bool quiet);

// The marker of a column drop zone, or, where the zone previews its
// operation, the area the dragged panels would take there.
void paint_column_drop_marker(const DockRenderCtx& ctx, const tk::Painter& painter, const DockOp& op,
                              std::span<const Panel> panels, const ColumnDropZone& zone);

// The overlay of a dragged window, group or column at the pointer: its
// floating preview (groups and columns), then the column drop or the drop
// target with its marker, zone outlines and the undock hint. True when a
// target overlay was drawn.
bool draw_source_overlay(DockRenderCtx& ctx, tk::Ui& ui, const DragSource& source, bool floating_only, float x,
                         float y);
// The overlay of a dragged single panel with the target the caller found:
// the zone outlines of the window under the pointer, the target marker,
// its insertion mark and the undock hint.
void draw_panel_overlay(DockRenderCtx& ctx, const tk::Painter& painter, const PanelDrag& drag,
                        const std::optional<DropTarget>& target, float x, float y);

// ---------------------------------------------------------------------------
// Drags across frames

// Advances the dock's drags by one frame after the trees are drawn: a
// dragged floating window, tab group or dock column (`DockDrag`) and a
// single dragged panel (`PanelDrag`). While the button is held it paints
// their overlays; a release requests at most one operation and clears the
// dock memory, and so do Escape and a lost focus (a floating window then
// goes back where it was). True when a drop overlay was drawn.
bool advance_dock_drags(DockRenderCtx& ctx, tk::Ui& ui);

}  // namespace vrell
