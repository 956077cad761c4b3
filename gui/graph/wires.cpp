/*
 * Turns a graph's connections into screen-space cubic curves and finds the one under the pointer.
 * Data passes through three stages: find_wire_ends resolves ids to positions in the layouts,
 * shape_wires turns those positions into curves with bounds, and pick_wire tests the curves
 * against the pointer. The ends hold indices instead of ids, so they fit only the connection list
 * and layouts they were found in. A change of the canvas transform alone needs just the second
 * stage. Nothing is kept here between calls; the caller owns the buffers.
 */
#include "gui/graph/wires.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace olv::gui {
namespace wires_detail {

using vrell::tk::Rect;
using vrell::tk::Vec2;

std::optional<std::size_t> port_index(const std::vector<NodePortLayout>& ports, std::string_view id) {
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i].id == id) return i;
  return std::nullopt;
}

// The squared distance from `q` to the segment a-b.
float segment_distance_sq(Vec2 a, Vec2 b, Vec2 q) {
  const Vec2 ab = b - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  Vec2 c = a;
  // Coincident ends give len2 = 0; c then stays at a and the division is skipped. Otherwise t is
  // clamped so that c stays on the segment: a = (0,0), b = (10,0), q = (13,4) gives t = 1.3,
  // clamped to 1, so c = (10,0) and the result is 9 + 16 = 25.
  if (len2 > 0.f) {
    const float t = std::clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / len2, 0.f, 1.f);
    c = {a.x + ab.x * t, a.y + ab.y * t};
  }
  const float dx = q.x - c.x, dy = q.y - c.y;
  return dx * dx + dy * dy;
}

Vec2 bezier_at(const std::array<Vec2, 4>& p, float t) {
  const float u = 1.f - t;
  // The four weights sum to 1 for any t; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
  const float a = u * u * u, b = 3.f * u * u * t, c = 3.f * u * t * t, d = t * t * t;
  return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// The box of the control points, not of the curve itself. It can be larger than the curve but
// never cuts it, so it serves to rule a wire out, not to prove a hit.
Rect bounds_of(const std::array<Vec2, 4>& points) {
  Rect b{points[0], points[0]};
  for (const Vec2& p : points) {
    b.min.x = std::min(b.min.x, p.x), b.min.y = std::min(b.min.y, p.y);
    b.max.x = std::max(b.max.x, p.x), b.max.y = std::max(b.max.y, p.y);
  }
  return b;
}

}  // namespace wires_detail

using wires_detail::Rect;
using wires_detail::Vec2;

std::array<Vec2, 4> wire_curve(Vec2 p0, Vec2 p3) {
  // The absolute value keeps d positive when the input lies left of the output, so the wire still
  // leaves to the right and arrives from the left: p0.x = 300 and p3.x = 100 give d = 100 and
  // control points at x = 400 and x = 0.
  const float d = std::max(0.5f * std::abs(p3.x - p0.x), 30.f);
  return {p0, Vec2{p0.x + d, p0.y}, Vec2{p3.x - d, p3.y}, p3};
}

void find_wire_ends(const ConnectionList& connections, const std::vector<NodeLayout>& layouts,
                    const CanvasDrag& drag, std::vector<WireEnds>& out) {
  out.clear();
  const auto* pulled = std::get_if<drag::WireFromOutput>(&drag);
  // Points into `drag`, and is null unless a wire is being pulled off its input.
  const WireRef* detached = pulled != nullptr && pulled->detached ? &*pulled->detached : nullptr;
  // Layouts are in graph order; look them up by id through a sorted view
  // only when the graph is large enough for it to pay.
  auto find_layout = [&](NodeId id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < layouts.size(); ++i)
      if (layouts[i].id == id) return i;
    return std::nullopt;
  };
  std::vector<std::pair<NodeId, std::size_t>> sorted;
  const bool use_sorted = layouts.size() > 32;
  if (use_sorted) {
    sorted.reserve(layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i) sorted.emplace_back(layouts[i].id, i);
    // Stable, so equal ids keep layout order and lower_bound lands on the first of them, the same
    // one the linear scan would return.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  auto lookup = [&](NodeId id) -> std::optional<std::size_t> {
    if (!use_sorted) return find_layout(id);
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                                     [](const auto& e, NodeId v) { return e.first < v; });
    // lower_bound yields the first id not below the wanted one, which may be a different id or the
    // end.
    if (it == sorted.end() || it->first != id) return std::nullopt;
    return it->second;
  };
  for (std::size_t c = 0; c < connections.size(); ++c) {
    const Connection& w = connections[c];
    if (detached != nullptr && detached->node == w.to && detached->port == w.toPort) continue;
    const auto from = lookup(w.from);
    const auto to = lookup(w.to);
    if (!from || !to) continue;
    const auto out_port = wires_detail::port_index(layouts[*from].outputs, w.fromPort);
    const auto in_port = wires_detail::port_index(layouts[*to].inputs, w.toPort);
    if (!out_port || !in_port) continue;
    // Skipped connections leave gaps, so the position in `out` is not the connection's position; c
    // is stored to lead back to it.
    out.push_back({c, *from, *out_port, *to, *in_port});
  }
}

void shape_wires(const ConnectionList& connections, std::span<const WireEnds> ends,
                 const std::vector<NodeLayout>& layouts, const CanvasTransform& t, std::vector<WireShape>& out) {
  out.resize(ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    // The indices are used unchecked. Ends found for an older list or layout would read the wrong
    // element or run past the end, which is why `ends_fresh` may be true only while nothing has
    // changed.
    const WireEnds& e = ends[i];
    WireShape& s = out[i];
    s.to = connections[e.connection].to;
    s.to_port = connections[e.connection].toPort;
    // The ends are transformed before the curve is built, so the minimum handle length of 30 is in
    // screen units and does not shrink with the zoom.
    s.points = wire_curve(t.to_screen(layouts[e.from_node].outputs[e.from_port].pos),
                          t.to_screen(layouts[e.to_node].inputs[e.to_port].pos));
    s.bounds = wires_detail::bounds_of(s.points);
  }
}

WireShape make_wire_shape(NodeId to, std::string to_port, const std::array<Vec2, 4>& points) {
  return {to, std::move(to_port), points, wires_detail::bounds_of(points)};
}

void build_wire_shapes(const ConnectionList& connections, const std::vector<NodeLayout>& layouts,
                       const CanvasTransform& t, const CanvasDrag& drag, bool ends_fresh, std::vector<WireEnds>& ends,
                       std::vector<WireShape>& out) {
  if (!ends_fresh) find_wire_ends(connections, layouts, drag, ends);
  shape_wires(connections, ends, layouts, t, out);
}

namespace wires_detail {

// The two halves of a cubic by de Casteljau.
void split_half(const std::array<Vec2, 4>& p, std::array<Vec2, 4>& left, std::array<Vec2, 4>& right) {
  // On one axis, 0, 0, 8, 8 gives a = 0, b = 4, c = 8, d = 2, e = 6 and m = 4: the left half is 0,
  // 0, 2, 4 and the right half 4, 6, 8, 8. Both share m, the curve's point at t = 0.5.
  const Vec2 a = (p[0] + p[1]) * 0.5f, b = (p[1] + p[2]) * 0.5f, c = (p[2] + p[3]) * 0.5f;
  const Vec2 d = (a + b) * 0.5f, e = (b + c) * 0.5f;
  const Vec2 m = (d + e) * 0.5f;
  left = {p[0], a, d, m};
  right = {m, e, c, p[3]};
}

bool near_hull_box(const std::array<Vec2, 4>& p, Vec2 q, float margin) {
  const Rect b = bounds_of(p);
  return b.min.x - margin <= q.x && q.x <= b.max.x + margin && b.min.y - margin <= q.y && q.y <= b.max.y + margin;
}

// The curve's distance to `q` when it is at most `limit`, else a value
// above `limit`: the same 32 segments as wire_distance, but the eighths of
// the curve whose control points lie well away from `q` (a piece of the
// curve lies inside the hull of its control points) are not sampled.
float wire_distance_within(const std::array<Vec2, 4>& p, Vec2 q, float limit) {
  // A little more than the limit, against the rounding of the splits.
  const float margin = limit + 0.01f * (1.f + limit);
  // Stays infinite when every piece is ruled out, and so comes back as a value above any finite
  // limit.
  float best = std::numeric_limits<float>::infinity();
  std::array<Vec2, 4> halves[2], quarters[2], eighths[2];
  split_half(p, halves[0], halves[1]);
  for (int h = 0; h < 2; ++h) {
    if (!near_hull_box(halves[h], q, margin)) continue;
    split_half(halves[h], quarters[0], quarters[1]);
    for (int qi = 0; qi < 2; ++qi) {
      if (!near_hull_box(quarters[qi], q, margin)) continue;
      split_half(quarters[qi], eighths[0], eighths[1]);
      for (int e = 0; e < 2; ++e) {
        if (!near_hull_box(eighths[e], q, margin)) continue;
        // The first of this eighth's four segments. For h = 1, qi = 0, e = 1 it is 5 * 4 = 20, so
        // segments run from t = 20/32 to 24/32.
        const int first = (h * 4 + qi * 2 + e) * 4;
        // Sampled from the whole curve, not from the split piece, so neighbouring eighths meet in
        // exactly the same point.
        Vec2 prev = bezier_at(p, static_cast<float>(first) / 32.f);
        for (int k = first + 1; k <= first + 4; ++k) {
          const Vec2 next = bezier_at(p, static_cast<float>(k) / 32.f);
          const float d = segment_distance_sq(prev, next, q);
          if (d < best) best = d;
          prev = next;
        }
      }
    }
  }
  return std::sqrt(best);
}

}  // namespace wires_detail

// The result points into `shapes` and is valid only as long as that storage is.
const WireShape* hit_test_wires(std::span<const WireShape> shapes, Vec2 q) {
  const WireShape* best = nullptr;
  float best_d = 0.f;
  constexpr float m = kWireHoverTolerance;
  for (const WireShape& s : shapes) {
    const Rect& b = s.bounds;
    // All four tests at once: one branch, rarely taken, instead of four
    // that a scattered list of wires keeps mispredicting.
    const bool inside = (b.min.x - m <= q.x) & (q.x <= b.max.x + m) & (b.min.y - m <= q.y) & (q.y <= b.max.y + m);
    if (!inside) continue;
    const float d = wires_detail::wire_distance_within(s.points, q, m);
    // Written as a negation so that a NaN distance is rejected too.
    if (!(d <= m)) continue;
    if (best == nullptr || d < best_d) best = &s, best_d = d;
  }
  return best;
}

std::optional<WireRef> pick_wire(std::span<const WireShape> shapes, const CanvasDrag& drag,
                                 std::optional<Vec2> pointer, Rect canvas_rect, std::span<const NodeRect> node_rects,
                                 std::span<const PortLayout> ports) {
  // A press keeps its wire even when the pointer slides off it; every other gesture in progress
  // hovers nothing.
  if (const auto* press = std::get_if<drag::WirePress>(&drag)) return press->wire;
  if (!std::holds_alternative<drag::None>(drag) || !pointer || !rect_holds(canvas_rect, *pointer)) return std::nullopt;
  for (const NodeRect& r : node_rects)
    if (rect_holds(r.rect, *pointer)) return std::nullopt;
  for (const PortLayout& p : ports) {
    const float dx = p.pos.x - pointer->x, dy = p.pos.y - pointer->y;
    // Squares are compared to avoid a root. A distance of exactly the radius still belongs to the
    // port.
    if (!(dx * dx + dy * dy > kPortExclusionRadius * kPortExclusionRadius)) return std::nullopt;
  }
  const WireShape* hit = hit_test_wires(shapes, *pointer);
  if (hit == nullptr) return std::nullopt;
  return WireRef{hit->to, hit->to_port};
}

}  // namespace olv::gui
