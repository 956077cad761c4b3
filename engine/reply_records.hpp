#pragma once
// Records of session and graph state that commands answer with: the
// evaluation environment, the undo settings, what the 2D and 3D views show,
// the 3D view's material, a reference to one canvas annotation and the
// variables of a function graph. Each record's JSON form is its field table;
// replies write them as value trees (to_json: keys sorted, 32-bit floats
// widened to the double of the same value, NaN and infinities as null).
// Graph attributes have their form in core/document_json.hpp.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_record.hpp"
#include "core/usage.hpp"
#include "core/value.hpp"
#include "core/vector_types.hpp"
#include "eval/environment.hpp"

namespace olv {

struct HistorySettings {
  std::uint32_t undoLimit = 200;
  bool operator==(const HistorySettings&) const = default;
};

struct View2dState {
  std::optional<std::uint64_t> node;  // the node whose output is shown
  std::uint32_t port = 0;             // which of its outputs
  bool tiled = false;
  std::string channel = "rgba";
  bool histogram = false;
  bool operator==(const View2dState&) const = default;
};

struct View3dState {
  std::string scene = "rounded_cube";
  float tiling = 1.0f;
  float yaw = 35.0f;
  float pitch = 25.0f;
  float distance = 3.2f;
  Float3 target{0.0f, 0.0f, 0.0f};
  std::string environment = "studio";
  float envRotation = 0.0f;
  float exposure = 0.0f;
  float heightScale = 0.04f;
  float heightLevel = 0.0f;
  bool normalYFlip = false;
  bool showAxis = false;
  bool showGrid = false;
  bool transparency = true;
  bool alphaView = false;
  bool operator==(const View3dState&) const = default;
};

// One output port of one node of a graph of the active package.
struct NodePortRef {
  std::uint64_t graph = 0;  // graph index
  std::uint64_t node = 0;
  std::string port;
  bool operator==(const NodePortRef&) const = default;
  auto operator<=>(const NodePortRef&) const = default;
};

// The graph whose outputs feed the 3D view's material by usage, and the
// outputs assigned to slots explicitly.
struct MaterialAssignment {
  std::optional<std::uint64_t> graph;
  std::map<PreviewSlot, NodePortRef> channels;

  // After graph `removed` left the document: references to it go, those to
  // later graphs move down by one.
  void forget_graph(std::uint64_t removed);
  bool operator==(const MaterialAssignment&) const = default;
};

// A frame, comment or pin of a canvas, by id. "No annotation" is an empty
// optional, written as null.
struct AnnotationRef {
  enum class Kind : std::uint8_t { Frame, Comment, Pin };
  Kind kind = Kind::Frame;
  std::uint64_t id = 0;
  bool operator==(const AnnotationRef&) const = default;
};

// A variable a function graph can read, as graph.function.variables lists it.
struct FunctionVariable {
  std::string name;
  TypeCode value_type = TypeCode::Float;
  bool system = false;
  bool operator==(const FunctionVariable&) const = default;
};

// The variables defined in the user's graphs (name -> type), in name order,
// without the empty name, names of system variables, and variables of
// another type than `requested` when one is given; `system` false.
std::vector<FunctionVariable> collect_user_variables(
    const std::map<std::string, TypeCode, std::less<>>& variables, std::optional<TypeCode> requested);

// ---------------------------------------------------------------------------
// JSON forms

template <>
struct JsonRecord<EvaluationEnvironment> {
  using E = EvaluationEnvironment;
  static constexpr std::string_view name = "EvaluationEnvironment";
  static constexpr auto fields = std::tuple{
      json_field("timeSeconds", &E::timeSeconds),
      json_field("uvTile", &E::uvTile),
      json_field("normalFormat", &E::normalFormat),
  };
};

template <>
struct JsonRecord<HistorySettings> {
  static constexpr std::string_view name = "HistorySettings";
  static constexpr auto fields = std::tuple{json_field("undoLimit", &HistorySettings::undoLimit)};
};

template <>
struct JsonRecord<View2dState> {
  using V = View2dState;
  static constexpr std::string_view name = "View2dState";
  static constexpr auto fields = std::tuple{
      json_field("node", &V::node),  // null when no node is shown
      json_field("port", &V::port),
      json_field("tiled", &V::tiled),
      json_field("channel", &V::channel),
      json_field("histogram", &V::histogram),
  };
};

template <>
struct JsonRecord<View3dState> {
  using V = View3dState;
  static constexpr std::string_view name = "View3dState";
  static constexpr auto fields = std::tuple{
      json_field("scene", &V::scene),
      json_field("tiling", &V::tiling),
      json_field("yaw", &V::yaw),
      json_field("pitch", &V::pitch),
      json_field("distance", &V::distance),
      json_field("target", &V::target),
      json_field("environment", &V::environment),
      json_field("envRotation", &V::envRotation),
      json_field("exposure", &V::exposure),
      json_field("heightScale", &V::heightScale),
      json_field("heightLevel", &V::heightLevel),
      json_field("normalYFlip", &V::normalYFlip),
      json_field("showAxis", &V::showAxis),
      json_field("showGrid", &V::showGrid),
      json_field("transparency", &V::transparency),
      json_field("alphaView", &V::alphaView),
  };
};

template <>
struct JsonEnumNames<PreviewSlot> {
  static constexpr std::array<std::string_view, 8> names{
      "baseColor", "normal", "roughness", "metallic", "height", "ambientOcclusion", "emissive", "opacity"};
};

template <>
struct JsonRecord<NodePortRef> {
  static constexpr std::string_view name = "NodePortRef";
  static constexpr auto fields = std::tuple{
      json_field("graph", &NodePortRef::graph),
      json_field("node", &NodePortRef::node),
      json_field("port", &NodePortRef::port),
  };
};

// The explicit channels: an object keyed by slot name.
struct MaterialChannelsCodec {
  using Map = std::map<PreviewSlot, NodePortRef>;
  static JsonStatus read(JsonIn in, Map& out);
  template <class W>
  static void write(W& w, const Map& m) {
    w.begin_object();
    for (const auto& [slot, ref] : m) {
      w.key(JsonEnumNames<PreviewSlot>::names[static_cast<std::size_t>(slot)]);
      JsonCodec<NodePortRef>::write(w, ref);
    }
    w.end_object();
  }
};

template <>
struct JsonRecord<MaterialAssignment> {
  static constexpr std::string_view name = "MaterialAssignment";
  static constexpr auto fields = std::tuple{
      json_field("graph", &MaterialAssignment::graph),  // null when none
      json_field<MaterialChannelsCodec>("channels", &MaterialAssignment::channels),
  };
};

template <>
struct JsonEnumNames<AnnotationRef::Kind> {
  static constexpr std::array<std::string_view, 3> names{"frame", "comment", "pin"};
};

template <>
struct JsonRecord<AnnotationRef> {
  static constexpr std::string_view name = "AnnotationRef";
  static constexpr auto fields = std::tuple{
      json_field("kind", &AnnotationRef::kind),
      json_field("id", &AnnotationRef::id),
  };
};

// A type code by its name ("Float2").
struct TypeCodeNameCodec {
  static JsonStatus read(JsonIn in, TypeCode& out);
  template <class W>
  static void write(W& w, TypeCode t) {
    w.string(t.name());
  }
};

template <>
struct JsonRecord<FunctionVariable> {
  static constexpr std::string_view name = "FunctionVariable";
  static constexpr auto fields = std::tuple{
      json_field("name", &FunctionVariable::name),
      json_field<TypeCodeNameCodec>("valueType", &FunctionVariable::value_type),
      json_field("system", &FunctionVariable::system),
  };
};

// Compiled once, in engine/reply_records.cpp.
OLV_JSON_RECORD_CODEC(extern template, EvaluationEnvironment);
OLV_JSON_RECORD_CODEC(extern template, HistorySettings);
OLV_JSON_RECORD_CODEC(extern template, View2dState);
OLV_JSON_RECORD_CODEC(extern template, View3dState);
OLV_JSON_RECORD_CODEC(extern template, NodePortRef);
OLV_JSON_RECORD_CODEC(extern template, MaterialAssignment);
OLV_JSON_RECORD_CODEC(extern template, AnnotationRef);
OLV_JSON_RECORD_CODEC(extern template, FunctionVariable);

}  // namespace olv
