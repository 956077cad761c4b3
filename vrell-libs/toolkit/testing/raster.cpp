/*
 * Draws tessellated shapes into an image on the CPU, so that tests can look at pixels.
 * `tessellate` turns shapes into clipped triangle meshes; `rasterize` walks them in order, tests
 * pixel centres against each triangle, interpolates colour and texture position, and blends the
 * result over what is already there. Positions come in points and are multiplied by `ppp` to get
 * pixels. Colours are premultiplied throughout, and order matters, since later meshes cover
 * earlier ones.
 */
#include "vrell-libs/toolkit/testing/raster.hpp"

#include <algorithm>
#include <cmath>

namespace vrell::tk::testing {

std::vector<ClippedPrimitive> tessellate(std::span<const ClippedShape> shapes, float ppp, TessellationOptions options) {
  std::vector<ClippedPrimitive> out;
  TessellationScratch scratch;
  tessellate_into(shapes, ppp, out, scratch, options);
  return out;
}

// Source-over for premultiplied colours, so the source is not multiplied by its alpha again. {128,
// 0, 0, 128} over opaque white has inv = 127 and gives {255, 127, 127, 255}.
Color32 blend_over(Color32 src, Color32 dst) {
  const unsigned inv = 255u - src.a;
  auto ch = [&](std::uint8_t s, std::uint8_t d) {
    // s + d × inv / 255, rounded.
    const unsigned t = d * inv + 128;
    // The shifts divide by 255 without a division. The limit matters for a source channel larger
    // than its alpha, whose sum could pass 255 and wrap in the byte.
    return static_cast<std::uint8_t>(std::min(255u, s + ((t + (t >> 8)) >> 8)));
  };
  return {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), ch(src.a, dst.a)};
}

namespace {

// Twice the signed area of the triangle a, b, p: the sign tells which side of the line a-b the
// point is on, and zero means on it.
double edge(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Shared edges are traversed in opposite directions by neighbouring
// triangles of one orientation: exactly one of them owns points on it.
bool owns(double ax, double ay, double bx, double by) {
  // For an edge from (0, 0) to (0, 1) dy is 1 and the point is owned; the neighbour walks it from
  // (0, 1) to (0, 0), gets -1 and leaves the point alone.
  const double dy = by - ay, dx = bx - ax;
  return dy > 0 || (dy == 0 && dx < 0);
}

std::uint8_t byte(double v) {
  // Written as a negation so that NaN also becomes 0; converting NaN to an integer is undefined.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v + 0.5);
}

}  // namespace

RgbaImage rasterize(const std::vector<ClippedPrimitive>& prims, std::uint32_t width, std::uint32_t height, float ppp,
                    Color32 clear, const TextureSampler& sampler) {
  RgbaImage img{width, height, std::vector<Color32>(static_cast<std::size_t>(width) * height, clear)};
  for (const ClippedPrimitive& prim : prims) {
    const Mesh& m = prim.mesh;
    // Scissor in pixels, rounded to whole pixels as a renderer would.
    const double cx0 = std::max(0.0, std::round(static_cast<double>(prim.clip.min.x) * ppp));
    const double cy0 = std::max(0.0, std::round(static_cast<double>(prim.clip.min.y) * ppp));
    // Limiting the clip to the image here is what keeps the pixel index below in range, as the
    // triangle loops never leave the clip.
    const double cx1 = std::min<double>(width, std::round(static_cast<double>(prim.clip.max.x) * ppp));
    const double cy1 = std::min<double>(height, std::round(static_cast<double>(prim.clip.max.y) * ppp));
    if (!(cx0 < cx1 && cy0 < cy1)) continue;
    // Indices left over after the last full triple are ignored.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const Vertex* v[3] = {&m.vertices[m.indices[t]], &m.vertices[m.indices[t + 1]], &m.vertices[m.indices[t + 2]]};
      double x[3], y[3];
      for (int i = 0; i < 3; ++i) {
        x[i] = static_cast<double>(v[i]->pos.x) * ppp;
        y[i] = static_cast<double>(v[i]->pos.y) * ppp;
      }
      double area = edge(x[0], y[0], x[1], y[1], x[2], y[2]);
      // A triangle without area covers nothing, and its area is a divisor further down.
      if (area == 0) continue;
      // Both windings are drawn. Vertices are swapped along with their coordinates so that colours
      // and texture positions stay with their corners, and afterwards inside points have no
      // negative weight.
      if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        area = -area;
      }
      // The pixel box of the triangle within the clip, with px1 and py1 exclusive: x from 1.2 to
      // 3.7 visits pixels 1, 2 and 3.
      const int px0 = static_cast<int>(std::max(cx0, std::floor(std::min({x[0], x[1], x[2]}))));
      const int py0 = static_cast<int>(std::max(cy0, std::floor(std::min({y[0], y[1], y[2]}))));
      const int px1 = static_cast<int>(std::min(cx1, std::ceil(std::max({x[0], x[1], x[2]}))));
      const int py1 = static_cast<int>(std::min(cy1, std::ceil(std::max({y[0], y[1], y[2]}))));
      for (int py = py0; py < py1; ++py) {
        for (int px = px0; px < px1; ++px) {
          const double sx = px + 0.5, sy = py + 0.5;
          const double w0 = edge(x[1], y[1], x[2], y[2], sx, sy);
          const double w1 = edge(x[2], y[2], x[0], y[0], sx, sy);
          const double w2 = edge(x[0], y[0], x[1], y[1], sx, sy);
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          // A centre exactly on an edge shared by two triangles must be drawn by one of them:
          // twice would darken a translucent fill along the seam, and not at all would leave a
          // gap.
          if ((w0 == 0 && !owns(x[1], y[1], x[2], y[2])) || (w1 == 0 && !owns(x[2], y[2], x[0], y[0])) ||
              (w2 == 0 && !owns(x[0], y[0], x[1], y[1])))
            continue;
          // Each weight belongs to the corner opposite its edge. The three add up to 1, so a
          // triangle of one colour keeps that colour.
          const double l0 = w0 / area, l1 = w1 / area, l2 = w2 / area;
          auto mix = [&](auto get) { return l0 * get(*v[0]) + l1 * get(*v[1]) + l2 * get(*v[2]); };
          double c[4] = {mix([](const Vertex& q) { return double(q.color.r); }),
                         mix([](const Vertex& q) { return double(q.color.g); }),
                         mix([](const Vertex& q) { return double(q.color.b); }),
                         mix([](const Vertex& q) { return double(q.color.a); })};
          // With no sampler, white leaves the vertex colour unchanged.
          Color32 texel = Color32::white();
          if (sampler) {
            const Vec2 uv{static_cast<float>(mix([](const Vertex& q) { return double(q.uv.x); })),
                          static_cast<float>(mix([](const Vertex& q) { return double(q.uv.y); }))};
            texel = sampler(m.texture, uv);
          }
          // Both factors run from 0 to 255, so one 255 is divided out: 200 with a texel of 128
          // gives 100.
          const Color32 src{byte(c[0] * texel.r / 255.0), byte(c[1] * texel.g / 255.0), byte(c[2] * texel.b / 255.0),
                            byte(c[3] * texel.a / 255.0)};
          Color32& dst = img.pixels[static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)];
          dst = blend_over(src, dst);
        }
      }
    }
  }
  return img;
}

}  // namespace vrell::tk::testing
