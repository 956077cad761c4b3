/*
 * Pins the exact JSON text that small engine records produce, so a renamed key, a changed default
 * or a different float format fails a string comparison. Records pass through to_json and then
 * json_text, and some are also read back with from_json to prove a round trip or a refusal. The
 * last test gives collect_user_variables a map of names and types and checks which names survive
 * and in what order. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "core/document_json.hpp"
#include "engine/reply_records.hpp"

namespace olv {
namespace reply_records_test {

std::string reply(const auto& record) { return json_text(to_json(record)); }

TEST(ReplyRecords, WrittenWithSortedKeysAndWidenedFloats) {
  EXPECT_EQ(reply(GraphAttributes{}),
            R"({"author":"","authorUrl":"","category":"","description":"","group":"","label":"","tags":"","userData":""})");
  // A float is widened to double before it is printed, so 0.1f shows the digits of its widened
  // value instead of 0.1.
  EXPECT_EQ(reply(EvaluationEnvironment{{-1, 2}, 0.1f, 1}),
            R"({"normalFormat":1,"timeSeconds":0.10000000149011612,"uvTile":[-1,2]})");
  EXPECT_EQ(reply(HistorySettings{}), R"({"undoLimit":200})");
  // An unset node is written as null instead of being left out, so this reply and the next carry
  // the same five keys.
  EXPECT_EQ(reply(View2dState{}), R"({"channel":"rgba","histogram":false,"node":null,"port":0,"tiled":false})");
  EXPECT_EQ(reply(View2dState{7, 1, true, "r", true}),
            R"({"channel":"r","histogram":true,"node":7,"port":1,"tiled":true})");

  View3dState v;
  // JSON has no number for NaN or infinity. Both are written as null and their keys stay in place.
  v.exposure = std::nanf("");
  v.envRotation = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(reply(v),
            R"({"alphaView":false,"distance":3.200000047683716,"envRotation":null,"environment":"studio",)"
            R"("exposure":null,"heightLevel":0.0,"heightScale":0.03999999910593033,"normalYFlip":false,)"
            R"("pitch":25.0,"scene":"rounded_cube","showAxis":false,"showGrid":false,"target":[0.0,0.0,0.0],)"
            R"("tiling":1.0,"transparency":true,"yaw":35.0})");
}

TEST(ReplyRecords, MaterialAssignmentAndAnnotationRefs) {
  MaterialAssignment m;
  // Graph 0 is a real index and must stay distinct from the unset graph, which prints as null
  // below.
  m.graph = 0;
  EXPECT_EQ(reply(m), R"({"channels":{},"graph":0})");
  m.graph.reset();
  // The channels go in as normal, baseColor, ambientOcclusion and come out sorted by their written
  // names.
  m.channels[PreviewSlot::Normal] = NodePortRef{0, 5, "normal"};
  m.channels[PreviewSlot::BaseColor] = NodePortRef{1, 2, "out"};
  m.channels[PreviewSlot::AmbientOcclusion] = NodePortRef{0, 9, "ao"};
  EXPECT_EQ(reply(m),
            R"({"channels":{"ambientOcclusion":{"graph":0,"node":9,"port":"ao"},)"
            R"("baseColor":{"graph":1,"node":2,"port":"out"},"normal":{"graph":0,"node":5,"port":"normal"}},)"
            R"("graph":null})");
  // Read back, as a command argument would be.
  EXPECT_EQ(from_json<MaterialAssignment>(to_json(m)), m);
  // The unknown key is what gets reported, although its value `{}` also lacks the graph, node and
  // port of a reference.
  EXPECT_EQ(from_json<MaterialAssignment>(*parse_json(R"({"graph": null, "channels": {"albedo": {}}})")).error(),
            "unknown variant `albedo`, expected one of `baseColor`, `normal`, `roughness`, `metallic`, `height`, "
            "`ambientOcclusion`, `emissive`, `opacity`");

  EXPECT_EQ(reply(std::optional<AnnotationRef>{}), "null");
  EXPECT_EQ(reply(std::optional<AnnotationRef>{AnnotationRef{AnnotationRef::Kind::Comment, 12}}),
            R"({"id":12,"kind":"comment"})");
  EXPECT_EQ(reply(AnnotationRef{AnnotationRef::Kind::Pin, 3}), R"({"id":3,"kind":"pin"})");
}

TEST(ReplyRecords, UserVariables) {
  // Seven names go in and four come out: "", "$pos" and "$time" are dropped, while "$randomseed"
  // stays despite its dollar sign. The map orders by byte value, so '$' comes before letters and
  // 'T' before 'r'.
  const std::map<std::string, TypeCode, std::less<>> found = {
      {"", TypeCode::Float},          {"$pos", TypeCode::Float2},  {"$time", TypeCode::Float},
      {"$randomseed", TypeCode::Float}, {"b", TypeCode::Integer},  {"a", TypeCode::Float},
      {"$Time", TypeCode::Float},
  };
  // "$Time" is not a system variable: the names are case-sensitive.
  const auto all = collect_user_variables(found, std::nullopt);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, "$Time");
  EXPECT_EQ(all[1].name, "$randomseed");
  EXPECT_EQ(all[2].name, "a");
  EXPECT_EQ(all[3].name, "b");
  // The type filter also removes the Integer `b`, which leaves `a` at index 2.
  const auto floats = collect_user_variables(found, TypeCode::Float);
  ASSERT_EQ(floats.size(), 3u);
  EXPECT_EQ(floats[2].name, "a");
  EXPECT_EQ(reply(floats[2]), R"({"name":"a","system":false,"valueType":"Float"})");
  EXPECT_EQ(reply(FunctionVariable{"$pos", TypeCode::Float2, true}), R"({"name":"$pos","system":true,"valueType":"Float2"})");
  // Read back by the type's name.
  const FunctionVariable pos{"$pos", TypeCode::Float2, true};
  EXPECT_EQ(from_json<FunctionVariable>(to_json(pos)), pos);
  // Type names are matched by case: "Float2" reads back above, "float2" does not.
  EXPECT_FALSE(from_json<FunctionVariable>(*parse_json(R"({"name":"a","system":false,"valueType":"float2"})")));
}

}  // namespace reply_records_test
}  // namespace olv
