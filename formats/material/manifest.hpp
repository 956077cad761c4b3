#pragma once
// The manifest "material.json" of a portable material archive: its records,
// their pretty JSON text and the strict reader.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/document_json.hpp"
#include "core/graph.hpp"
#include "core/json_record.hpp"
#include "core/value.hpp"

namespace olv {

// One cooked map image of the archive.
struct MapEntry {
  std::string usage;
  std::string file;        // "maps/{usage}.png"
  std::string colorSpace;  // "srgb" or "linear"
  bool operator==(const MapEntry&) const = default;
};

// One image input of the graph.
struct ImageInput {
  std::string identifier;
  std::string kind;  // "color" or "gray"
  bool operator==(const ImageInput&) const = default;
};

struct PresetEntry {
  std::string name;
  ValueMap values;  // parameter id -> value
  bool operator==(const PresetEntry&) const = default;
};

// An exposed parameter with the value it had when the material was exported.
struct Parameter : ExposedParameter {
  Value value;
  bool operator==(const Parameter&) const = default;
};

struct Manifest {
  std::string format;  // "vrell-material"
  std::uint32_t version = 0;
  std::string name;
  std::string graph;
  std::array<std::uint32_t, 2> size{};
  std::vector<MapEntry> maps;
  std::vector<Parameter> parameters;
  std::vector<ImageInput> inputs;
  std::vector<PresetEntry> presets;
  std::string source;
  bool operator==(const Manifest&) const = default;
};

inline constexpr std::string_view kMaterialFormat = "vrell-material";
inline constexpr std::uint32_t kMaterialVersion = 2;
// Arrays and objects open at once in a manifest, the manifest object first.
inline constexpr std::size_t kManifestMaxDepth = 127;

// Whether maps of this usage hold sRGB-encoded colour (byte-exact match).
bool usage_uses_srgb(std::string_view usage) noexcept;

// The manifest as pretty JSON text. A parameter default, value or preset
// value holding a number that is not finite could never be read back: such a
// manifest is refused with "parameter `{id}` holds a number that is not
// finite".
std::expected<std::string, std::string> write_manifest_text(const Manifest& manifest);

// Reads a manifest; failures end with " at line {} column {}".
std::expected<Manifest, std::string> read_manifest(std::string_view text);

// ---------------------------------------------------------------------------
// Field tables

template <>
struct JsonRecord<MapEntry> {
  static constexpr std::string_view name = "MapEntry";
  static constexpr auto fields = std::tuple{
      json_field("usage", &MapEntry::usage),
      json_field("file", &MapEntry::file),
      json_field("colorSpace", &MapEntry::colorSpace),
  };
};

template <>
struct JsonRecord<ImageInput> {
  static constexpr std::string_view name = "ImageInput";
  static constexpr auto fields = std::tuple{
      json_field("identifier", &ImageInput::identifier),
      json_field("kind", &ImageInput::kind),
  };
};

template <>
struct JsonRecord<PresetEntry> {
  static constexpr std::string_view name = "PresetEntry";
  static constexpr auto fields = std::tuple{
      json_field("name", &PresetEntry::name),
      json_field("values", &PresetEntry::values),
  };
};

// A value gathered with the parameter's other members before being decoded.
struct HeldValueCodec {
  static JsonStatus read(JsonIn in, Value& out) { return JsonCodec<Value>::read(in.as_buffered(), out); }
  template <class W>
  static void write(W& w, const Value& v) {
    JsonCodec<Value>::write(w, v);
  }
};

// The editor: a name, null, or an object {name: null or {}}.
struct HeldEditorCodec {
  using T = std::optional<ParameterEditor>;
  static JsonStatus read(JsonIn in, T& out) {
    if (in.is_null()) {
      out.reset();
      return {};
    }
    ParameterEditor e{};
    auto st = JsonCodec<ParameterEditor>::read(in.as_buffered(), e);
    if (st) out = e;
    return st;
  }
  template <class W>
  static void write(W& w, const T& v) {
    JsonCodec<T>::write(w, v);
  }
};

template <>
struct JsonRecord<Parameter> {
  using P = Parameter;
  static constexpr std::string_view name = "Parameter";
  static constexpr auto fields = std::tuple{
      json_field("id", &P::id),
      json_field("label", &P::label),
      json_field("group", &P::group).defaulted().omit_empty(),
      json_field<HeldValueCodec>("default", &P::default_value),
      json_field("description", &P::description).defaulted().omit_empty(),
      json_field<HeldEditorCodec>("editor", &P::editor).defaulted().omit_empty(),
      json_field("clamp", &P::clamp).defaulted(),
      json_field("step", &P::step).defaulted().omit_empty(),
      json_field("min", &P::min).defaulted(),
      json_field("max", &P::max).defaulted(),
      json_field("options", &P::options).defaulted().omit_empty(),
      json_field("value", &P::value),
  };
};

// A parameter is only read from an object.
template <>
struct JsonCodec<Parameter> {
  static JsonStatus read(JsonIn in, Parameter& out);
  template <class W>
  static void write(W& w, const Parameter& v) {
    json_write_record(w, v);
  }
};

template <>
struct JsonRecord<Manifest> {
  using M = Manifest;
  static constexpr std::string_view name = "Manifest";
  static constexpr auto fields = std::tuple{
      json_field("format", &M::format),
      json_field("version", &M::version),
      json_field("name", &M::name),
      json_field("graph", &M::graph),
      json_field("size", &M::size),
      json_field("maps", &M::maps),
      json_field("parameters", &M::parameters),
      json_field("inputs", &M::inputs),
      json_field("presets", &M::presets).object_default(),
      json_field("source", &M::source),
  };
};

}  // namespace olv
