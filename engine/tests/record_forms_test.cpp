// Records as commands read them from arguments and write them into replies:
// base parameters, tagged values, canvas annotations and the members of
// function and pattern graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "core/json.hpp"
#include "engine/json_args.hpp"
#include "engine/tests/engine_json_test_util.hpp"

namespace olv {
namespace record_forms_test {

using test::direct;
using test::error_of;

// Keys come out sorted, and `functions` is left out while the map is empty. Note that formatMode
// starts as absolute, unlike the other modes.
TEST(BaseParametersForm, WrittenWithTwelveKeysUntilAFunctionIsBound) {
  EXPECT_EQ(json_text(to_json(BaseParameters{})),
            R"({"format":"inherit","formatMode":"absolute","pixelRatio":0,"pixelRatioMode":"relativeToInput",)"
            R"("pixelSize":[1.0,1.0],"pixelSizeMode":"relativeToInput","seed":0,"seedMode":"relativeToInput",)"
            R"("size":[0,0],"sizeMode":"relativeToInput","tiling":[true,true],"tilingMode":"relativeToInput"})");
  BaseParameters b;
  // JSON has no NaN, so it is written as null. The float 0.1 is widened to a double, which shows
  // the extra digits 0.10000000149011612.
  b.pixelSize = {std::numeric_limits<float>::quiet_NaN(), 0.1f};
  b.functions.emplace(BaseParameter::RandomSeed, FunctionGraph{});
  b.functions.emplace(BaseParameter::OutputSize, FunctionGraph{});
  const Json j = to_json(b);
  // The twelve fixed keys plus `functions`.
  EXPECT_EQ(j.if_object()->size(), 13u);
  EXPECT_EQ(json_text(*j.get("pixelSize")), "[null,0.10000000149011612]");
  // The seed was inserted first, yet `outputsize` leads: the order of insertion does not carry
  // over.
  EXPECT_EQ(j.get("functions")->if_object()->entries().front().first, "outputsize");
  EXPECT_EQ(json_text(*j.get("functions")->get("randomseed")), R"({"nodes":[],"output":null})");
}

TEST(BaseParametersForm, ReadingDefaultsAndFailures) {
  // A record can be read from an object by key or from an array by position, and whatever is
  // absent keeps its default. An empty one of either kind is therefore a default record.
  EXPECT_EQ(direct<BaseParameters>("{}").value(), BaseParameters{});
  EXPECT_EQ(direct<BaseParameters>("[]").value(), BaseParameters{});
  // No range checks, and identifiers are keys only inside `functions`.
  BaseParameters unchecked;
  unchecked.pixelRatio = 7;
  unchecked.size = {40, -2};
  // At the top level `outputsize` is an unknown key and is skipped; even its value 3, which would
  // not do for a size, raises no error.
  EXPECT_EQ(direct<BaseParameters>(R"({"outputsize": 3, "pixelRatio": 7, "size": [40, -2]})").value(), unchecked);
  // By position the first element is the size mode and the second the size; the remaining fields
  // are simply not given.
  EXPECT_EQ(direct<BaseParameters>(R"(["absolute", [11, 11]])").value().size, (Int2{11, 11}));

  // Thirteen elements fill every field in declaration order, with `{}` standing for the functions,
  // so the last 0 is one too many.
  const std::string fourteen = R"(["relativeToInput", [0, 0], "inherit", "absolute", 0, "relativeToInput", [1, 1],
      "relativeToInput", {}, [true, true], "relativeToInput", 0, "relativeToInput", 0])";
  struct Case {
    std::string json;
    const char* error;
  };
  // The two mode fields accept the same three names but list them in a different order in their
  // errors, so the texts are not interchangeable. 2147483648 is 2^31, one past the largest i32.
  // Null is refused as an f32 when read, although that is how a NaN is written.
  const Case cases[] = {
      {fourteen, "invalid length 14, expected fewer elements in array"},
      {R"({"tiling": [true]})", "invalid length 1, expected an array of length 2"},
      {R"({"tiling": [true, false, true]})", "invalid length 3, expected fewer elements in array"},
      {R"({"tiling": true})", "invalid type: boolean `true`, expected an array of length 2"},
      {R"({"functions": {"outputSize": {"nodes": []}}})",
       "unknown variant `outputSize`, expected one of `outputsize`, `format`, `pixelsize`, `pixelratio`, `tiling`, "
       "`randomseed`"},
      {R"({"sizeMode": "RelativeToInput"})",
       "unknown variant `RelativeToInput`, expected one of `relativeToInput`, `relativeToParent`, `absolute`"},
      {R"({"seedMode": "RelativeToInput"})",
       "unknown variant `RelativeToInput`, expected one of `absolute`, `relativeToInput`, `relativeToParent`"},
      {R"({"format": "F16"})", "unknown variant `F16`, expected one of `inherit`, `u8`, `u16`, `f16`, `f32`"},
      {R"({"seed": 1.5})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"pixelRatio": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"pixelSize": [null, 1]})", "invalid type: null, expected f32"},
      {R"("absolute")", R"(invalid type: string "absolute", expected struct BaseParameters)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(direct<BaseParameters>(c.json)), c.error) << c.json;
}

TEST(RecordForms, TaggedValuesAnnotationsAndGraphMembers) {
  // The type tag may be an object with the type name as its key, but only with null as its
  // content, hence the error for 1.
  EXPECT_EQ(direct<Value>(R"({"t": {"int": null}, "v": 3})").value(), Value::of_int(3));
  EXPECT_EQ(error_of(direct<Value>(R"({"t": {"int": 1}, "v": 3})")), "invalid type: integer `1`, expected unit");
  // The value may come before its type, so the reader cannot rely on seeing `t` first.
  EXPECT_EQ(direct<Value>(R"({"v": 0.5, "t": "float"})").value(), Value::of_float(0.5f));

  const CanvasAnnotations none = direct<CanvasAnnotations>("{}").value();
  EXPECT_TRUE(none.frames.empty() && none.comments.empty() && none.pins.empty());
  // Annotations have three members, so a fourth array is too many even when empty.
  EXPECT_EQ(error_of(direct<CanvasAnnotations>("[[], [], [], []]")),
            "invalid length 4, expected fewer elements in array");

  PatternNode p;
  p.id = 2;
  // An empty child keeps its place as null, so 5 stays the third child.
  p.children = {3, std::nullopt, 5};
  const Json pj = to_json(p);
  EXPECT_EQ(pj.if_object()->entries().front().first, "children");
  EXPECT_EQ(pj.if_object()->entries().back().first, "position");
  EXPECT_EQ(json_text(*pj.get("children")), "[3,null,5]");

  // A function node without a value leaves the key out; a function graph
  // without an output writes null.
  FunctionGraph f;
  f.nodes.emplace_back().op = "const_float";
  const Json fj = to_json(f);
  // A null pointer means the key is absent, while a key written as null gives a Json that is null.
  // The two checks here tell those cases apart.
  EXPECT_EQ(fj.get("nodes")->if_array()->front().get("value"), nullptr);
  EXPECT_TRUE(fj.get("output")->is_null());
  EXPECT_EQ(fj.get("annotations"), nullptr);
}

}  // namespace record_forms_test
}  // namespace olv
