// The icons of an iconic dock column.
#include "vrell-libs/ui/docking/render/dock_columns.hpp"

namespace vrell {

void draw_icon_column(DockRenderCtx&, tk::Ui&, const Column&, const ScreenRect&, const ScreenRect&, Side) {}

}  // namespace vrell
