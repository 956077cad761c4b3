#pragma once
// The 3D preview's orbit camera: a target, yaw and pitch in radians and a
// distance. Projection maps world points to clip space with depth 0..1
// (right-handed, +Y up).
#include "geom/vec.hpp"

namespace olv {

struct OrbitCamera {
  Vec3 target;
  float yaw = 0;    // about +Y; 0 puts the eye on +Z of the target
  float pitch = 0;  // elevation; positive is above the target
  float distance = 1;
  float fov_degrees = 35;  // vertical
  float scene_radius = 1;  // sets the near and far planes
  bool orthographic = false;

  Vec3 eye() const noexcept;
};

// The vertical field of view that keeps `fov_degrees` across the smaller
// side of a view `aspect` (width / height) wide: the same for a view at
// least as wide as tall, wider for a tall one, so that what fits a square
// view fits a narrow one too. A non-finite or non-positive aspect counts as 1.
float vertical_fov_for_smaller_side(float fov_degrees, float aspect) noexcept;

// Projection times view.
Mat4 camera_view_projection(const OrbitCamera& camera, float aspect);

struct Ray {
  Vec3 origin, direction;  // direction of unit length
};
// The ray through normalised device coordinates (x right, y up, -1..1).
Ray camera_ray(const OrbitCamera& camera, float ndc_x, float ndc_y, float aspect);

// camera_ray for many points of one camera and aspect: the inverse of the
// view-projection is worked out once (the same rays, bit for bit).
class CameraRays {
 public:
  CameraRays(const OrbitCamera& camera, float aspect);
  Ray operator()(float ndc_x, float ndc_y) const;

 private:
  Mat4 inverse_;
  Vec3 fallback_;
};

// Moves the target so that the scene follows a pointer moved by (dx, dy)
// viewport heights (dx to the right, dy downward).
void pan_orbit_camera(OrbitCamera& camera, float dx, float dy);

}  // namespace olv
