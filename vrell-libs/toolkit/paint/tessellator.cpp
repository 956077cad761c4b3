/*
 * Turns clipped shapes into triangle meshes, grouped into primitives of one clip and one texture.
 * `tessellate_into` picks or opens the primitive for each shape, and `Builder` appends vertices
 * and indices to its mesh: outlines become point lists, `path_normals` gives the offsets, and
 * fills and strokes are built from both. The scratch vectors and the output are reused between
 * calls, so each step clears or overwrites a buffer before reading it. Painting order is kept
 * throughout, because only neighbouring shapes are merged.
 */
#include "vrell-libs/toolkit/paint/tessellator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrell::tk {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Segments for a corner arc, finer for larger arcs on screen: radius 8 at 2 pixels per point gives
// ceil(4) + 1 = 5. The lower limit of 1 keeps the division by the count valid.
int arc_segments(float radius, float ppp) {
  return std::clamp(static_cast<int>(std::ceil(radius * ppp * 0.25f)) + 1, 1, 24);
}

void add_arc(Vec2 c, float r, float a0, float a1, float ppp, std::vector<Vec2>& out) {
  // A square corner is the single point `c`; the negated test sends a NaN radius here too.
  if (!(r > 0.f)) {
    out.push_back(c);
    return;
  }
  const int n = arc_segments(r, ppp);
  for (int i = 0; i <= n; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
}

// Outward normals of a polygon (closed) or a polyline, scaled for miter
// joins so that offsetting by the normal keeps edges parallel.
void path_normals(const std::vector<Vec2>& p, bool closed, std::vector<Vec2>& n) {
  const std::size_t count = p.size();
  // Resets whatever an earlier shape left in the shared buffer; a lone point keeps a zero normal.
  n.assign(count, Vec2{});
  if (count < 2) return;
  auto edge_normal = [&](std::size_t i, std::size_t j) { return (p[j] - p[i]).normalized().rot90(); };
  float orient = 1.f;
  // The sign of the summed area tells which way the polygon winds. Flipping the normals for a
  // negative one makes them point outward for either direction, which the feathered fill relies
  // on.
  if (closed) {
    float area = 0.f;
    for (std::size_t i = 0; i < count; ++i) area += cross(p[i], p[(i + 1) % count]);
    orient = area < 0.f ? -1.f : 1.f;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Vec2 n0, n1;
    if (closed) {
      n0 = edge_normal((i + count - 1) % count, i);
      n1 = edge_normal(i, (i + 1) % count);
    } else {
      // An open end uses its one edge for both sides, so the line is cut square there.
      n0 = i > 0 ? edge_normal(i - 1, i) : edge_normal(0, 1);
      n1 = i + 1 < count ? edge_normal(i, i + 1) : n0;
    }
    // Degenerate edges (repeated points) borrow the other side's normal.
    if (n0.length_sq() == 0.f) n0 = n1;
    // If both sides are degenerate the normal stays zero and the point is not offset at all.
    if (n1.length_sq() == 0.f) n1 = n0;
    // The mean of two unit normals is shorter the sharper the turn, and dividing by its squared
    // length gives the miter. At a right angle, normals (1, 0) and (0, 1) give m = (0.5, 0.5),
    // squared length 0.5, and so (1, 1): an offset of h moves both edges by h. Below length 0.5
    // the miter would exceed 2, so it is held at 2, the factor `visual_bounds` allows for paths.
    Vec2 m = (n0 + n1) * 0.5f;
    const float l2 = m.length_sq();
    if (l2 < 1e-12f) m = n0;            // a full turn back
    else if (l2 < 0.25f) m = m.normalized() * 2.f;  // limit very sharp miters
    else m = m / l2;
    n[i] = m * orient;
  }
}

// Appends shapes to a mesh that may already hold others. It borrows the scratch buffers by
// reference, so the scratch must outlive it. `normals_` is overwritten by each feathered fill and
// each stroke, while `pts_` holds the outline being read by them and must not be touched there.
class Builder {
 public:
  // The feather is one physical pixel in points, 0.5 at 2 pixels per point; zero turns the fringe
  // off.
  Builder(float ppp, TessellationOptions opt, TessellationScratch& scratch)
      : ppp_(ppp), feather_(opt.feathering ? 1.f / ppp : 0.f), normals_(scratch.normals), pts_(scratch.points) {}

  float ppp() const { return ppp_; }

  // A convex polygon. `uv_of` maps a position to texture coordinates.
  template <class UvOf>
  void fill_convex(const std::vector<Vec2>& p, Color32 color, float feather, Mesh& m, UvOf uv_of) {
    if (p.size() < 3 || color.is_transparent()) return;
    // Indices count from the vertices already present, so shapes can share one mesh.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const std::size_t n = p.size();
    if (feather > 0.f) {
      path_normals(p, true, normals_);
      const float h = feather * 0.5f;
      for (std::size_t i = 0; i < n; ++i) {
        // The fade straddles the true edge, half a pixel to each side. Inner and outer vertices
        // alternate: point i has its inner one at base + 2i and its outer one right after it.
        const Vec2 in = p[i] - normals_[i] * h, out = p[i] + normals_[i] * h;
        m.vertices.push_back({in, uv_of(in), color});
        m.vertices.push_back({out, uv_of(out), Color32::transparent()});
      }
      // A fan over the inner vertices fills the body, which is right only for a convex outline;
      // the loop after it adds two fringe triangles per edge. A square gets 2 + 8 triangles.
      for (std::uint32_t i = 2; i < n; ++i) push_tri(m, base, base + 2 * (i - 1), base + 2 * i);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = (i + 1) % static_cast<std::uint32_t>(n);
        const std::uint32_t in_i = base + 2 * i, out_i = in_i + 1, in_j = base + 2 * j, out_j = in_j + 1;
        push_tri(m, in_i, out_i, out_j);
        push_tri(m, in_i, out_j, in_j);
      }
    } else {
      for (const Vec2& q : p) m.vertices.push_back({q, uv_of(q), color});
      for (std::uint32_t i = 2; i < n; ++i) push_tri(m, base, base + i - 1, base + i);
    }
  }

  void fill_convex(const std::vector<Vec2>& p, Color32 color, Mesh& m) {
    // Zero coordinates match the default `uv` of a rectangle, the white texel, so the colour comes
    // out unchanged.
    fill_convex(p, color, feather_, m, [](Vec2) { return Vec2{}; });
  }

  void stroke(const std::vector<Vec2>& p, bool closed, const Stroke& s, Mesh& m) {
    if (p.size() < 2 || s.is_empty()) return;
    path_normals(p, closed, normals_);
    const std::size_t n = p.size();
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    // A closed path has one more segment, from the last point back to the first; the modulo below
    // makes that wrap.
    const std::uint32_t segs = static_cast<std::uint32_t>(closed ? n : n - 1);
    const float f = feather_;
    // Three rows of vertices: the faded colour in the middle and nothing one pixel to each side.
    // With a pixel of 1 and width 0.25, the ramp has base 2 and height 0.25, hence area 0.25, the
    // same as the line itself.
    if (f > 0.f && s.width <= f) {
      // Thinner than a pixel: one pixel wide, faded by the coverage.
      const Color32 c = s.color.gamma_multiply(s.width / f);
      for (std::size_t i = 0; i < n; ++i) {
        m.vertices.push_back({p[i] + normals_[i] * f, {}, Color32::transparent()});
        m.vertices.push_back({p[i], {}, c});
        m.vertices.push_back({p[i] - normals_[i] * f, {}, Color32::transparent()});
      }
      for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint32_t a = base + 3 * i, b = base + 3 * ((i + 1) % static_cast<std::uint32_t>(n));
        strip(m, a, b, 0, 1);
        strip(m, a, b, 1, 2);
      }
    } else if (f > 0.f) {
      // The width is greater than the feather here, so `inner` is positive and the rows cannot
      // cross. Width 3 with a feather of 1 gives 2 and 1, with the true edge at 1.5 in the middle
      // of the fade.
      const float outer = s.width * 0.5f + f * 0.5f, inner = s.width * 0.5f - f * 0.5f;
      for (std::size_t i = 0; i < n; ++i) {
        m.vertices.push_back({p[i] + normals_[i] * outer, {}, Color32::transparent()});
        m.vertices.push_back({p[i] + normals_[i] * inner, {}, s.color});
        m.vertices.push_back({p[i] - normals_[i] * inner, {}, s.color});
        m.vertices.push_back({p[i] - normals_[i] * outer, {}, Color32::transparent()});
      }
      for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint32_t a = base + 4 * i, b = base + 4 * ((i + 1) % static_cast<std::uint32_t>(n));
        strip(m, a, b, 0, 1);
        strip(m, a, b, 1, 2);
        strip(m, a, b, 2, 3);
      }
    } else {
      const float h = s.width * 0.5f;
      for (std::size_t i = 0; i < n; ++i) {
        m.vertices.push_back({p[i] + normals_[i] * h, {}, s.color});
        m.vertices.push_back({p[i] - normals_[i] * h, {}, s.color});
      }
      for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint32_t a = base + 2 * i, b = base + 2 * ((i + 1) % static_cast<std::uint32_t>(n));
        strip(m, a, b, 0, 1);
      }
    }
  }

  void rect(const RectShape& r, Mesh& m) {
    // A rectangle without area can still show its outline, so it is dropped only when the stroke
    // is empty as well.
    if (!r.rect.is_positive() && r.stroke.is_empty()) return;
    const float ppp = ppp_;
    if (r.blur > 0.f && !r.fill.is_transparent() && r.rect.is_positive()) {
      soft_rect(r, m);
    } else if (!r.fill.is_transparent() && r.rect.is_positive()) {
      // `rounded_rect_points` appends, so the outline of the previous shape must go first.
      pts_.clear();
      rounded_rect_points(r.rect, r.radius, ppp, pts_);
      const float feather = feather_;
      const Rect rc = r.rect, uv = r.uv;
      // Maps the rectangle linearly onto `uv` without clamping: fringe vertices half a pixel
      // outside get coordinates slightly past it, which keeps the image's scale up to the edge. A
      // side of zero length maps to the start of the range.
      const auto uv_of = [&](Vec2 q) {
        const float tx = rc.width() > 0.f ? (q.x - rc.min.x) / rc.width() : 0.f;
        const float ty = rc.height() > 0.f ? (q.y - rc.min.y) / rc.height() : 0.f;
        return Vec2{uv.min.x + (uv.max.x - uv.min.x) * tx, uv.min.y + (uv.max.y - uv.min.y) * ty};
      };
      fill_convex(pts_, r.fill, feather, m, uv_of);
    }
    // Drawn after the fill so that the outline lies on top of it.
    if (!r.stroke.is_empty()) {
      const float w = r.stroke.width;
      // `stroke` centres the line on its path, so the path is moved by half the width. An inside
      // stroke of 2 shrinks the rectangle by 1 and a corner of 6 to 5, and covers the 2 points
      // within the edge.
      const float grow = r.stroke_kind == StrokeKind::Inside ? -w * 0.5f : r.stroke_kind == StrokeKind::Outside ? w * 0.5f : 0.f;
      const Rect sr = r.rect.expand(grow);
      auto adj = [&](float c) { return std::max(0.f, c + grow); };
      pts_.clear();
      rounded_rect_points(sr, {adj(r.radius.nw), adj(r.radius.ne), adj(r.radius.sw), adj(r.radius.se)}, ppp, pts_);
      stroke(pts_, true, r.stroke, m);
    }
  }

  void circle(const CircleShape& c, Mesh& m) {
    if (!(c.radius > 0.f)) return;
    pts_.clear();
    // A multiple of four puts points on the leftmost, rightmost, top and bottom of the circle.
    // Radius 10 at 1 pixel per point gives ceil(5) * 4 = 20. The loop stops short of a full turn,
    // so the first point is not repeated.
    const int n = std::clamp(static_cast<int>(std::ceil(c.radius * ppp_ * 0.5f)) * 4, 8, 128);
    for (int i = 0; i < n; ++i) {
      const float a = 2.f * kPi * static_cast<float>(i) / static_cast<float>(n);
      pts_.push_back({c.center.x + c.radius * std::cos(a), c.center.y + c.radius * std::sin(a)});
    }
    fill_convex(pts_, c.fill, m);
    stroke(pts_, true, c.stroke, m);
  }

  void path(const std::vector<Vec2>& p, bool closed, Color32 fill, const Stroke& s, Mesh& m) {
    // An open path ignores its fill colour.
    if (closed) fill_convex(p, fill, m);
    stroke(p, closed, s, m);
  }

  void text(const TextShape& t, Mesh& m) {
    if (!t.galley) return;
    const Color32 c = t.override_color.is_transparent() ? t.galley->job.color : t.override_color;
    if (c.is_transparent()) return;
    // Glyphs lie on whole pixels inside their galley; the galley goes on
    // whole physical pixels too, so that every texel of the atlas covers
    // one pixel (crisp, and exact with nearest sampling).
    const Vec2 pos{std::round(t.pos.x * ppp_) / ppp_, std::round(t.pos.y * ppp_) / ppp_};
    // Each glyph is a plain quad without a fringe, as its edge softness comes from the atlas.
    for (const Glyph& g : t.galley->glyphs) {
      const Rect r = g.rect.translate(pos);
      const auto base = static_cast<std::uint32_t>(m.vertices.size());
      m.vertices.push_back({r.left_top(), g.uv.left_top(), c});
      m.vertices.push_back({r.right_top(), g.uv.right_top(), c});
      m.vertices.push_back({r.right_bottom(), g.uv.right_bottom(), c});
      m.vertices.push_back({r.left_bottom(), g.uv.left_bottom(), c});
      push_tri(m, base, base + 1, base + 2);
      push_tri(m, base, base + 2, base + 3);
    }
  }

 private:
  // A rectangle with a soft edge (shadows): full colour inside the
  // rectangle, fading to nothing at the rectangle grown by the blur. The
  // fade follows (1 - t)^2 over rings at even steps, the way a blurred
  // edge thins out, so a dark shadow keeps its weight near the edge. All
  // rings share the corner centres and have the same number of points, so
  // neighbouring rings are stitched point to point and never overlap.
  void soft_rect(const RectShape& r, Mesh& m) {
    constexpr int kRings = 4;
    const float blur = r.blur;
    const float lim = std::min(r.rect.width(), r.rect.height()) * 0.5f;
    const auto cl = [&](float c) { return std::isfinite(c) ? std::clamp(c, 0.f, lim) : 0.f; };
    // Listed in the order the corners are walked, clockwise from the top left; `CornerRadius`
    // itself has south-west before south-east.
    const float rad[4] = {cl(r.radius.nw), cl(r.radius.ne), cl(r.radius.se), cl(r.radius.sw)};
    // One count for all corners, taken from the largest radius a ring can reach, because stitching
    // needs equal rows. `rounded_rect_points` would give each corner its own count.
    const int segs = arc_segments(lim + blur, ppp_);
    const Rect rc = r.rect;
    const Vec2 corner[4] = {rc.left_top(), rc.right_top(), rc.right_bottom(), rc.left_bottom()};
    const Vec2 inward[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const auto n = static_cast<std::uint32_t>(4 * (segs + 1));
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    // Five rows of points bound the four bands, with colour factors 1, 0.5625, 0.25, 0.0625 and 0.
    for (int k = 0; k <= kRings; ++k) {
      const float t = static_cast<float>(k) / kRings;
      const float d = blur * t;
      const Color32 c = k == kRings ? Color32::transparent() : r.fill.gamma_multiply((1.f - t) * (1.f - t));
      for (int q = 0; q < 4; ++q) {
        // A square corner has its centre on the corner itself: the first row repeats that point
        // and the outer rows open into arcs. The repeats must stay, or the rows would no longer
        // match.
        const Vec2 centre = corner[q] + inward[q] * rad[q];
        const float a0 = kPi + 0.5f * kPi * static_cast<float>(q);
        for (int i = 0; i <= segs; ++i) {
          const float a = a0 + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(segs);
          m.vertices.push_back({centre + Vec2{std::cos(a), std::sin(a)} * (rad[q] + d), {}, c});
        }
      }
    }
    // Row 0 is the rectangle itself and is filled as a fan.
    for (std::uint32_t i = 2; i < n; ++i) push_tri(m, base, base + i - 1, base + i);
    for (std::uint32_t k = 0; k < kRings; ++k) {
      const std::uint32_t a = base + k * n, b = a + n;
      for (std::uint32_t i = 0; i < n; ++i) {
        // The wrap joins the last corner to the first in each band.
        const std::uint32_t j = (i + 1) % n;
        push_tri(m, a + i, b + i, b + j);
        push_tri(m, a + i, b + j, a + j);
      }
    }
  }

  static void push_tri(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  // The quad between rows `i` and `j` of the vertex groups starting at a and b.
  static void strip(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t i, std::uint32_t j) {
    push_tri(m, a + i, a + j, b + j);
    push_tri(m, a + i, b + j, b + i);
  }

  float ppp_;
  float feather_;
  std::vector<Vec2>& normals_;
  std::vector<Vec2>& pts_;
};

// Shapes without a texture of their own report the default id, so they can share a primitive with
// untextured rectangles.
TextureId texture_of(const Shape& s) {
  if (const auto* r = std::get_if<RectShape>(&s)) return r->texture;
  if (const auto* t = std::get_if<TextShape>(&s)) return t->atlas;
  if (const auto* m = std::get_if<MeshShape>(&s)) return m->mesh ? m->mesh->texture : TextureId{};
  return {};
}

}  // namespace

// Appends the outline clockwise on screen from the left side. Radii are limited to half the
// shorter side, so 30 on a 100 by 20 rectangle becomes 10 and arcs never overlap; negative and
// non-finite radii become 0. `out` should come in empty, since the removal of repeats runs over
// all of it.
void rounded_rect_points(Rect rect, CornerRadius radius, float ppp, std::vector<Vec2>& out) {
  const float lim = std::max(0.f, std::min(rect.width(), rect.height()) * 0.5f);
  auto cl = [&](float r) { return std::isfinite(r) ? std::clamp(r, 0.f, lim) : 0.f; };
  const float nw = cl(radius.nw), ne = cl(radius.ne), sw = cl(radius.sw), se = cl(radius.se);
  add_arc({rect.min.x + nw, rect.min.y + nw}, nw, kPi, 1.5f * kPi, ppp, out);
  add_arc({rect.max.x - ne, rect.min.y + ne}, ne, 1.5f * kPi, 2.f * kPi, ppp, out);
  add_arc({rect.max.x - se, rect.max.y - se}, se, 0.f, 0.5f * kPi, ppp, out);
  add_arc({rect.min.x + sw, rect.max.y - sw}, sw, 0.5f * kPi, kPi, ppp, out);
  // Neighbouring arcs of a radius equal to half the side meet in one point:
  // drop the repeats, which would give the outline zero-length edges.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > 1 && out.front() == out.back()) out.pop_back();
}

void tessellate_into(std::span<const ClippedShape> shapes, float ppp, std::vector<ClippedPrimitive>& out,
                     TessellationScratch& scratch, TessellationOptions options) {
  // The feather divides by this value, so zero, negative and non-finite scales fall back to 1.
  if (!(ppp > 0.f) || !std::isfinite(ppp)) ppp = 1.f;
  // Primitives are reused in order; their meshes keep their memory.
  std::size_t used = 0;
  Builder b(ppp, options, scratch);
  std::vector<Vec2>& tmp = scratch.path;
  for (const ClippedShape& cs : shapes) {
    // Tested before a primitive is opened, so a culled shape does not split the batch around it.
    if (options.cull && (!cs.clip.intersects(visual_bounds(cs.shape)) || cs.clip.is_empty())) continue;
    const TextureId tex = texture_of(cs.shape);
    // Only the latest primitive is a candidate. Under one clip, textures A, A, B, A give three
    // primitives: joining the last A to the first would paint it beneath B.
    if (used == 0 || out[used - 1].clip != cs.clip || out[used - 1].mesh.texture != tex) {
      if (used == out.size()) out.emplace_back();
      ClippedPrimitive& p = out[used++];
      p.clip = cs.clip;
      p.mesh.vertices.clear();
      p.mesh.indices.clear();
      p.mesh.texture = tex;
    }
    // Taken afresh for each shape, because `emplace_back` above may move the primitives.
    Mesh& m = out[used - 1].mesh;
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, RectShape>) {
            b.rect(s, m);
          } else if constexpr (std::is_same_v<T, CircleShape>) {
            b.circle(s, m);
          } else if constexpr (std::is_same_v<T, LineShape>) {
            tmp.assign({s.a, s.b});
            b.stroke(tmp, false, s.stroke, m);
          } else if constexpr (std::is_same_v<T, PathShape>) {
            b.path(s.points, s.closed, s.fill, s.stroke, m);
          } else if constexpr (std::is_same_v<T, CubicBezierShape>) {
            // The control polygon is at least as long as the curve, so it gives about one segment
            // per 6 pixels or finer: 90 points at 2 pixels per point gives 180 / 6 = 30.
            float len = 0.f;
            for (int i = 0; i < 3; ++i) len += distance(s.points[i], s.points[i + 1]);
            const int segs = std::clamp(static_cast<int>(std::ceil(len * ppp / 6.f)), 2, 128);
            tmp = flatten_cubic(s.points, segs);
            b.path(tmp, s.closed, s.fill, s.stroke, m);
          } else if constexpr (std::is_same_v<T, TextShape>) {
            b.text(s, m);
          } else {
            // Leaves only the visitor; a primitive opened for this shape stays empty unless a
            // later one joins it, and is dropped below.
            if (!s.mesh) return;
            // The mesh's own indices start at 0 and are shifted past the vertices already present.
            const auto base = static_cast<std::uint32_t>(m.vertices.size());
            m.vertices.insert(m.vertices.end(), s.mesh->vertices.begin(), s.mesh->vertices.end());
            for (std::uint32_t i : s.mesh->indices) m.indices.push_back(base + i);
          }
        },
        cs.shape);
  }
  // Empty primitives go; swapping keeps every mesh's memory for the next
  // frame.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < used; ++i) {
    if (out[i].mesh.is_empty()) continue;
    // Filled primitives move forward in order: A, empty, B becomes A, B, empty, and the resize
    // keeps two.
    if (i != kept) std::swap(out[i], out[kept]);
    ++kept;
  }
  // Also drops entries past `used`, left from a call that needed more primitives.
  out.resize(kept);
}

}  // namespace vrell::tk
