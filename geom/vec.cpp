/*
 * Inverts a 4 x 4 matrix in closed form by expanding along the upper and the lower pair of rows,
 * so the same twelve minors serve both the determinant and all sixteen adjugate entries.
 */
#include "geom/vec.hpp"

namespace olv {

Mat4 inverse(const Mat4& m) noexcept {
  // 2 x 2 minors of the upper two rows (s) and the lower two rows (t),
  // then the adjugate divided by the determinant.
  auto a = [&](int row, int col) { return m.c[col][row]; };
  const float s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
  const float s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
  const float s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
  const float s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
  const float s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
  const float s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
  const float t5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
  const float t4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
  const float t3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
  const float t2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
  const float t1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
  const float t0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
  // Each minor of the upper rows meets the one of the complementary columns below: s0 takes
  // columns 0 and 1, t5 columns 2 and 3. For diag(2, 1, 1, 1) s0 is 2, t5 is 1, the other products
  // vanish and det is 2.
  const float det = s0 * t5 - s1 * t4 + s2 * t3 + s3 * t2 - s4 * t1 + s5 * t0;
  // There is no zero test: a det of 0 makes inv infinite, and a cofactor of 0 times that is NaN,
  // so a caller that may pass a singular matrix has to check the result.
  const float inv = 1.0f / det;
  Mat4 r;
  auto set = [&](int row, int col, float v) { r.c[col][row] = v * inv; };
  set(0, 0, a(1, 1) * t5 - a(1, 2) * t4 + a(1, 3) * t3);
  set(0, 1, -a(0, 1) * t5 + a(0, 2) * t4 - a(0, 3) * t3);
  set(0, 2, a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3);
  set(0, 3, -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3);
  set(1, 0, -a(1, 0) * t5 + a(1, 2) * t2 - a(1, 3) * t1);
  set(1, 1, a(0, 0) * t5 - a(0, 2) * t2 + a(0, 3) * t1);
  set(1, 2, -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1);
  set(1, 3, a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1);
  set(2, 0, a(1, 0) * t4 - a(1, 1) * t2 + a(1, 3) * t0);
  set(2, 1, -a(0, 0) * t4 + a(0, 1) * t2 - a(0, 3) * t0);
  set(2, 2, a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0);
  set(2, 3, -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0);
  set(3, 0, -a(1, 0) * t3 + a(1, 1) * t1 - a(1, 2) * t0);
  set(3, 1, a(0, 0) * t3 - a(0, 1) * t1 + a(0, 2) * t0);
  set(3, 2, -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0);
  set(3, 3, a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0);
  return r;
}

}  // namespace olv
