/*
 * Runs editing commands by name on a sample package and checks that undo and redo bring back its
 * saved text exactly. check_round_trip drives a list of steps forward, then all the way back and
 * forward again, comparing the text at each stop. Two tests feed it tables of steps, one within a
 * single package and one with content taken from a second package. The last test covers the
 * opposite case, in which a refused command must leave the document, both step lists and the
 * selection as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "engine/tests/package_fixtures.hpp"

namespace olv {
namespace undo_round_trip_test {

using test::args;

// One command by name, with its arguments as JSON text.
struct Step {
  const char* command;
  std::string arguments;
};

// The steps run in order on one session, so later ones may use ids, names or clipboard content
// that earlier ones made. The name appears in failure messages.
struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Comparing the text to be saved covers whatever the file would hold. The selection is not
// compared here; the test of refused edits checks it separately.
std::string saved(const Session& s) { return test::sbs_text(s.package.document); }

// The sample: 1 input value "brightness" (exposed), 2 value processor, 3
// pixel processor, 4 FX-map, 5 blend, 6 blur, 7 and 8 outputs.
Session sample_session() { return open_sample_session(&build_atomic_sample_with_input); }

// Commands that change no document: run in their place among the edits.
bool changes_nothing(std::string_view command) {
  // A command listed here gets no entry in the recorded texts and is not counted as an edit. A
  // step that changes no document and is missing from this list fails the "changed nothing" check
  // below.
  return command == "graph.select" || command == "graph.open" || command == "edit.copy" || command == "explorer.copy" ||
         command == "package.activate";
}

// Runs the steps on the active package as saved, then undoes every edit
// and redoes them all: after each undo and redo the package saves exactly
// as it did at that point, and it is modified exactly when it is not the
// saved one.
void check_round_trip(Session& s, const Case& c) {
  SCOPED_TRACE(c.name);
  // Makes the starting state the saved one, so the modified mark can be checked against position 0
  // on the way back.
  s.package.mark_saved();
  // The history may already hold steps, so only the growth during this run is compared.
  const std::size_t steps_before = s.package.history.undo.size();
  // texts[k] is the package after k edits, so texts[0] is the starting state and the last entry is
  // the final one.
  std::vector<std::string> texts{saved(s)};
  for (const Step& step : c.steps) {
    auto r = s.execute_command(step.command, args(step.arguments));
    ASSERT_TRUE(r) << step.command << ": " << r.error().text();
    if (changes_nothing(step.command)) continue;
    texts.push_back(saved(s));
    // Two equal neighbouring texts would let a broken undo pass unnoticed, so each edit has to
    // change the saved text.
    ASSERT_TRUE(texts.back() != texts[texts.size() - 2]) << step.command << " changed nothing";
    EXPECT_TRUE(s.package.modified) << step.command;
  }
  const std::size_t edits = texts.size() - 1;
  // One step per edit: a merged pair would make the count too small, and an edit recorded in two
  // parts would make it too large. Either would put the loops below out of step with the texts.
  ASSERT_EQ(s.package.history.undo.size(), steps_before + edits);
  // The test happens before the decrement, so with 3 edits k takes the values 2, 1, 0 and the
  // unsigned index stays in range inside the loop. With no edits the body does not run.
  for (std::size_t k = edits; k-- > 0;) {
    ASSERT_TRUE(s.execute_command("edit.undo", args("{}")));
    EXPECT_EQ(saved(s), texts[k]) << "after undoing edit " << k;
    // Only k = 0 is the saved state, so the mark must be set after every other undo.
    EXPECT_EQ(s.package.modified, k != 0) << "after undoing edit " << k;
  }
  // Starts at 1, because the first redo leads from texts[0] to texts[1].
  for (std::size_t k = 1; k <= edits; ++k) {
    ASSERT_TRUE(s.execute_command("edit.redo", args("{}")));
    EXPECT_EQ(saved(s), texts[k]) << "after redoing edit " << k;
    EXPECT_TRUE(s.package.modified) << "after redoing edit " << k;
  }
}

// Both strings are fragments without outer braces, to be joined into larger arguments. They name
// the same function, that of node 2's "function" parameter; the commands differ in whether they
// expect the key "function" or "target".
const std::string kFunction = R"("function": {"kind": "parameter", "node": 2, "parameter": "function"})";
const std::string kFunctionTarget = R"("target": {"kind": "parameter", "node": 2, "parameter": "function"})";

// The groups cover nodes, wires, the clipboard, graphs, exposed inputs, annotations, the explorer
// and the function and pattern canvases. A new editing command belongs in one of them, after the
// steps that create what it refers to.
TEST(UndoRoundTrip, EveryEditComesBackExactly) {
  // The ids are worked out from the sample, whose nodes take 1 to 8. In the annotations group the
  // frame therefore gets 9, the comment 10 and the pin 11, since they draw on the same numbering
  // as the nodes. Adding or reordering steps that create something shifts the ids used by later
  // steps in that group.
  const Case cases[] = {
      {"nodes",
       {{"graph.select", R"({"ids": [5, 6]})"},
        {"graph.node.add", R"({"def": "levels", "at": [10, 20]})"},
        {"graph.node.move", R"({"ids": [5, 6], "by": [5, -5]})"},
        {"graph.node.rename", R"({"id": 5, "label": "Mix"})"},
        {"graph.node.disable", R"({"ids": [6]})"},
        {"graph.node.param", R"({"id": 6, "param": "intensity", "value": 3.5})"},
        {"graph.node.base", R"({"id": 6, "param": "randomseed", "value": 7, "inheritance": "absolute"})"},
        {"graph.node.function", R"({"id": 6, "param": "intensity", "mode": "constant", "value": 2.0})"},
        {"graph.node.reset", R"({"id": 5})"},
        {"graph.node.bind", R"({"id": 6, "param": "intensity", "input": "brightness"})"},
        {"graph.node.value_input", R"({"id": 3, "name": "extra", "type": "Float"})"},
        {"library.add", R"({"entry": "node:levels"})"}}},
      {"wires",
       {{"graph.connect", R"({"from": 4, "to": 5, "toPort": "mask"})"},
        {"graph.disconnect", R"({"to": 5, "toPort": "background"})"},
        {"graph.wire.swap", R"({"wires": [{"to": 7, "toPort": "input"}, {"to": 8, "toPort": "input"}]})"},
        {"graph.wire.insertDot", R"({"to": 6, "toPort": "input", "at": [1, 1]})"},
        {"graph.wire.delete", R"({"wires": [{"to": 7, "toPort": "input"}, {"to": 8, "toPort": "input"}]})"}}},
      {"clipboard",
       {{"graph.select", R"({"ids": [5, 6]})"},
        {"edit.copy", R"({"ids": [5, 6]})"},
        {"edit.paste", R"({"at": [100, 100]})"},
        {"edit.pasteWithoutLinks", R"({"at": [300, 100]})"},
        {"edit.duplicate", R"({"ids": [5, 6]})"},
        {"edit.duplicateWithoutLinks", R"({"ids": [5, 6]})"},
        {"edit.deleteRelink", R"({"ids": [6]})"},
        {"graph.select", R"({"ids": [1, 5]})"},
        {"edit.delete", R"({"ids": [1]})"},
        {"edit.cut", R"({"ids": [5]})"}}},
      {"graphs",
       {{"file.new", R"({"name": "Mat", "template": "pbr"})"},
        {"graph.open", R"({"graph": 0})"},
        {"graph.rename", R"({"name": "Renamed"})"},
        {"graph.attributes", R"({"label": "L", "author": "me", "tags": "a;b"})"},
        {"graph.size", R"({"width": 256, "height": 128})"},
        {"graph.seed", R"({"seed": 42})"},
        {"graph.format", R"({"format": "f32"})"},
        {"graph.context", R"({"physicalSize": [1, 2, 3], "pixelRatio": 1, "tiling": [false, true]})"},
        {"graph.duplicate", R"({"graph": 0})"},
        {"graph.delete", R"({"graph": 0})"},
        {"graph.instance.add", R"({"graph": "Mat", "document": 0})"},
        {"graph.select", R"({"ids": [5, 6]})"},
        {"graph.createFromSelection", R"({"name": "Sub", "ids": [5, 6]})"},
        {"file.new", R"({"name": "Fn", "kind": "function"})"},
        {"graph.function.edit", R"({"edit": {"action": "add", "operation": "const_float1", "at": [0, 0]}})"},
        {"graph.function.edit", R"({"edit": {"action": "output", "id": 1}})"}}},
      {"exposed inputs and presets",
       {{"graph.preset.save", R"({"name": "P"})"},
        {"graph.exposed.set", R"({"id": "brightness", "value": 0.75})"},
        {"graph.preset.apply", R"({"name": "P"})"},
        {"graph.exposed.add", R"({"bind": {"node": 6, "param": "intensity"}, "id": "blurry"})"},
        {"graph.preset.delete", R"({"name": "P"})"},
        {"graph.exposed.delete", R"({"id": "brightness"})"}}},
      {"annotations",
       {{"graph.frame.add", R"({"title": "F", "rect": [-10, -10, 400, 400]})"},
        {"graph.frame.edit", R"({"id": 9, "title": "G"})"},
        {"graph.frame.move", R"({"id": 9, "by": [10, 10]})"},
        {"graph.comment.add", R"({"at": [5, 5], "text": "hi"})"},
        {"graph.comment.edit", R"({"id": 10, "text": "ho"})"},
        {"graph.pin.add", R"({"at": [5, 5], "name": "p"})"},
        {"graph.pin.edit", R"({"id": 11, "name": "q"})"},
        {"graph.align", R"({"mode": "left", "ids": [5, 6, 7]})"},
        {"graph.pin.delete", R"({"id": 11})"},
        {"graph.comment.delete", R"({"id": 10})"},
        {"graph.frame.delete", R"({"id": 9})"}}},
      {"explorer",
       {{"folder.create", R"({"name": "F"})"},
        {"folder.attributes", R"({"folder": "F", "description": "d"})"},
        {"explorer.move", R"({"graph": 0, "parent": "F"})"},
        {"folder.rename", R"({"folder": "F", "name": "G"})"},
        {"explorer.copy", R"({"graph": 0})"},
        {"explorer.paste", "{}"},
        {"folder.remove", R"({"folder": "G"})"}}},
      {"function and pattern canvases",
       {{"graph.function.edit", "{" + kFunctionTarget + R"(, "edit": {"action": "move", "ids": [1], "by": [10, 0]}})"},
        {"edit.duplicate", R"({"ids": [1, 2], )" + kFunction + "}"},
        {"graph.frame.add", R"({"title": "F", "rect": [0, 0, 100, 100], )" + kFunction + "}"},
        {"edit.delete", R"({"ids": [1], )" + kFunction + "}"},
        {"graph.function.set", "{" + kFunctionTarget +
                                   R"(, "function": {"nodes": [{"id": 1, "inputs": [], "op": "const_float1",
                                   "pos": [0, 0], "type_code": 0, "value": {"t": "float", "v": 0.5}}], "output": 1}})"},
        {"graph.pattern.edit", R"({"id": 4, "edit": {"action": "add", "kind": "paramset", "at": [10, 20]}})"},
        {"graph.pattern.edit", R"({"id": 4, "edit": {"action": "value", "id": 3, "parameter": "patternrotation",
                                  "value": {"t": "float", "v": 0.5}}})"},
        {"edit.duplicate", R"({"ids": [2, 3], "pattern": 4})"},
        {"graph.comment.add", R"({"at": [1, 1], "text": "c", "pattern": 4})"},
        {"graph.wire.delete", R"({"pattern": 4, "wires": [{"to": 1, "toPort": "output0"}]})"},
        {"edit.delete", R"({"ids": [2], "pattern": 4})"},
        {"graph.node.function", R"({"id": 6, "param": "intensity", "mode": "empty"})"},
        {"graph.function.edit", R"({"target": {"kind": "dynamic", "node": 6, "parameter": "intensity"},
                                   "edit": {"action": "add", "operation": "const_float1", "at": [0, 0]}})"},
        {"graph.node.function", R"({"id": 6, "param": "randomseed", "base": true, "mode": "constant", "value": 3})"}}},
  };
  // A fresh sample for each group keeps its ids independent of the groups before it.
  for (const Case& c : cases) {
    Session s = sample_session();
    check_round_trip(s, c);
  }
}

// Edits that bring a graph, a resource or Explorer items from another open
// package: undo takes the links and copies back out with them.
TEST(UndoRoundTrip, EditsFromAnotherPackageComeBackExactly) {
  test::TempFolder dir;
  const std::string svg =
      dir.write("shape.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="4" height="4"/></svg>)");
  // Document 0 is the sample package and document 1 the new one, which is active when a case
  // starts. The cases that copy from document 0 have to go back to document 1 before pasting,
  // because the undo loop works on the package that is active at the end and the step count was
  // taken from document 1.
  const Case cases[] = {
      {"instance and resource",
       {{"graph.instance.add", R"({"graph": "Atomic_sample", "document": 0})"},
        {"graph.resource.add", R"({"resource": "shape", "document": 0})"},
        {"graph.node.move", R"({"by": [3, 3]})"}}},
      {"graph", {{"package.activate", R"({"document": 0})"}, {"explorer.copy", R"({"graph": 0})"},
                 {"package.activate", R"({"document": 1})"}, {"explorer.paste", "{}"}}},
      {"package", {{"package.activate", R"({"document": 0})"}, {"explorer.copy", "{}"},
                   {"package.activate", R"({"document": 1})"}, {"explorer.paste", "{}"}}},
  };
  for (const Case& c : cases) {
    Session s = sample_session();
    // The import comes before the new package is made, so the resource "shape" belongs to document
    // 0 and has to be brought across by the case.
    ASSERT_TRUE(s.execute_command("file.importVector", args(R"({"path": ")" + svg + R"("})")));
    ASSERT_TRUE(s.execute_command("file.save", args(R"({"path": ")" + dir / "a.sbs" + R"("})")));
    // From here on the new package is the active one, and the save that follows writes it to its
    // own file.
    ASSERT_TRUE(s.execute_command("file.newPackage", args("{}")));
    ASSERT_TRUE(s.execute_command("file.save", args(R"({"path": ")" + dir / "b.sbs" + R"("})")));
    check_round_trip(s, c);
  }
}

// A refused edit leaves the package as it was: document, undo and redo
// steps, modified mark and selection.
TEST(UndoRoundTrip, RefusedEditsLeaveThePackageAlone) {
  // The entries name missing ports, nodes, graphs, presets and folders, give values of the wrong
  // type or clash with names in use. Ids such as 77 and 99 lie beyond the sample's nodes. Adding
  // an instance of Atomic_sample from document 0 is refused here because document 0 is the active
  // package itself; the same step succeeds in the test above, from another package. A command that
  // lists several wires is refused as a whole and must not change some of them first.
  const Step cases[] = {
      {"graph.connect", R"({"from": 1, "fromPort": "output", "to": 2, "toPort": "zzz"})"},
      {"graph.connect", R"({"from": 5, "to": 2, "toPort": "brightness"})"},
      {"graph.connect", R"({"from": 6, "to": 5, "toPort": "mask"})"},
      {"graph.node.param", R"({"id": 6, "param": "intensity", "value": "abc"})"},
      {"graph.node.add", R"({"def": "levels", "connectFrom": {"node": 99}})"},
      {"graph.node.add", R"({"def": "uniform", "connectFrom": {"node": 6}})"},
      {"graph.rename", R"({"name": "a/b"})"},
      {"graph.delete", R"({"graph": 5})"},
      {"graph.exposed.set", R"({"id": "brightness", "value": "x"})"},
      {"graph.exposed.add", R"({"bind": {"node": 6, "param": "intensity"}, "id": "brightness"})"},
      {"graph.preset.apply", R"({"name": "nope"})"},
      {"graph.frame.edit", R"({"id": 77, "title": "x"})"},
      {"graph.pin.delete", R"({"id": 77})"},
      {"graph.function.edit",
       "{" + kFunctionTarget + R"(, "edit": {"action": "connect", "from": 1, "to": 99, "input": 0}})"},
      {"graph.pattern.edit", R"({"id": 4, "edit": {"action": "connect", "parent": 1, "slot": 9, "child": 99}})"},
      {"graph.function.set", "{" + kFunctionTarget + R"(, "function": {"nodes": [], "output": 7}})"},
      {"graph.node.function", R"({"id": 6, "param": "intensity", "mode": "constant", "value": "abc"})"},
      {"graph.node.base", R"({"id": 6, "param": "outputsize", "value": "abc"})"},
      {"graph.node.value_input", R"({"id": 3, "name": "input0", "type": "Float"})"},
      {"graph.wire.swap", R"({"wires": [{"to": 5, "toPort": "foreground"}, {"to": 5, "toPort": "mask"}]})"},
      {"graph.wire.delete", R"({"wires": [{"to": 6, "toPort": "input"}, {"to": 5, "toPort": "mask"}]})"},
      {"graph.createFromSelection", R"({"ids": [99]})"},
      {"folder.remove", R"({"folder": "nope"})"},
      {"explorer.move", R"({"graph": 0, "parent": "nope"})"},
      {"graph.instance.add", R"({"graph": "Atomic_sample", "document": 0})"},
      {"edit.paste", R"({"clip": {"nodes": 5}})"},
      {"file.new", R"({"template": "nope"})"},
      {"file.importBitmap", R"({"path": "/nonexistent/x.png"})"},
      {"graph.input.bind", R"({"identifier": "nope", "resource": "x"})"},
      {"folder.attributes", R"({"folder": "Resources", "identifier": ""})"},
  };
  for (const Step& step : cases) {
    // The parentheses join the space to the std::string first. Without them the expression would
    // add two character pointers, which does not compile.
    SCOPED_TRACE(step.command + (" " + step.arguments));
    Session s = sample_session();
    s.package.selection = {5};
    // Two moves and one undo leave exactly one step in each list, so that a refused command which
    // added an undo step or emptied the redo list would change a count.
    ASSERT_TRUE(s.execute_command("graph.node.move", args(R"({"ids": [5], "by": [1, 1]})")));
    ASSERT_TRUE(s.execute_command("graph.node.move", args(R"({"ids": [6], "by": [1, 1]})")));
    ASSERT_TRUE(s.execute_command("edit.undo", args("{}")));
    // Marking comes after the undo, so the package counts as unmodified although both lists hold a
    // step. A stray modification by the refused command would then show.
    s.package.mark_saved();
    const std::string before = saved(s);
    // Only the refusal is checked, not its text, so an entry must be wrong in just the way it is
    // meant to be: a misspelt command name would be refused too.
    EXPECT_FALSE(s.execute_command(step.command, args(step.arguments)));
    EXPECT_EQ(saved(s), before);
    EXPECT_EQ(s.package.history.undo.size(), 1u);
    // A successful edit would have cleared this list, so a surviving redo step shows that the
    // refused command did not get as far as recording.
    EXPECT_EQ(s.package.history.redo.size(), 1u);
    EXPECT_FALSE(s.package.modified);
    EXPECT_EQ(s.package.selection, std::vector<NodeId>{5});
    // Creating or deleting a graph can move the active graph, so a refused command of that kind
    // must leave the index alone.
    EXPECT_EQ(s.package.active_graph, 0u);
  }
}

}  // namespace undo_round_trip_test
}  // namespace olv
