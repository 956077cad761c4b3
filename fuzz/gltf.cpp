// glTF and binary glTF mesh files, read from their own bytes only.
#include "formats/mesh/mesh_files.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  if (auto mesh = load_gltf_mesh(fuzz::bytes_of(data, size))) {
    for (std::uint32_t i : mesh->indices) fuzz::check(i < mesh->vertex_count(), "a mesh index lies past the vertices");
  }
  return 0;
}
