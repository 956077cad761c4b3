/*
 * Builds each preview shape by appending vertices and index triples to a MeshBuilder, which finish
 * turns into a one-material TriangleMesh with tangents. The add_ functions work in place and index
 * from the builder's current vertex count, so several can be combined in one builder, as the
 * cylinder does with a side and two caps. Curved and flat surfaces alike are laid out as rows of
 * vertices and joined by grid_triangles; only discs write their own fans. Shapes with several
 * materials finish each part separately and join the results with append. preview_primitive maps a
 * scene id to these builders with fixed sizes.
 */
#include "geom/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numeric.hpp"

namespace olv {

namespace {

constexpr float kTau = 6.28318530717958647692f;
// Start angle for the shapes turned about +Y: cosine 0 and sine -1, so with z taken as minus the
// sine, the first column lies on +Z.
constexpr float kThreeHalfPi = 4.71238898038468985769f;

// `n` must not be zero. At i == n the result is exactly 1, which gives closing columns and rows
// their full uv.
float fraction(std::uint32_t i, std::uint32_t n) noexcept { return static_cast<float>(i) / static_cast<float>(n); }

// The coordinates along one axis of a rounded box face: `arc` even steps
// over each rounded band and `flat` even steps across the flat middle.
std::vector<float> box_coordinates(float e, float r, std::uint32_t arc, std::uint32_t flat) {
  // The bands leave out the points they share with the flat part, so no coordinate repeats: the
  // first loop stops before -(e - r), the last starts one step after e - r. With arc 6 and flat 10
  // this gives 6 + 11 + 6 = 23 values. An `arc` of 0 skips both bands and their divisions, but
  // `flat` must be at least 1.
  std::vector<float> out;
  out.reserve(2 * arc + flat + 1);
  for (std::uint32_t j = 0; j < arc; ++j) out.push_back(-e + r * static_cast<float>(j) / static_cast<float>(arc));
  for (std::uint32_t k = 0; k <= flat; ++k)
    out.push_back(-(e - r) + 2.0f * (e - r) * static_cast<float>(k) / static_cast<float>(flat));
  for (std::uint32_t j = 0; j < arc; ++j)
    out.push_back((e - r) + r * static_cast<float>(j + 1) / static_cast<float>(arc));
  return out;
}

// Quads between consecutive rows of `columns` vertices, from `base` on.
void grid_triangles(MeshBuilder& b, std::uint32_t base, std::uint32_t rows, std::uint32_t columns) {
  // Written as r + 1 < rows because rows - 1 would wrap around for zero rows.
  for (std::uint32_t r = 0; r + 1 < rows; ++r)
    for (std::uint32_t k = 0; k + 1 < columns; ++k) {
      const std::uint32_t g = base + r * columns + k;
      // With base 0 and 3 columns, the first quad gives 0, 3, 4 and 0, 4, 1. This is
      // counter-clockwise when columns run right and rows run down as seen from outside, so
      // callers must order their vertices that way.
      for (std::uint32_t i : {g, g + columns, g + columns + 1, g, g + columns + 1, g + 1}) b.indices.push_back(i);
    }
}

// Names the single material and submesh of a finished shape.
void rename(TriangleMesh& mesh, std::string name) {
  mesh.materials = {name};
  if (!mesh.submeshes.empty()) mesh.submeshes[0].name = std::move(name);
}

}  // namespace

std::uint32_t MeshBuilder::push_vertex(Vec3 position, Vec3 normal, Vec2 uv) {
  positions.push_back(position);
  normals.push_back(normalize_or(normal, Vec3{0.0f, 1.0f, 0.0f}));
  uvs.push_back(uv);
  return static_cast<std::uint32_t>(positions.size() - 1);
}

// push_vertex keeps positions, normals and uvs equally long, so generate_tangents uses the shape's
// own normals and uvs instead of replacing them.
TriangleMesh MeshBuilder::finish(MeshBuilder builder, std::string name) {
  TriangleMesh mesh;
  mesh.positions = std::move(builder.positions);
  mesh.normals = std::move(builder.normals);
  mesh.uvs = std::move(builder.uvs);
  mesh.indices = std::move(builder.indices);
  // `name` is copied here and moved only on the next line; the count is read from the mesh because
  // the builder's indices have already been moved out.
  mesh.submeshes.push_back(Submesh{name, 0, 0, static_cast<std::uint32_t>(mesh.indices.size())});
  mesh.materials.push_back(std::move(name));
  generate_tangents(mesh);
  return mesh;
}

void add_rounded_box(MeshBuilder& builder, Vec3 centre, Vec3 h, UvRect uv, float radius) {
  // Staying below the smallest half extent keeps e - r above zero, so each face retains a flat
  // middle and the inner box does not turn inside out.
  const float rmax = 0.95f * std::min({h.x, h.y, h.z});
  const float r = fclamp_num(radius, 0.0f, rmax);
  const std::uint32_t arc = r > 0.0f ? 6 : 0;
  const std::uint32_t flat = r > 0.0f ? 10 : 12;

  // One margin serves both axes and keeps neighbouring atlas cells apart. For the default rect it
  // is 0.01, leaving cells of about 0.313 by 0.48.
  const float pad = 0.01f * uv.size_u;
  const float cell_u = uv.size_u / 3.0f - 2.0f * pad;
  const float cell_v = uv.size_v / 2.0f - 2.0f * pad;

  // Outward normal, column direction and row direction of a face. The cross product v x u must
  // equal n, or grid_triangles would wind that face inwards.
  struct Face {
    Vec3 n, u, v;
  };
  static constexpr Face kFaces[6] = {
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
      {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  const Vec3 inner = h - Vec3{r, r, r};
  // The axes are signed unit axes, so just one product is nonzero and the maximum picks the half
  // extent along that axis.
  auto extent_along = [&](Vec3 axis) {
    return std::max({std::fabs(axis.x * h.x), std::fabs(axis.y * h.y), std::fabs(axis.z * h.z)});
  };
  for (std::uint32_t f = 0; f < 6; ++f) {
    const Face& face = kFaces[f];
    const float cell_start_u = static_cast<float>(f % 3) / 3.0f * uv.size_u + uv.offset_u + pad;
    const float cell_start_v = static_cast<float>(f / 3) / 2.0f * uv.size_v + uv.offset_v + pad;
    const float eu = extent_along(face.u), ev = extent_along(face.v), en = extent_along(face.n);
    const std::vector<float> lu = box_coordinates(eu, r, arc, flat);
    const std::vector<float> lv = box_coordinates(ev, r, arc, flat);
    const std::uint32_t base = builder.vertex_count();
    for (const float b : lv)
      for (const float a : lu) {
        const Vec3 s = face.n * en + face.u * a + face.v * b;
        Vec3 point = s, normal = face.n;
        if (r > 0.0f) {
          // The nearest point of the inner box, from which the surface lies `r` away. On the flat
          // middle the vertex stays put; at the corner (1, 1, 1) with r = 0.15, z is 0.85 on each
          // axis, the normal is about 0.577 on each, and the vertex moves in to about 0.937.
          const Vec3 z{fclamp_num(s.x, -inner.x, inner.x), fclamp_num(s.y, -inner.y, inner.y),
                       fclamp_num(s.z, -inner.z, inner.z)};
          normal = normalize_or(s - z, face.n);
          point = z + normal * r;
        }
        // The uvs follow the position on the sharp face, before rounding. Half extents must be
        // above zero, since these divide by them.
        const float lu01 = (a + eu) / (2.0f * eu), lv01 = (b + ev) / (2.0f * ev);
        builder.push_vertex(point + centre, normal, {cell_start_u + lu01 * cell_u, cell_start_v + lv01 * cell_v});
      }
    grid_triangles(builder, base, static_cast<std::uint32_t>(lv.size()), static_cast<std::uint32_t>(lu.size()));
  }
}

void add_uv_sphere(MeshBuilder& builder, Vec3 centre) {
  const std::uint32_t base = builder.vertex_count();
  // 65 rows from the top pole down, each of 129 columns: the last column repeats the first
  // position with u = 1, so the texture does not run backwards across the seam. On a unit sphere
  // the offset `o` is also the normal.
  for (std::uint32_t a = 0; a <= 64; ++a) {
    const float theta = fraction(a, 64) * kPi;
    for (std::uint32_t i = 0; i <= 128; ++i) {
      const float phi = fraction(i, 128) * kTau + kThreeHalfPi;
      const Vec3 o{std::cos(phi) * std::sin(theta), std::cos(theta), -std::sin(phi) * std::sin(theta)};
      builder.push_vertex(centre + o, o, {fraction(i, 128), fraction(a, 64)});
    }
  }
  grid_triangles(builder, base, 65, 129);
}

void add_lathe(MeshBuilder& builder, std::span<const Vec2> profile, std::uint32_t segments, UvRect uv) {
  const std::size_t n = profile.size();
  // Adds nothing for such input; going on would let n - 1 wrap for an empty profile or divide by
  // zero segments.
  if (n < 2 || segments == 0) return;
  std::vector<float> lengths(n, 0.0f);
  for (std::size_t i = 1; i < n; ++i) {
    const Vec2 d = profile[i] - profile[i - 1];
    lengths[i] = lengths[i - 1] + std::sqrt(d.x * d.x + d.y * d.y);
  }
  // v is the distance along the profile divided by its total length; the floor prevents a division
  // by zero when the points coincide.
  const float total = fmax_num(lengths[n - 1], 0.000001f);
  const std::uint32_t base = builder.vertex_count();
  for (std::size_t e = 0; e < n; ++e) {
    // Direction from the previous to the next point, one-sided at the ends, so normals are
    // smoothed across profile corners. Turning it gives the normal (-dir.y, dir.x): a profile
    // running down faces outwards and one running outwards faces up, so profiles must run from top
    // to bottom. Coinciding neighbours fall back to straight down, hence an outward normal.
    const Vec2 d = profile[std::min(e + 1, n - 1)] - profile[e > 0 ? e - 1 : 0];
    const float inv = 1.0f / std::sqrt(d.x * d.x + d.y * d.y);
    const Vec2 dir = (std::isfinite(inv) && inv > 0.0f) ? d * inv : Vec2{0.0f, -1.0f};
    for (std::uint32_t j = 0; j <= segments; ++j) {
      const float phi = fraction(j, segments) * kTau + kThreeHalfPi;
      const float c = std::cos(phi), s = std::sin(phi);
      builder.push_vertex({profile[e].x * c, profile[e].y, -profile[e].x * s}, {-dir.y * c, dir.x, dir.y * s},
                          uv.map(fraction(j, segments), lengths[e] / total));
    }
  }
  grid_triangles(builder, base, static_cast<std::uint32_t>(n), segments + 1);
}

void add_disc(MeshBuilder& builder, Vec3 centre, bool facing_up, std::uint32_t segments, UvRect uv, float radius) {
  if (segments == 0) return;
  const Vec3 normal{0.0f, facing_up ? 1.0f : -1.0f, 0.0f};
  const std::uint32_t c = builder.push_vertex(centre, normal, uv.map(0.5f, 0.5f));
  for (std::uint32_t i = 0; i < segments; ++i) {
    const float alpha = fraction(i, segments) * kTau;
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    // Mirrored for the downward disc, so that its texture reads the right way round from below.
    const float v = facing_up ? 0.5f + 0.5f * sa : 0.5f - 0.5f * sa;
    builder.push_vertex(centre + Vec3{radius * ca, 0.0f, radius * sa}, normal, uv.map(0.5f + 0.5f * ca, v));
  }
  for (std::uint32_t k = 0; k < segments; ++k) {
    // The rim needs no seam column because the uvs are a flat projection; the modulo closes the
    // fan. With 4 segments, the last triangle joins c + 4 to c + 1.
    const std::uint32_t here = c + 1 + k, next = c + 1 + (k + 1) % segments;
    // Growing alpha turns from +X to +Z, which is clockwise seen from above, so the upward disc
    // takes the rim points in reverse.
    const std::uint32_t second = facing_up ? next : here, third = facing_up ? here : next;
    for (std::uint32_t i : {c, second, third}) builder.indices.push_back(i);
  }
}

TriangleMesh build_plane(std::uint32_t subdivisions, float size) {
  const std::uint32_t n = std::max(subdivisions, 1u);
  MeshBuilder b;
  for (std::uint32_t a = 0; a <= n; ++a)
    for (std::uint32_t i = 0; i <= n; ++i)
      b.push_vertex({(fraction(i, n) - 0.5f) * size, 0.0f, (fraction(a, n) - 0.5f) * size}, {0.0f, 1.0f, 0.0f},
                    {fraction(i, n), fraction(a, n)});
  grid_triangles(b, 0, n + 1, n + 1);
  return MeshBuilder::finish(std::move(b), "Plane");
}

TriangleMesh build_torus(std::uint32_t major_segments, std::uint32_t minor_segments, float major_radius,
                         float minor_radius) {
  const std::uint32_t big = std::max(major_segments, 3u), small = std::max(minor_segments, 3u);
  MeshBuilder b;
  // Rows go round the tube and columns round the Y axis. Both directions repeat their first line
  // at the end, giving (small + 1) * (big + 1) vertices.
  for (std::uint32_t c = 0; c <= small; ++c) {
    const float theta = fraction(c, small) * kTau;
    const float ct = std::cos(theta), st = std::sin(theta);
    for (std::uint32_t i = 0; i <= big; ++i) {
      const float phi = fraction(i, big) * kTau + kThreeHalfPi;
      const float cp = std::cos(phi), sp = std::sin(phi);
      const float ring = major_radius + minor_radius * ct;
      b.push_vertex({ring * cp, -minor_radius * st, -ring * sp}, {ct * cp, -st, -ct * sp},
                    {fraction(i, big), fraction(c, small)});
    }
  }
  grid_triangles(b, 0, small + 1, big + 1);
  return MeshBuilder::finish(std::move(b), "Torus");
}

TriangleMesh build_cube(float size) {
  MeshBuilder b;
  const float h = size / 2.0f;
  add_rounded_box(b, {}, {h, h, h}, {}, 0.0f);
  TriangleMesh mesh = MeshBuilder::finish(std::move(b), "Box");
  rename(mesh, "Cube");
  return mesh;
}

TriangleMesh build_cylinder(std::uint32_t segments, float radius, float height) {
  const std::uint32_t s = std::max(segments, 3u);
  const float h = height / 2.0f;
  MeshBuilder b;
  const Vec2 profile[] = {{radius, h}, {radius, -h}};
  // The side fills the first half of the v range and the caps a square each in the second. Caps
  // have their own rim vertices, which keeps the edges sharp.
  add_lathe(b, profile, s, {0.01f, 0.01f, 0.98f, 0.48f});
  add_disc(b, {0.0f, h, 0.0f}, true, s, {0.01f, 0.51f, 0.48f, 0.48f}, radius);
  add_disc(b, {0.0f, -h, 0.0f}, false, s, {0.51f, 0.51f, 0.48f, 0.48f}, radius);
  return MeshBuilder::finish(std::move(b), "Cylinder");
}

TriangleMesh build_material_ball() {
  MeshBuilder ball;
  add_uv_sphere(ball, {0.0f, 1.32f, 0.0f});
  TriangleMesh mesh = MeshBuilder::finish(std::move(ball), "Ball");

  // Runs from the top rim inwards of the base to its foot, as add_lathe needs. Its ends, (0.42,
  // 0.38) and (0.98, 0), must match the radius and height of the two discs below, or gaps would
  // open.
  static constexpr Vec2 kBaseProfile[] = {
      {0.42f, 0.38f},     {0.62f, 0.38f},     {0.63553f, 0.37796f}, {0.65f, 0.37196f}, {0.66243f, 0.36243f},
      {0.67196f, 0.35f},  {0.67796f, 0.33553f}, {0.68f, 0.32f},     {0.98f, 0.32f},    {0.99812f, 0.31761f},
      {1.015f, 0.31062f}, {1.0295f, 0.29950f}, {1.04062f, 0.285f},  {1.04761f, 0.26812f}, {1.05f, 0.25f},
      {1.05f, 0.07f},     {1.04761f, 0.05188f}, {1.04062f, 0.035f}, {1.0295f, 0.02050f}, {1.015f, 0.00938f},
      {0.99812f, 0.00239f}, {0.98f, 0.0f},
  };
  MeshBuilder base;
  add_lathe(base, kBaseProfile, 128, {0.01f, 0.01f, 0.98f, 0.48f});
  add_disc(base, {0.0f, 0.38f, 0.0f}, true, 128, {0.01f, 0.51f, 0.48f, 0.48f}, 0.42f);
  add_disc(base, {}, false, 128, {0.51f, 0.51f, 0.48f, 0.48f}, 0.98f);
  mesh.append(MeshBuilder::finish(std::move(base), "Base"));
  return mesh;
}

TriangleMesh build_crate() {
  MeshBuilder body;
  add_rounded_box(body, {0.0f, 0.8f, 0.0f}, {1.2f, 0.8f, 0.8f}, {}, 0.12f);
  TriangleMesh mesh = MeshBuilder::finish(std::move(body), "Crate");

  MeshBuilder lid;
  add_rounded_box(lid, {0.0f, 1.72f, 0.0f}, {1.28f, 0.12f, 0.88f}, {}, 0.08f);
  mesh.append(MeshBuilder::finish(std::move(lid), "Lid"));

  TriangleMesh handle = build_torus(64, 24, 0.32f, 0.07f);
  // Stands the ring upright by a quarter turn about X, which keeps the winding, and centres it on
  // the lid's top at 1.72 + 0.12 = 1.84, so its lower half is sunk.
  for (Vec3& p : handle.positions) p = {p.x, p.z + 1.84f, -p.y};
  for (Vec3& n : handle.normals) n = {n.x, n.z, -n.y};
  rename(handle, "Handle");
  // The tangents from build_torus belong to the unturned ring and must be rebuilt before the
  // append copies them.
  generate_tangents(handle);
  mesh.append(handle);
  return mesh;
}

TriangleMesh build_udim_plane() {
  TriangleMesh a = build_plane(16, 2.0f);
  TriangleMesh b = a;
  for (Vec3& p : a.positions) p.x -= 1.0f;
  for (Vec3& p : b.positions) p.x += 1.0f;
  for (Vec2& t : b.uvs) t.x += 1.0f;
  // Without its own material and submesh, `b` adds just geometry; the first submesh is then
  // widened over both halves, 2 * 1536 = 3072 indices, so one material spans u from 0 to 2.
  b.materials.clear();
  b.submeshes.clear();
  a.append(b);
  a.submeshes[0].count = static_cast<std::uint32_t>(a.indices.size());
  return a;
}

// The box ids give a rounded shape, "cube" a sharp one, both 2 units wide. An unknown id,
// including one in another letter case, gives nullopt.
std::optional<TriangleMesh> preview_primitive(std::string_view id) {
  if (id == "box" || id == "roundedcube" || id == "rounded_cube") {
    MeshBuilder b;
    add_rounded_box(b, {}, {1.0f, 1.0f, 1.0f}, {}, 0.15f);
    return MeshBuilder::finish(std::move(b), "Box");
  }
  if (id == "cube") return build_cube(2.0f);
  if (id == "ball" || id == "materialball" || id == "material_ball") return build_material_ball();
  if (id == "torus") return build_torus(128, 48, 1.0f, 0.35f);
  if (id == "plane") return build_plane(16, 2.0f);
  if (id == "crate") return build_crate();
  if (id == "sphere") {
    MeshBuilder b;
    add_uv_sphere(b, {});
    return MeshBuilder::finish(std::move(b), "Sphere");
  }
  if (id == "cylinder") return build_cylinder(96, 1.0f, 2.0f);
  if (id == "udimplane" || id == "udim_plane") return build_udim_plane();
  return std::nullopt;
}

}  // namespace olv
