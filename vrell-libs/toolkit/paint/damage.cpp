/*
 * Finds the parts of the screen that differ between two lists of clipped shapes, and picks the
 * shapes to paint again there. `frame_damage` skips the common start and end of the lists, pairs
 * equal shapes in between, and collects the bounds of those that are new, gone or out of order.
 * The collector merges rectangles to keep them few, and the result falls back to the whole screen
 * when the area is large or unknown. `shapes_within` tests shapes by the same `paint_bounds`, so
 * it needs the same `ppp`.
 */
#include "vrell-libs/toolkit/paint/damage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace vrell::tk {
namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}
std::uint64_t mix(std::uint64_t h, float v) { return mix(h, std::uint64_t{std::bit_cast<std::uint32_t>(v)}); }
std::uint64_t mix(std::uint64_t h, Vec2 v) { return mix(mix(h, v.x), v.y); }
std::uint64_t mix(std::uint64_t h, const Rect& r) { return mix(mix(h, r.min), r.max); }
std::uint64_t mix(std::uint64_t h, Color32 c) { return mix(h, std::uint64_t{std::bit_cast<std::uint32_t>(c)}); }

// Equal shapes (as `same_shape` compares them) hash alike; unequal ones
// mostly not, and a match is confirmed by comparing.
std::uint64_t shape_hash(const ClippedShape& c) {
  // The kind of shape goes in first, then a few telling fields. A field left out costs at most an
  // extra comparison, never a wrong match.
  std::uint64_t h = mix(mix(0, c.clip), std::uint64_t{c.shape.index()});
  return std::visit(
      [h](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, RectShape>) {
          return mix(mix(mix(h, s.rect), s.fill), s.texture.value);
        } else if constexpr (std::is_same_v<T, CircleShape>) {
          return mix(mix(mix(h, s.center), s.radius), s.fill);
        } else if constexpr (std::is_same_v<T, LineShape>) {
          return mix(mix(mix(h, s.a), s.b), s.stroke.color);
        } else if constexpr (std::is_same_v<T, PathShape>) {
          std::uint64_t p = mix(h, std::uint64_t{s.points.size()});
          for (Vec2 v : s.points) p = mix(p, v);
          return mix(p, s.fill);
        } else if constexpr (std::is_same_v<T, CubicBezierShape>) {
          std::uint64_t p = h;
          for (Vec2 v : s.points) p = mix(p, v);
          return p;
        } else if constexpr (std::is_same_v<T, TextShape>) {
          std::uint64_t p = mix(h, s.pos);
          // Text counts by its content and size rather than by the galley's address, so the same
          // text laid out anew hashes alike.
          if (s.galley) p = mix(mix(p, std::uint64_t{std::hash<std::string>{}(s.galley->job.text)}), s.galley->size);
          return p;
        } else {
          // Meshes count by address and their contents are not read. Between the common start and
          // end, an equal mesh in a new allocation is therefore taken as one shape gone and one
          // new.
          return mix(h, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s.mesh.get())));
        }
      },
      c.shape);
}

bool unknown(const Rect& r) { return std::isnan(r.min.x) || std::isnan(r.min.y) || std::isnan(r.max.x) || std::isnan(r.max.y); }

TextureId texture_of(const Shape& s) {
  if (const auto* r = std::get_if<RectShape>(&s)) return r->texture;
  if (const auto* t = std::get_if<TextShape>(&s)) return t->atlas;
  if (const auto* m = std::get_if<MeshShape>(&s)) return m->mesh ? m->mesh->texture : TextureId{};
  return {};
}

// Collects rectangles, keeping at most 2 × kMaxRects by merging the pair
// that grows least, and dropping those another one holds.
struct Collector {
  // `rects` refers to the caller's list, so adding and merging edit the result in place.
  Rect screen;
  std::vector<Rect>& rects;
  bool whole = false;

  void add(Rect r) {
    if (whole) return;
    r = r.intersect(screen);
    if (unknown(r)) {
      // A place no one can say: the whole screen.
      whole = true;
      return;
    }
    // Shapes off the screen or without area leave nothing to repaint.
    if (!r.is_positive()) return;
    for (const Rect& k : rects)
      if (k.contains_rect(r)) return;
    std::erase_if(rects, [&](const Rect& k) { return r.contains_rect(k); });
    rects.push_back(r);
    while (rects.size() > 2 * Damage::kMaxRects) merge_one();
  }

  // Needs at least two rectangles. It looks at every pair, so the limit in `add` also bounds the
  // cost of each call.
  void merge_one() {
    std::size_t bi = 0, bj = 1;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < rects.size(); ++i)
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        // The area a merge would repaint for nothing. Two 10 × 10 squares side by side cost 0,
        // with a gap of 10 between them 100, and overlapping ones can come out negative and so go
        // first.
        const float grow = rects[i].union_with(rects[j]).area() - rects[i].area() - rects[j].area();
        if (grow < best) best = grow, bi = i, bj = j;
      }
    rects[bi] = rects[bi].union_with(rects[bj]);
    // `bj` is always greater than `bi`, so erasing it leaves the merged rectangle in place.
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
  }
};

// Working lists kept from frame to frame (GUI thread).
struct Scratch {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> before;  // hash, index
  std::vector<std::uint8_t> taken;
  std::vector<std::int64_t> twin;  // per new shape: its twin's index, or -1
  std::vector<std::uint32_t> tails, tail_at, parent;
  std::vector<std::uint8_t> in_order;
};
// One set per thread, whose vectors keep their capacity between calls. Each use must clear or
// reassign them first, as they still hold the last frame's values.
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

Rect paint_bounds(const ClippedShape& c, float ppp) {
  Rect r = visual_bounds(c.shape);
  // Glyph rectangles are relative to the text's position and are added one by one, in case some
  // reach beyond the bounds of the shape.
  if (const auto* t = std::get_if<TextShape>(&c.shape); t != nullptr && t->galley)
    for (const Glyph& g : t->galley->glyphs) r = r.union_with(g.rect.translate(t->pos));
  // A zero, negative or NaN scale counts as one pixel per point. At a scale of 2 a pixel is 0.5,
  // so the shape grows by 2 points and its clip by 0.5.
  const float px = ppp > 0.f ? 1.f / ppp : 1.f;
  // The fringe is a pixel wide, texts snap to whole pixels and the scissor
  // rounds the clip: two pixels and a point cover all of it.
  r = r.expand(2.f * px + 1.f).intersect(c.clip.expand(px));
  return r;
}

Damage frame_damage(const std::vector<ClippedShape>& before, const std::vector<ClippedShape>& now, float ppp,
                    Rect screen, std::span<const TextureId> changed) {
  Damage out;
  Collector col{screen, out.rects};
  const auto damage_shape = [&](const ClippedShape& s) { col.add(paint_bounds(s, ppp)); };

  // A shape can be equal in both frames and still look different because its texture's contents
  // changed. The matching below cannot see that, so such shapes are damaged here.
  if (!changed.empty()) {
    const auto uses_changed = [&](const ClippedShape& s) {
      const TextureId t = texture_of(s.shape);
      return std::ranges::find(changed, t) != changed.end();
    };
    for (const ClippedShape& s : before)
      if (uses_changed(s)) damage_shape(s);
    for (const ClippedShape& s : now)
      if (uses_changed(s)) damage_shape(s);
  }

  // The shapes both frames begin and end with need no matching.
  std::size_t first = 0;
  while (first < before.size() && first < now.size() && same_shape(before[first], now[first])) ++first;
  // The end is matched only down to `first`, so no shape is counted twice. For A B C followed by A
  // X B C, only X remains in the middle.
  std::size_t end_b = before.size(), end_n = now.size();
  while (end_b > first && end_n > first && same_shape(before[end_b - 1], now[end_n - 1])) --end_b, --end_n;

  if (first < end_b || first < end_n) {
    Scratch& sc = scratch();
    sc.before.clear();
    for (std::size_t i = first; i < end_b; ++i) sc.before.emplace_back(shape_hash(before[i]), static_cast<std::uint32_t>(i));
    // Sorted by hash and then by index, so equal shapes are handed out in their old order.
    std::ranges::sort(sc.before);
    sc.taken.assign(sc.before.size(), 0);
    sc.twin.assign(end_n - first, -1);
    // Each new shape takes the first free old shape equal to it.
    for (std::size_t k = first; k < end_n; ++k) {
      const std::uint64_t h = shape_hash(now[k]);
      auto it = std::ranges::lower_bound(sc.before, std::pair{h, std::uint32_t{0}});
      for (; it != sc.before.end() && it->first == h; ++it) {
        const auto at = static_cast<std::size_t>(it - sc.before.begin());
        // An old shape is taken once, so duplicates pair one to one: of three old copies and two
        // new ones, one is left over as gone.
        if (sc.taken[at] == 0 && same_shape(before[it->second], now[k])) {
          sc.taken[at] = 1;
          sc.twin[k - first] = it->second;
          break;
        }
      }
    }
    // The twins that keep their order are the longest run of rising old
    // indices; the others moved past shapes that may overlap them.
    sc.tails.clear();
    sc.tail_at.clear();
    sc.parent.assign(sc.twin.size(), UINT32_MAX);
    // `tails[p]` is the smallest old index that can end a rising run of p + 1 shapes, `tail_at[p]`
    // the new shape it belongs to, and `parent` links back to the one before. For twins 2, 0, 1
    // the tails go from 2 to 0 to 0, 1: the last two stay in order and the first counts as moved.
    for (std::uint32_t k = 0; k < sc.twin.size(); ++k) {
      if (sc.twin[k] < 0) continue;
      const auto v = static_cast<std::uint32_t>(sc.twin[k]);
      const auto pos = static_cast<std::size_t>(std::ranges::lower_bound(sc.tails, v) - sc.tails.begin());
      if (pos > 0) sc.parent[k] = sc.tail_at[pos - 1];
      if (pos == sc.tails.size()) {
        sc.tails.push_back(v);
        sc.tail_at.push_back(k);
      } else {
        sc.tails[pos] = v;
        sc.tail_at[pos] = k;
      }
    }
    sc.in_order.assign(sc.twin.size(), 0);
    if (!sc.tail_at.empty())
      for (std::uint32_t k = sc.tail_at.back(); k != UINT32_MAX; k = sc.parent[k]) sc.in_order[k] = 1;
    // Unpaired shapes were skipped above and so are still 0 here. A moved shape equals its twin,
    // so its bounds cover the old place as well.
    for (std::size_t k = 0; k < sc.twin.size(); ++k)
      if (sc.in_order[k] == 0) damage_shape(now[first + k]);  // new, or moved in the order
    for (std::size_t j = 0; j < sc.before.size(); ++j)
      if (sc.taken[j] == 0) damage_shape(before[sc.before[j].second]);  // gone
  }

  while (out.rects.size() > Damage::kMaxRects) col.merge_one();
  float area = 0.f;
  // Overlapping rectangles are counted twice, so the sum can only err towards repainting the whole
  // screen.
  for (const Rect& r : out.rects) area += r.area();
  if (col.whole || area > 0.6f * screen.area()) {
    out.whole = true;
    out.rects.clear();
  }
  return out;
}

void shapes_within(const std::vector<ClippedShape>& shapes, const Damage& damage, float ppp,
                   std::vector<ClippedShape>& out) {
  // Appends to `out` without clearing it. `rects` is empty when `whole` is set, so this case must
  // come first.
  if (damage.whole) {
    out.insert(out.end(), shapes.begin(), shapes.end());
    return;
  }
  // Unchanged shapes that touch the damage are included, since they may lie over or under what
  // changed, and the painting order is kept. Shapes with unknown bounds are always included.
  for (const ClippedShape& s : shapes) {
    const Rect b = paint_bounds(s, ppp);
    if (unknown(b) || std::ranges::any_of(damage.rects, [&](const Rect& r) { return r.intersect(b).is_positive(); }))
      out.push_back(s);
  }
}

}  // namespace vrell::tk
