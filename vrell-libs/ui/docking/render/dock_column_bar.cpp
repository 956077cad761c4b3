// The bar across the top of a dock column.
#include "vrell-libs/ui/docking/render/dock_columns.hpp"

namespace vrell {

void draw_column_bar(DockRenderCtx& ctx, tk::Ui& ui, const Column&, Panel, const ScreenRect& bar, const ScreenRect&,
                     bool) {
  if (usable(bar)) ui.painter().rect_filled(to_tk(bar), tk::CornerRadius{}, ctx.style.tab_bar_fill);
}

}  // namespace vrell
