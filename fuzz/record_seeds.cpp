// Writes the seed inputs of the record fuzzer: fuzz_record_seeds <dir>
// makes <dir>/records/<name> files, each the record's first byte and the
// JSON text the record's writer makes of it (a default record of every
// kind, and a few filled ones).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/json_record.hpp"
#include "fuzz/records.hpp"

namespace {

using namespace olv;

std::filesystem::path g_dir;

template <class R>
void put(const std::string& name, const R& record) {
  std::string s(1, static_cast<char>(fuzz::record_index<R>()));
  s += to_json_text(record);
  std::ofstream out(g_dir / name, std::ios::binary);
  out << s;
  if (!out) {
    std::fprintf(stderr, "fuzz_record_seeds: cannot write %s\n", (g_dir / name).c_str());
    std::exit(1);
  }
}

template <class... T>
void defaults(std::tuple<T...>*) {
  std::size_t k = 0;
  (put("default-" + std::to_string(k++), T{}), ...);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_record_seeds <dir>\n");
    return 2;
  }
  g_dir = std::filesystem::path(argv[1]) / "records";
  std::filesystem::create_directories(g_dir);
  defaults(static_cast<fuzz::FuzzRecords*>(nullptr));

  Graph g("material");
  const auto a = g.add_node("uniform", {0.0f, 0.0f});
  const auto b = g.add_node("blend", {200.0f, 0.0f});
  if (a && b) static_cast<void>(g.connect(*a, "output", *b, "source"));
  g.nodes[0].params["outputcolor"] = Value::of_color({0.25f, 0.5f, 0.75f, 1.0f});
  put("node", g.nodes[0]);
  put("value", Value::of_text("text"));
  put("float3", Value::of_float3({1.0f, -0.5f, 3.25f}));
  Manifest m;
  m.format = std::string(kMaterialFormat);
  m.version = kMaterialVersion;
  m.name = "seed";
  m.maps.push_back(MapEntry{"baseColor", "maps/baseColor.png", "srgb"});
  m.source = "source.sbs";
  put("manifest", m);
  return 0;
}
