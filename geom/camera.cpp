/*
 * Turns the orbit camera's angles and distance into matrices, and screen points back into world
 * rays. The eye is worked out from the target on demand, so panning moves only the target and the
 * eye follows. Rays come from inverting camera_view_projection itself, so they match its
 * projection when given the same aspect. Matrices are filled as c[column][row], with the
 * translation in column 3.
 */
#include "geom/camera.hpp"

#include <cmath>

#include "core/numeric.hpp"

namespace olv {

namespace {


float radians(float degrees) noexcept { return degrees * kPi / 180.0f; }

// Right-handed look-at with the given up direction.
Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up) noexcept {
  const Vec3 f = normalize_or(target - eye, Vec3{0.0f, 0.0f, -1.0f});
  // Looking straight up or down makes f parallel to `up` and the cross product zero; +X is still
  // perpendicular to f there.
  const Vec3 s = normalize_or(cross(f, up), Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 u = cross(s, f);
  Mat4 m = Mat4::identity();
  m.c[0][0] = s.x;
  m.c[1][0] = s.y;
  m.c[2][0] = s.z;
  m.c[0][1] = u.x;
  m.c[1][1] = u.y;
  m.c[2][1] = u.z;
  m.c[0][2] = -f.x;
  m.c[1][2] = -f.y;
  m.c[2][2] = -f.z;
  m.c[3][0] = -dot(s, eye);
  m.c[3][1] = -dot(u, eye);
  m.c[3][2] = dot(f, eye);
  return m;
}

// View depth near..far (looking down -Z) to 0..1.
Mat4 perspective(float fov_y, float aspect, float near, float far) noexcept {
  const float h = 1.0f / std::tan(fov_y / 2.0f);
  // With near 1 and far 3, r is -1.5: z = -1 gives depth 0, and z = -3 gives 4.5 - 1.5 = 3, which
  // the divide by w = 3 turns into 1.
  const float r = far / (near - far);
  Mat4 m;
  m.c[0][0] = h / aspect;
  m.c[1][1] = h;
  m.c[2][2] = r;
  m.c[2][3] = -1.0f;
  m.c[3][2] = r * near;
  return m;
}

Mat4 orthographic(float left, float right, float bottom, float top, float near, float far) noexcept {
  const float rw = 1.0f / (right - left);
  const float rh = 1.0f / (top - bottom);
  const float r = 1.0f / (near - far);
  Mat4 m;
  m.c[0][0] = 2.0f * rw;
  m.c[1][1] = 2.0f * rh;
  m.c[2][2] = r;
  m.c[3][0] = -(left + right) * rw;
  m.c[3][1] = -(top + bottom) * rh;
  m.c[3][2] = r * near;
  m.c[3][3] = 1.0f;
  return m;
}

}  // namespace

Vec3 OrbitCamera::eye() const noexcept {
  const float cp = std::cos(pitch);
  return target + distance * Vec3{std::sin(yaw) * cp, std::sin(pitch), std::cos(yaw) * cp};
}

float vertical_fov_for_smaller_side(float fov_degrees, float aspect) noexcept {
  if (!(std::isfinite(aspect) && aspect > 0.0f) || aspect >= 1.0f) return fov_degrees;
  // For 90 degrees at aspect 0.5, tan(45) / 0.5 = 2 gives about 126.9 degrees vertically, which
  // leaves exactly 90 across the width.
  return 2.0f * std::atan(std::tan(radians(fov_degrees) / 2.0f) / aspect) * (180.0f / kPi);
}

Mat4 camera_view_projection(const OrbitCamera& camera, float aspect) {
  const float r = fmax_num(camera.scene_radius, 0.001f);
  // At distance 10 and radius 1 the planes are 6 and 60; at distance 3 the difference is negative
  // and 0.01 r keeps near positive.
  const float near = fmax_num(fmax_num(camera.distance - 4.0f * r, 0.01f * r), 0.0001f);
  const float far = camera.distance + 50.0f * r;
  const float a = (std::isfinite(aspect) && aspect > 0.0001f) ? aspect : 1.0f;
  const Mat4 view = look_at(camera.eye(), camera.target, {0.0f, 1.0f, 0.0f});
  Mat4 projection;
  if (camera.orthographic) {
    // Half the height a perspective view of this angle shows at the target's distance, so the
    // target keeps its size when the projection is switched.
    const float hh = std::tan(radians(camera.fov_degrees) / 2.0f) * camera.distance;
    const float hw = hh * a;
    projection = orthographic(-hw, hw, -hh, hh, fmin_num(near, 0.01f), far);
  } else {
    const float fov = fclamp_num(camera.fov_degrees, 5.0f, 150.0f);
    projection = perspective(radians(fov), a, near, far);
  }
  return projection * view;
}

CameraRays::CameraRays(const OrbitCamera& camera, float aspect)
    : inverse_(inverse(camera_view_projection(camera, aspect))),
      fallback_(normalize_or(camera.target - camera.eye(), Vec3{0.0f, 0.0f, -1.0f})) {}

Ray CameraRays::operator()(float ndc_x, float ndc_y) const {
  // Unprojects the pixel at depth 0 and depth 1; the ray therefore starts on the near plane, not
  // at the eye.
  const Vec4 n = inverse_ * Vec4{ndc_x, ndc_y, 0.0f, 1.0f};
  const Vec4 f = inverse_ * Vec4{ndc_x, ndc_y, 1.0f, 1.0f};
  const Vec3 near = n.xyz() / n.w;
  const Vec3 far = f.xyz() / f.w;
  return {near, normalize_or(far - near, fallback_)};
}

Ray camera_ray(const OrbitCamera& camera, float ndc_x, float ndc_y, float aspect) {
  return CameraRays(camera, aspect)(ndc_x, ndc_y);
}

void pan_orbit_camera(OrbitCamera& camera, float dx, float dy) {
  const Vec3 forward = normalize_or(camera.target - camera.eye(), Vec3{0.0f, 0.0f, -1.0f});
  const Vec3 right = normalize_or(Vec3{-forward.z, 0.0f, forward.x}, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 up = cross(right, forward);
  // World height visible at the target's distance: at distance 10 and 90 degrees it is 20, so a
  // drag of 0.1 moves the target by 2.
  const float scale = 2.0f * camera.distance * std::tan(radians(camera.fov_degrees) / 2.0f);
  camera.target += (up * dy - right * dx) * scale;
}

}  // namespace olv
