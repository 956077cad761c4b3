#pragma once
// Points, vectors and axis-aligned rectangles in logical points.
#include <algorithm>
#include <cmath>
#include <limits>

namespace vrell::tk {

struct Vec2 {
  float x = 0.f;
  float y = 0.f;

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;

  float length() const { return std::hypot(x, y); }
  constexpr float length_sq() const { return x * x + y * y; }
  // The unit vector in this direction; zero for the zero vector.
  Vec2 normalized() const {
    const float l = length();
    return l > 0.f ? Vec2{x / l, y / l} : Vec2{};
  }
  // Rotated a quarter turn clockwise on screen (y down).
  constexpr Vec2 rot90() const { return {y, -x}; }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }
constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }

// An axis-aligned rectangle from `min` (top left) to `max` (bottom right).
// A rectangle whose max is below its min on either axis is empty; `nothing()`
// is the neutral element of `union_with`.
struct Rect {
  Vec2 min;
  Vec2 max;

  static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect from_center_size(Vec2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
  static constexpr Rect from_two_points(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }
  static constexpr Rect everything() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }

  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return max - min; }
  constexpr Vec2 center() const { return (min + max) * 0.5f; }
  constexpr float left() const { return min.x; }
  constexpr float right() const { return max.x; }
  constexpr float top() const { return min.y; }
  constexpr float bottom() const { return max.y; }
  constexpr Vec2 left_top() const { return min; }
  constexpr Vec2 right_top() const { return {max.x, min.y}; }
  constexpr Vec2 left_bottom() const { return {min.x, max.y}; }
  constexpr Vec2 right_bottom() const { return max; }
  constexpr float area() const { return is_positive() ? width() * height() : 0.f; }

  // Whether any point is inside (a line or a point counts).
  constexpr bool is_empty() const { return !(min.x <= max.x && min.y <= max.y); }
  constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
  // Inclusive of the min edges, exclusive of the max edges, so that
  // neighbouring rectangles never both contain a point.
  constexpr bool contains(Vec2 p) const { return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y; }
  constexpr bool contains_rect(const Rect& o) const {
    return min.x <= o.min.x && min.y <= o.min.y && o.max.x <= max.x && o.max.y <= max.y;
  }
  constexpr bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  constexpr Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  constexpr Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect expand(float d) const { return {min - Vec2{d, d}, max + Vec2{d, d}}; }
  constexpr Rect expand2(Vec2 d) const { return {min - d, max + d}; }
  constexpr Rect shrink(float d) const { return expand(-d); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  constexpr Rect scale_from_origin(float s) const { return {min * s, max * s}; }
  constexpr bool operator==(const Rect&) const = default;
};

// Alignment of a box against an anchor: 0 = left/top, 1 = centre, 2 = right/bottom.
enum class Align : unsigned char { Min, Center, Max };

struct Align2 {
  Align x = Align::Min;
  Align y = Align::Min;

  static constexpr Align2 left_top() { return {Align::Min, Align::Min}; }
  static constexpr Align2 left_center() { return {Align::Min, Align::Center}; }
  static constexpr Align2 center_center() { return {Align::Center, Align::Center}; }
  static constexpr Align2 right_center() { return {Align::Max, Align::Center}; }
  static constexpr Align2 right_top() { return {Align::Max, Align::Min}; }

  // The rectangle of `size` placed so that its aligned point is `anchor`.
  constexpr Rect anchor_size(Vec2 anchor, Vec2 size) const {
    const auto off = [](Align a, float s) { return a == Align::Min ? 0.f : a == Align::Center ? s * 0.5f : s; };
    const Vec2 min{anchor.x - off(x, size.x), anchor.y - off(y, size.y)};
    return Rect::from_min_size(min, size);
  }
};

}  // namespace vrell::tk
