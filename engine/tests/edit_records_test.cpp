/*
 * Checks that JSON is read into pattern and function edits, graph targets, clipboards and clips,
 * and that such records survive being written out again. The reading cases compare either the
 * resulting record or the exact refusal text, so a change of wording, variant order or field order
 * in the readers fails here. The last test goes the other way: it builds records in C++, writes
 * them as a value tree and as indented text, reads both back and compares, then pins the exact
 * output for a few of them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"
#include "engine/command_error.hpp"
#include "engine/canvas_records.hpp"
#include "engine/edit_records.hpp"
#include "engine/tests/engine_json_test_util.hpp"

namespace olv {
namespace edit_records_test {

using test::direct;
using test::error_of;
using test::expect_read;
using test::read_both;

TEST(EditRecords, PatternEditsReadInObjectAndArrayForm) {
  // No `snap` is given, and the expected record holds false, so the flag is optional with a
  // default.
  auto add = read_both<PatternEdit>(R"({"action": "add", "kind": "paramset", "at": [10, 20]})");
  EXPECT_EQ(add, (PatternEdit{PatternEdit::Add{PatternNodeKind::Paramset, {10.0f, 20.0f}, false}}));
  // In array form the tag comes first and the fields follow by position: parent 1, slot 0, child
  // 2.
  EXPECT_EQ(read_both<PatternEdit>(R"(["connect", 1, 0, 2])"), (PatternEdit{PatternEdit::Connect{1, 0, 2}}));
  // Leaving `slot` out of an object means the same as null. The array form has no such shortcut:
  // `["disconnect", 4]` is refused in the next test.
  EXPECT_EQ(read_both<PatternEdit>(R"({"action": "disconnect", "node": 4})"),
            read_both<PatternEdit>(R"({"action": "disconnect", "node": 4, "slot": null})"));
  // A null value is legal for a pattern edit and becomes nullopt, whereas a function edit refuses
  // it.
  EXPECT_EQ(read_both<PatternEdit>(R"({"action": "value", "id": 3, "parameter": "size", "value": null})"),
            (PatternEdit{PatternEdit::SetValue{3, "size", std::nullopt}}));
  // Unknown keys in an object are skipped, but surplus array elements are an error, as `["root",
  // 1, 2]` shows below.
  EXPECT_EQ(read_both<PatternEdit>(R"({"action": "root", "id": 9, "extra": [1]})"),
            (PatternEdit{PatternEdit::Root{9}}));
  // A trailing flag may be omitted in array form too; it reads as false.
  EXPECT_EQ(read_both<PatternEdit>(R"(["move", [1, 2], [5, -3]])"),
            (PatternEdit{PatternEdit::Move{{1, 2}, {5.0f, -3.0f}, false}}));
  EXPECT_EQ(read_both<FunctionEdit>(R"({"action": "value", "id": 2, "value": {"t": "int", "v": 4}})"),
            (FunctionEdit{FunctionEdit::SetValue{2, Value::of_int(4)}}));
  EXPECT_EQ(read_both<FunctionEdit>(R"(["connect", 1, 2, 0])"), (FunctionEdit{FunctionEdit::Connect{1, 2, 0}}));
}

TEST(EditRecords, RefusedEditsSayWhy) {
  // The names appear in this order in the message, so reordering the variants changes the expected
  // text.
  const std::string six = "one of `add`, `move`, `connect`, `disconnect`, `root`, `value`";
  expect_read<PatternEdit>("null", "invalid type: null, expected internally tagged enum PatternEdit");
  expect_read<PatternEdit>("[]", "missing field `action`");
  expect_read<PatternEdit>(R"({"kind": "paramset"})", "missing field `action`");
  expect_read<PatternEdit>(R"({"action": 3})", "invalid type: integer `3`, expected variant identifier");
  // Tags are matched case-sensitively.
  expect_read<PatternEdit>(R"({"action": "Add"})", "unknown variant `Add`, expected " + six);
  expect_read<PatternEdit>(R"({"action": "add", "kind": "paramset"})", "missing field `at`");
  expect_read<PatternEdit>(R"({"action": "add", "at": [1, 2]})", "missing field `kind`");
  // Optional does not mean nullable: `snap` may be absent, yet an explicit null is a type error,
  // unlike `slot`.
  expect_read<PatternEdit>(R"({"action": "add", "kind": "paramset", "at": [0, 0], "snap": null})",
                           "invalid type: null, expected a boolean");
  expect_read<PatternEdit>(R"({"action": "move", "ids": [1, -2], "by": [0, 0]})",
                           "invalid value: integer `-2`, expected u32");
  // Too many and too few coordinates are worded differently: three give "2 elements in sequence",
  // one gives "an array of length 2".
  expect_read<PatternEdit>(R"({"action": "move", "ids": [1], "by": [1, 2, 3]})",
                           "invalid length 3, expected 2 elements in sequence");
  expect_read<PatternEdit>(R"({"action": "move", "ids": [1], "by": [1]})",
                           "invalid length 1, expected an array of length 2");
  expect_read<PatternEdit>(R"({"action": "connect", "parent": 1, "slot": -1, "child": 2})",
                           "invalid value: integer `-1`, expected usize");
  // The reported length leaves out the tag: this array has three elements, but only 1 and 0 count
  // as fields, hence "invalid length 2".
  expect_read<PatternEdit>(R"(["connect", 1, 0])",
                           "invalid length 2, expected struct variant PatternEdit::Connect with 3 elements");
  expect_read<PatternEdit>(R"(["root"])",
                           "invalid length 0, expected struct variant PatternEdit::Root with 1 element");
  expect_read<PatternEdit>(R"(["disconnect", 4])",
                           "invalid length 1, expected struct variant PatternEdit::Disconnect with 2 elements");
  expect_read<PatternEdit>(R"(["root", 1, 2])", "invalid length 2, expected 1 element in sequence");
  expect_read<FunctionEdit>(R"({"action": "value", "id": 1, "value": null})",
                            "invalid type: null, expected adjacently tagged enum Value");
  // Function edits have their own variant list, with `output` and without `disconnect` or `root`.
  expect_read<FunctionEdit>(R"({"action": "remove"})",
                            "unknown variant `remove`, expected one of `add`, `move`, `connect`, `value`, `output`");
  // A command reads its absent `edit` as null.
  auto absent = read_argument<PatternEdit>("graph.pattern.edit", Json(JsonObject()), "edit");
  // A read that wrongly succeeds yields an empty string, so the comparison fails without touching
  // error() on a success.
  EXPECT_EQ(absent ? "" : EngineError(absent.error()).text(),
            "`graph.pattern.edit`: invalid type: null, expected internally tagged enum PatternEdit");
  // A tag given twice in text.
  EXPECT_EQ(error_of(from_json_text<PatternEdit>(R"({"action": "root", "id": 1, "action": "root"})")),
            "duplicate field `action` at line 1 column 36");
}

TEST(CanvasRecords, TargetsAndClipboardsRead) {
  // The graph target carries no fields, so the stray `node` is ignored.
  EXPECT_EQ(read_both<FunctionGraphTarget>(R"({"kind": "graph", "node": 5})"),
            (FunctionGraphTarget{FunctionGraphTarget::Graph{}}));
  // 4294967296 is 2^32, one past the u32 range. It fits `owner`, which is wider, while the same
  // number as `node` is refused below.
  EXPECT_EQ(read_both<FunctionGraphTarget>(R"({"kind": "pattern", "owner": 4294967296, "node": 2, "parameter": "x"})"),
            (FunctionGraphTarget{FunctionGraphTarget::Pattern{4294967296u, 2, "x"}}));
  expect_read<FunctionGraphTarget>(R"({"kind": "parameter", "node": 5})", "missing field `parameter`");
  // Base parameter keys are spelled in lower case only, so the camel-case form is an unknown
  // variant.
  expect_read<FunctionGraphTarget>(R"({"kind": "base", "node": 5, "parameter": "outputSize"})",
                                   "unknown variant `outputSize`, expected one of `outputsize`, `format`, "
                                   "`pixelsize`, `pixelratio`, `tiling`, `randomseed`");
  expect_read<FunctionGraphTarget>(R"({"kind": "pattern", "owner": 7, "node": 4294967296, "parameter": "size"})",
                                   "invalid value: integer `4294967296`, expected u32");
  expect_read<FunctionGraphTarget>(R"({"kind": "Pattern"})",
                                   "unknown variant `Pattern`, expected one of `graph`, `parameter`, `dynamic`, "
                                   "`base`, `pattern`");
  expect_read<FunctionGraphTarget>(R"(["pattern", 7, 1])",
                                   "invalid length 2, expected struct variant FunctionGraphTarget::Pattern with 3 "
                                   "elements");
  // A bare string is not shorthand for a variant, even one without fields.
  expect_read<FunctionGraphTarget>("\"graph\"", "invalid type: string \"graph\", expected internally tagged enum "
                                                "FunctionGraphTarget");
  expect_read<EmbeddedClipboard>(R"({"kind": "function", "nodes": []})", "missing field `source`");
  // With just two variants the message joins them with "or" instead of listing "one of".
  expect_read<EmbeddedClipboard>(R"({"kind": "graph"})",
                                 "unknown variant `graph`, expected `function` or `pattern`");
  expect_read<EmbeddedClipboard>(R"({"kind": "pattern", "source": "", "nodes": {}})",
                                 "invalid type: map, expected a sequence");
  expect_read<Clip>(R"({"nodes": [], "connections": []})", "missing field `inputs`");
  // A clip has no tag, so here both elements count towards the length.
  expect_read<Clip>(R"([[], []])", "invalid length 2, expected struct Clip with 3 elements");
}

// Every engine record written as a value tree and as text reads back equal.
TEST(CanvasRecords, WrittenRecordsReadBack) {
  // The nullopt input covers an unconnected slot, which has to keep its position through the round
  // trip.
  PatternNode pn{4, PatternNodeKind::Markov2, {2, std::nullopt}, {}, {1.5f, -2.0f}};
  pn.parameters.insert_or_assign("size", Value::of_float2({0.1f, 2.0f}));
  FunctionNode fn;
  fn.id = 2;
  fn.op = "const_float1";
  // 0.1 has no exact binary form, so this value exposes any loss of precision between float,
  // double and text.
  fn.value = Value::of_float(0.1f);
  fn.inputs = {std::nullopt, 1};
  const EmbeddedClipboard clips[] = {
      {EmbeddedClipboard::Pattern{"fx", {pn}}},
      {EmbeddedClipboard::Function{"", {fn}}},
  };
  // The order matters: the exact-output checks below pick targets 0 and 3 by index, and clip 1
  // from the array above.
  const FunctionGraphTarget targets[] = {
      {FunctionGraphTarget::Graph{}},
      {FunctionGraphTarget::Parameter{1, "opacity"}},
      {FunctionGraphTarget::Dynamic{2, "x"}},
      {FunctionGraphTarget::Base{3, BaseParameter::Key::Tiling}},
      {FunctionGraphTarget::Pattern{5, 4, "size"}},
  };
  const PatternEdit pattern_edits[] = {
      {PatternEdit::Add{PatternNodeKind::Addnode, {1e9f, -0.5f}, true}},
      {PatternEdit::Disconnect{3, std::nullopt}},
      {PatternEdit::Disconnect{3, 1}},
      {PatternEdit::SetValue{1, "p", Value::of_text("t")}},
  };
  // One generic lambda serves all three arrays; T drops the const and reference so it can name the
  // type to read.
  auto round_trip = [](const auto& record) {
    using T = std::remove_cvref_t<decltype(record)>;
    // Adds the record's JSON to any failure message, since the loops give no other hint which
    // element broke.
    SCOPED_TRACE(to_json_text(record));
    EXPECT_EQ(read_json_value<T>(to_json(record)), record);
    EXPECT_EQ(from_json_text<T>(to_json_text(record, JsonStyle::Pretty)), record);
  };
  for (const auto& c : clips) round_trip(c);
  for (const auto& t : targets) round_trip(t);
  for (const auto& e : pattern_edits) round_trip(e);

  EXPECT_EQ(json_text(to_json(targets[3])), R"({"kind":"base","node":3,"parameter":"tiling"})");
  EXPECT_EQ(json_text(to_json(targets[0])), R"({"kind":"graph"})");
  // Text keeps the tag first and floats short; trees widen them.
  EXPECT_EQ(to_json_text(clips[1]),
            R"({"kind":"function","source":"","nodes":[{"id":2,"type_code":0,"op":"const_float1",)"
            R"("inputs":[null,1],"value":{"t":"float","v":0.1},"pos":[0.0,0.0]}]})");
  // The float nearest 0.1, held as a double, prints as 0.10000000149011612; narrowing it back to
  // float gives the same value, so both spellings read back equal.
  EXPECT_EQ(json_text(to_json(Value::of_float(0.1f))), R"({"t":"float","v":0.10000000149011612})");
}

}  // namespace edit_records_test
}  // namespace olv
