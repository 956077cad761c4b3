#pragma once
// Small 32-bit float vectors and a column-major 4 x 4 matrix for the geometry
// code. Every operation is written out component by component in a fixed
// order, so results are the same bytes on every machine and thread count.
#include <cmath>
#include <cstdint>

namespace olv {

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
  constexpr float operator[](int i) const noexcept { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float& operator[](int i) noexcept { return i == 0 ? x : (i == 1 ? y : z); }
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend constexpr bool operator==(const Vec4&, const Vec4&) = default;
  constexpr Vec3 xyz() const noexcept { return {x, y, z}; }
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) noexcept { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) noexcept { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator*(Vec2 a, float s) noexcept { return {a.x * s, a.y * s}; }
constexpr Vec2 operator/(Vec2 a, float s) noexcept { return {a.x / s, a.y / s}; }

constexpr Vec3 operator+(Vec3 a, Vec3 b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) noexcept { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) noexcept { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, Vec3 a) noexcept { return {s * a.x, s * a.y, s * a.z}; }
constexpr Vec3 operator/(Vec3 a, float s) noexcept { return {a.x / s, a.y / s, a.z / s}; }
constexpr Vec3& operator+=(Vec3& a, Vec3 b) noexcept { return a = a + b; }
constexpr Vec3& operator-=(Vec3& a, Vec3 b) noexcept { return a = a - b; }

constexpr Vec4 operator+(Vec4 a, Vec4 b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vec4 operator*(Vec4 a, float s) noexcept { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Vec4 operator/(Vec4 a, float s) noexcept { return {a.x / s, a.y / s, a.z / s, a.w / s}; }

constexpr float dot(Vec3 a, Vec3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) noexcept { return std::sqrt(dot(a, a)); }

// Componentwise minimum and maximum (the second operand when the first is
// NaN, as a plain comparison gives).
constexpr Vec3 min3(Vec3 a, Vec3 b) noexcept {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 max3(Vec3 a, Vec3 b) noexcept {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

inline bool is_finite(Vec3 a) noexcept {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// a / |a|, computed as a times the reciprocal of the length; `fallback` when
// that reciprocal is not a finite positive number (zero, huge or NaN input).
inline Vec3 normalize_or(Vec3 a, Vec3 fallback) noexcept {
  const float inv = 1.0f / length(a);
  if (!(std::isfinite(inv) && inv > 0.0f)) return fallback;
  return a * inv;
}

// Column-major 4 x 4 matrix: c[column][row].
struct Mat4 {
  float c[4][4] = {};

  static constexpr Mat4 identity() noexcept {
    Mat4 m;
    for (int i = 0; i < 4; ++i) m.c[i][i] = 1.0f;
    return m;
  }
  constexpr float at(int row, int col) const noexcept { return c[col][row]; }

  friend constexpr bool operator==(const Mat4&, const Mat4&) = default;
};

// a x b; each entry is the row-by-column sum taken in index order.
constexpr Mat4 operator*(const Mat4& a, const Mat4& b) noexcept {
  Mat4 r;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      r.c[col][row] = a.c[0][row] * b.c[col][0] + a.c[1][row] * b.c[col][1] +
                      a.c[2][row] * b.c[col][2] + a.c[3][row] * b.c[col][3];
  return r;
}

constexpr Vec4 operator*(const Mat4& m, Vec4 v) noexcept {
  Vec4 r;
  float* out[4] = {&r.x, &r.y, &r.z, &r.w};
  for (int row = 0; row < 4; ++row)
    *out[row] = m.c[0][row] * v.x + m.c[1][row] * v.y + m.c[2][row] * v.z + m.c[3][row] * v.w;
  return r;
}

// The general inverse by cofactors; a singular matrix gives non-finite entries.
Mat4 inverse(const Mat4& m) noexcept;

}  // namespace olv
