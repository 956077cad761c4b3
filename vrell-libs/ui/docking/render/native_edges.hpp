#pragma once
// The resize edges of a native panel window: twelve thin zones along the
// inside of its area (each corner an L of two 16 x 6 rectangles, then the
// four sides), with the title strip's buttons cut out of them. Hovering a
// zone shows its resize cursor; a drag started on one asks the window
// system to resize the window from that edge or corner.
#include <span>
#include <vector>

#include "vrell-libs/toolkit/core/id.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell {

inline constexpr float kNativeEdgeLength = 16.0f;
inline constexpr float kNativeEdgeThickness = 6.0f;

// `a` minus `b`, appended to `out`: when they overlap (positive width and
// height), the non-empty strips of `a` above the overlap, below it (full
// width), left and right of it (as high as the overlap); else `a` itself.
void subtract_rect(const ScreenRect& a, const ScreenRect& b, std::vector<ScreenRect>& out);

struct NativeEdgePiece {
  ScreenRect rect;
  tk::ResizeDirection direction = tk::ResizeDirection::North;
  bool operator==(const NativeEdgePiece&) const = default;
};
// The pieces of the twelve zones of `area` left after cutting out every
// excluded rectangle, in zone order (corners NW, NE, SW, SE, then N, S, W,
// E); empty pieces are dropped.
// `out` is cleared first; its memory is reused.
void native_edge_pieces_into(const ScreenRect& area, std::span<const ScreenRect> excluded,
                             std::vector<NativeEdgePiece>& out);
// Places the pieces on the ui's layer with ids derived from `id` and the
// piece number, sets the resize cursor over them and sends `frame`'s window
// the begin-resize command when a drag starts on one.
void show_native_window_edges(tk::Ui& ui, tk::Frame& frame, tk::Id id, const ScreenRect& area,
                              std::span<const ScreenRect> excluded);

}  // namespace vrell
