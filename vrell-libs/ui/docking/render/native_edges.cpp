/*
 * Turns the border of a window area into strips that show a resize cursor and start a resize when
 * dragged. Twelve fixed zones are laid out along the border, the excluded rectangles are cut out
 * of each, and what remains is registered for interaction under ids derived from its position in
 * the list. The drag itself is handed to the frame as a command; no rectangle is resized here.
 */
#include "vrell-libs/ui/docking/render/native_edges.hpp"

#include <array>
#include <cmath>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

namespace native_edge {

bool non_empty(const ScreenRect& r) { return r.min_x < r.max_x && r.min_y < r.max_y; }

tk::CursorIcon cursor_of(tk::ResizeDirection d) {
  using D = tk::ResizeDirection;
  switch (d) {
    case D::North: return tk::CursorIcon::ResizeNorth;
    case D::South: return tk::CursorIcon::ResizeSouth;
    case D::East: return tk::CursorIcon::ResizeEast;
    case D::West: return tk::CursorIcon::ResizeWest;
    case D::NorthEast: return tk::CursorIcon::ResizeNorthEast;
    case D::NorthWest: return tk::CursorIcon::ResizeNorthWest;
    case D::SouthEast: return tk::CursorIcon::ResizeSouthEast;
    case D::SouthWest: return tk::CursorIcon::ResizeSouthWest;
  }
  // Reached only by a value outside the eight directions.
  return tk::CursorIcon::Default;
}

}  // namespace native_edge

// Appends to `out` without clearing it. The top and bottom strips take the full width of `a`, the
// side strips only the height of the overlap, so the results never overlap. Cutting (4,4)-(6,6)
// from (0,0)-(10,10) gives (0,0)-(10,4), (0,6)-(10,10), (0,4)-(4,6) and (6,4)-(10,6).
void subtract_rect(const ScreenRect& a, const ScreenRect& b, std::vector<ScreenRect>& out) {
  const ScreenRect o{std::fmax(a.min_x, b.min_x), std::fmax(a.min_y, b.min_y), std::fmin(a.max_x, b.max_x),
                     std::fmin(a.max_y, b.max_y)};
  // Rectangles that merely touch have a zero-size overlap and leave `a` whole.
  if (!(o.max_x - o.min_x > 0 && o.max_y - o.min_y > 0)) {
    out.push_back(a);
    return;
  }
  const std::array<ScreenRect, 4> strips{{
      {a.min_x, a.min_y, a.max_x, o.min_y},
      {a.min_x, o.max_y, a.max_x, a.max_y},
      {a.min_x, o.min_y, o.min_x, o.max_y},
      {o.max_x, o.min_y, a.max_x, o.max_y},
  }};
  for (const ScreenRect& s : strips)
    if (native_edge::non_empty(s)) out.push_back(s);
}

void native_edge_pieces_into(const ScreenRect& area, std::span<const ScreenRect> excluded,
                             std::vector<NativeEdgePiece>& out) {
  using D = tk::ResizeDirection;
  const float x0 = area.min_x, y0 = area.min_y, x1 = area.max_x, y1 = area.max_y;
  const float L = kNativeEdgeLength, T = kNativeEdgeThickness;
  // Each corner is an L of two strips with one direction; the sides fill the gaps between corners.
  // An area narrower than 2 * L gives inverted north and south strips.
  const std::array<NativeEdgePiece, 12> zones{{
      {{x0, y0, x0 + L, y0 + T}, D::NorthWest},
      {{x0, y0, x0 + T, y0 + L}, D::NorthWest},
      {{x1 - L, y0, x1, y0 + T}, D::NorthEast},
      {{x1 - T, y0, x1, y0 + L}, D::NorthEast},
      {{x0, y1 - T, x0 + L, y1}, D::SouthWest},
      {{x0, y1 - L, x0 + T, y1}, D::SouthWest},
      {{x1 - L, y1 - T, x1, y1}, D::SouthEast},
      {{x1 - T, y1 - L, x1, y1}, D::SouthEast},
      {{x0 + L, y0, x1 - L, y0 + T}, D::North},
      {{x0 + L, y1 - T, x1 - L, y1}, D::South},
      {{x0, y0 + L, x0 + T, y1 - L}, D::West},
      {{x1 - T, y0 + L, x1, y1 - L}, D::East},
  }};
  out.clear();
  // Kept between calls so that a steady frame allocates nothing.
  thread_local std::vector<ScreenRect> pieces, next;
  for (const NativeEdgePiece& z : zones) {
    pieces.assign(1, z.rect);
    for (const ScreenRect& cut : excluded) {
      next.clear();
      // Cuts accumulate: each works on what the previous ones left, hence the second buffer.
      for (const ScreenRect& p : pieces) subtract_rect(p, cut, next);
      pieces.swap(next);
    }
    for (const ScreenRect& p : pieces)
      if (native_edge::non_empty(p)) out.push_back({p, z.direction});
  }
}

void show_native_window_edges(tk::Ui& ui, tk::Frame& frame, tk::Id id, const ScreenRect& area,
                              std::span<const ScreenRect> excluded) {
  tk::Context& tkc = ui.ctx();
  thread_local std::vector<NativeEdgePiece> pieces;
  native_edge_pieces_into(area, excluded, pieces);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const tk::Response r = ui.interact(to_tk(pieces[i].rect), id.with(static_cast<std::uint64_t>(i)),
                                       tk::Sense{false, true, false});
    if (r.hovered) tkc.set_cursor(native_edge::cursor_of(pieces[i].direction));
    if (r.drag_started) frame.send(tk::vc::BeginResize{pieces[i].direction});
  }
}

}  // namespace vrell
