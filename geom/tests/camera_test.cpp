/*
 * Checks the orbit camera by playing its functions against each other: a point projected with the
 * view-projection matrix must lie on the ray cast back through the same normalised coordinates.
 * Limits are checked by comparing whole matrices, so an input past a limit must give the very
 * matrix of the limit. Panning is held to distances worked out from the field of view, and the
 * matrix inverse to the identity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geom/camera.hpp"

namespace olv {
namespace camera_test {

OrbitCamera camera() {
  OrbitCamera c;
  c.target = {0.5f, 0.25f, -1};
  c.yaw = 0.6f;
  c.pitch = 0.3f;
  c.distance = 4;
  c.fov_degrees = 35;
  c.scene_radius = 1;
  return c;
}

void expect_near(Vec3 got, Vec3 want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(OrbitCamera, CentreRayLooksAtTheTarget) {
  OrbitCamera c;
  c.distance = 3;
  const Ray r = camera_ray(c, 0, 0, 1.5f);
  expect_near(r.direction, {0, 0, -1}, 1e-6f);
  EXPECT_NEAR(r.origin.x, 0, 1e-6f);
  EXPECT_GT(r.origin.z, 0);  // on the near plane in front of the eye at +Z

  const OrbitCamera d = camera();
  const Ray centre = camera_ray(d, 0, 0, 1.0f);
  expect_near(centre.direction, (d.target - d.eye()) / length(d.target - d.eye()), 1e-5f);
}

TEST(OrbitCamera, RaysPassThroughTheProjectedPoint) {
  for (bool ortho : {false, true}) {
    OrbitCamera c = camera();
    c.orthographic = ortho;
    const float aspect = 16.0f / 9.0f;
    const Mat4 vp = camera_view_projection(c, aspect);
    const Vec3 world{0.9f, -0.2f, -0.4f};
    const Vec4 clip = vp * Vec4{world.x, world.y, world.z, 1};
    const float depth = clip.z / clip.w;
    EXPECT_GT(depth, 0.0f);
    EXPECT_LT(depth, 1.0f);
    const Ray r = camera_ray(c, clip.x / clip.w, clip.y / clip.w, aspect);
    EXPECT_NEAR(length(r.direction), 1.0f, 1e-6f);
    const Vec3 to = world - r.origin;
    // Taking away the part of `to` along the ray leaves its distance from the ray's line. This
    // needs a unit direction, checked just above.
    EXPECT_NEAR(length(to - r.direction * dot(to, r.direction)), 0.0f, 1e-4f) << ortho;
  }
}

TEST(OrbitCamera, ProjectionLimits) {
  OrbitCamera c = camera();
  auto vp = [&](float aspect) { return camera_view_projection(c, aspect); };

  c.fov_degrees = 150;
  const Mat4 wide = vp(1);
  c.fov_degrees = 200;
  EXPECT_EQ(vp(1), wide);
  c.fov_degrees = 5;
  const Mat4 narrow = vp(1);
  c.fov_degrees = 1;
  EXPECT_EQ(vp(1), narrow);
  c.orthographic = true;  // unclamped there
  const Mat4 ortho_one = vp(1);
  c.fov_degrees = 5;
  EXPECT_NE(vp(1), ortho_one);
  c = camera();

  const Mat4 square = vp(1);
  // An aspect of zero, NaN or infinity is taken as 1.
  EXPECT_EQ(vp(0), square);
  EXPECT_EQ(vp(std::numeric_limits<float>::quiet_NaN()), square);
  EXPECT_EQ(vp(std::numeric_limits<float>::infinity()), square);
  EXPECT_NE(vp(2), square);

  c.scene_radius = 0;
  const Mat4 zero = vp(1);
  c.scene_radius = 0.001f;
  EXPECT_EQ(vp(1), zero);

  // Close to the object, the near plane sits at 0.01 radius from the eye.
  c = camera();
  c.yaw = 0;
  c.pitch = 0;
  c.target = {};
  c.distance = 2;
  c.scene_radius = 1;
  // The eye is at z = 2 looking along -Z, so z = 1.99 is 0.01 in front of it, where the depth is
  // 0.
  const Vec4 at_near = vp(1) * Vec4{0, 0, 2 - 0.01f, 1};
  EXPECT_NEAR(at_near.z / at_near.w, 0.0f, 1e-4f);
  c.scene_radius = 0.001f;
  c.distance = 0.00001f;
  // 0.01 of this radius would be 0.00001, but the near plane stays 0.0001 from the eye, here
  // beyond the target.
  const Vec4 tiny_near = vp(1) * Vec4{0, 0, c.distance - 0.0001f, 1};
  EXPECT_NEAR(tiny_near.z / tiny_near.w, 0.0f, 1e-3f);
}

TEST(OrbitCamera, PanFollowsThePointer) {
  OrbitCamera c;
  c.distance = 3;
  c.fov_degrees = 35;
  // The visible height at the target's distance, 6 tan(17.5 degrees) or about 1.89: a drag of 1
  // moves the target by one full view height.
  const float height = 2 * 3 * std::tan(35.0f * 3.14159265f / 180.0f / 2.0f);
  pan_orbit_camera(c, 1, 0);
  expect_near(c.target, {-height, 0, 0}, 1e-5f);
  pan_orbit_camera(c, 0, 1);
  expect_near(c.target, {-height, height, 0}, 1e-5f);

  // Looking straight up: the right vector falls back to +X.
  OrbitCamera up;
  // At z = 1000 the tiny cosine left by the rounded pitch is lost in float addition, which makes
  // the view direction exactly +Y.
  up.target = {0, 0, 1000};
  up.pitch = -1.5707964f;
  up.distance = 1;
  ASSERT_EQ(up.target - up.eye(), (Vec3{0, 1, 0}));
  pan_orbit_camera(up, 1, 0);
  EXPECT_LT(up.target.x, 0.0f);
  EXPECT_EQ(up.target.y, 0.0f);
}

TEST(Mat4, InverseUndoesTheMatrix) {
  Mat4 m;
  const float entries[16] = {2, 0.5f, 0, 0, -1, 3, 0.25f, 0, 0, 1, 1.5f, 0, 4, -2, 7, 1};
  for (int i = 0; i < 16; ++i) m.c[i / 4][i % 4] = entries[i];
  const Mat4 p = inverse(m) * m;
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(p.at(r, col), r == col ? 1.0f : 0.0f, 1e-5f);
  EXPECT_FALSE(std::isfinite(inverse(Mat4{}).at(0, 0)));
}

}  // namespace camera_test
}  // namespace olv
