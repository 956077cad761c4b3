// Wavefront OBJ mesh files: the line reader and the whole mesh load.
#include "formats/mesh/mesh_files.hpp"
#include "formats/mesh/obj_reader.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const std::string_view text = fuzz::text_of(data, size);
  if (obj_within_limits(text)) {
    if (auto objects = read_obj(text)) {
      for (const ObjObject& o : *objects) {
        fuzz::check(o.indices.size() % 3 == 0, "an object's indices are no whole triangles");
        for (std::uint32_t i : o.indices) fuzz::check(i < o.positions.size(), "an index lies past the vertices");
      }
    }
  }
  if (auto mesh = load_mesh("fuzz.obj", fuzz::bytes_of(data, size))) {
    for (std::uint32_t i : mesh->indices) fuzz::check(i < mesh->vertex_count(), "a mesh index lies past the vertices");
    // A loaded mesh has area, so it is fitted to the unit sphere, never
    // squashed to a point.
    const Bounds3 b = mesh_bounds(mesh->positions);
    const float half_diagonal = length(b.max - b.min) / 2.0f;
    fuzz::check(half_diagonal > 0.0f && half_diagonal <= 1.001f, "a loaded mesh is not fitted to the unit sphere");
  }
  return 0;
}
