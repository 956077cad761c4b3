// Hostile control input for the GUI's own request pieces: request lines that
// are not JSON or are cut or mangled, "ui.input" events and "ui.set" patches
// of every wrong shape. Each gets an error or a value, never a crash, and a
// refused patch leaves the state as it was. Run under the sanitizer build
// too.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gui/control/input.hpp"
#include "gui/control/inspect.hpp"
#include "gui/state/ui_view.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"

namespace olv::gui {
namespace control_malformed_test {

// What the control methods do with one request line: "ui.input" turns
// params.events into frames, "ui.set" patches the state, "ui.inspect"
// reports it. Returns whether the line got a value (else an error).
struct Outcome {
  // The flags start false, so that the early return for an unreadable line reports failure for
  // both methods.
  bool parsed = false;
  bool input_ok = false;
  bool set_ok = false;
};

// The request's method name is not looked at: a line that parses has its events parsed and its
// params applied as a patch. That is why the table below expects set_ok to be true for "ui.input"
// lines, whose "events" key does not make ui_set refuse the patch.
Outcome run_line(std::string_view line, UiState& state, const Session& session) {
  Outcome out;
  auto request = parse_json(line);
  if (!request) return out;
  out.parsed = true;
  // Stands in for absent params, so that a line such as "[]" still reaches ui_set, with null as
  // its patch. It is static because params points at it.
  static const Json kNull;
  const Json* params = request->get("params");
  if (params == nullptr) params = &kNull;
  const Json* events = params->get("events");
  // Events that are absent or not an array skip the parser and leave input_ok false. The span made
  // here refers to storage inside request, which lives until the function returns.
  if (events != nullptr && events->is_array()) {
    const JsonArray& a = *events->if_array();
    auto frames = parse_input_events(std::span<const Json>(a.begin(), a.size()));
    out.input_ok = frames.has_value();
    // Holds for a drag asking for 18446744073709551615 steps as well: the table expects it to be
    // accepted, so its frames have to be held to the limit instead of following the number asked
    // for.
    if (frames) EXPECT_LE(frames->size(), kMaxInputFrames);
    else EXPECT_FALSE(frames.error().empty());
  }
  // Copied before the patch, so that a refusal can be shown to have changed nothing, not even the
  // fields that were read before the bad one.
  const UiState before = state;
  auto set = ui_set(state, *params);
  out.set_ok = set.has_value();
  if (!set) {
    EXPECT_TRUE(set.error().starts_with("invalid UI state: ")) << set.error();
    EXPECT_EQ(state, before);
  }
  // Whatever was accepted, the cameras are in range.
  EXPECT_TRUE(state.graph_camera.zoom >= 0.08f && state.graph_camera.zoom <= 4.0f);
  // A NaN zoom fails both comparisons, so the range checks rule that out too. The table has a case
  // for the graph camera's lower bound: a zoom of -1e39 is accepted, yet the stored zoom must end
  // at 0.08 or more.
  EXPECT_TRUE(state.image_camera.zoom >= 0.02f && state.image_camera.zoom <= 64.0f);
  for (float c : state.graph_camera.pan) EXPECT_TRUE(std::isfinite(c));
  UiInspectView view;
  view.state = &state;
  view.session = &session;
  EXPECT_TRUE(ui_inspect_report(view).is_object());
  return out;
}

// One state serves all the lines of a test, so accepted patches add up and a later line meets
// whatever the earlier ones left behind.
struct Malformed : ::testing::Test {
  Session session{PackageDocument("pkg"), std::make_shared<SbsLibrary>()};
  UiState state;
};

TEST_F(Malformed, TableOfHostileRequests) {
  const std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
  // Balanced nesting 50000 levels deep. The outer object has no "params", so if the parser let it
  // through, ui_set would get null and accept it; the expected false for set_ok therefore shows
  // that the parser itself refuses the depth.
  const std::string deep_object = [] {
    std::string s;
    for (int i = 0; i < 50000; ++i) s += "{\"prefs\":";
    s += "1";
    s += std::string(50000, '}');
    return s;
  }();
  struct Case {
    std::string line;
    bool input_ok, set_ok;
  };
  // Some rows turn on float range: 1e308 fits a double but overflows a float, so that click is
  // refused, while 3.4e38 still lies below the largest float, about 3.4028e38, and is accepted.
  // Optional parts of the wrong shape, such as modifiers given as an object or a button given as
  // an array, do not refuse the event.
  const Case cases[] = {
      {R"({"method":"ui.input","params":{"events":[{"type":"click","pos":[1e308,1]}]}})", false, true},
      {R"({"method":"ui.input","params":{"events":[{"type":"drag","from":[0,0],"to":[-3.4e38,3.4e38],"steps":18446744073709551615}]}})",
       true, true},
      {R"({"method":"ui.input","params":{"events":[{"type":"key","key":"\u0000"}]}})", false, true},
      {R"({"method":"ui.input","params":{"events":[{"type":"text","text":"\ud83d\ude00"},null,{}]}})", false, true},
      {R"({"method":"ui.input","params":{"events":[{"type":"scroll","pos":[-0.0,-0.0],"delta":[1e-45,-1e-45]}]}})",
       true, true},
      {R"({"method":"ui.input","params":{"events":[{"type":"move","pos":[1,2],"modifiers":{"ctrl":true}}]}})", true,
       true},
      {R"({"method":"ui.input","params":{"events":[{"type":"click","pos":[[1],[2]]}]}})", false, true},
      {R"({"method":"ui.input","params":{"events":[{"type":"doubleClick","pos":[1,2],"button":["right"]}]}})", true,
       true},
      {R"({"method":"ui.set","params":{"prefs":5}})", false, false},
      {R"({"method":"ui.set","params":{"graphCamera":{"zoom":1e39,"pan":[1e400,-1e400]}}})", false, false},
      {R"({"method":"ui.set","params":{"graphCamera":{"zoom":-1e39,"pan":[-0.0,5e-324]}}})", false, true},
      {R"({"method":"ui.set","params":{"imageCamera":{"offset":[1,2,3,4,5]}}})", false, false},
      {R"({"method":"ui.set","params":{"prefs":{"uiScale":"big","brightness":7}}})", false, false},
      {R"({"method":"ui.set","params":{"windows":{"unsaved":{"kind":"quit"}},"dock":{"workspace":[]}}})", false, true},
      {R"({"method":"ui.set","params":{"recent":[1,2,3]}})", false, false},
      {R"({"method":"ui.set","params":{"export":{"colorSpaces":{"":"srgb"},"skippedOutputs":[""]}}})", false, true},
      {R"({"method":"ui.set","params":{"newGraphSize":-1}})", false, false},
      {R"({"method":"ui.set","params":null})", false, true},
      {R"({"method":"ui.set","params":"prefs"})", false, true},
      {"{\"method\":\"ui.set\",\"params\":{\"prefs\":{\"language\":\"\xff\xfe\"}}}", false, false},
      {"{\"method\":\"ui.set\",\"params\":{\"prefs\":" + deep_array + "}}", false, false},
      {deep_object, false, false},
      {"", false, false},
      {"{", false, false},
      {"[]", false, true},
      {"null", false, true},
      {"{\"method\":\"ui.input\",\"params\":{\"events\":[{\"type\":\"click\",\"pos\":[1,2]}", false, false},
  };
  for (const Case& c : cases) {
    // Cut to 160 characters because the deeply nested lines are hundreds of thousands of
    // characters long.
    SCOPED_TRACE(c.line.substr(0, 160));
    const Outcome o = run_line(c.line, state, session);
    EXPECT_EQ(o.input_ok, c.input_ok);
    EXPECT_EQ(o.set_ok, c.set_ok);
  }
}

TEST_F(Malformed, MangledRequestLines) {
  // Well-formed requests to start from, covering several event types and several groups of
  // settings, so that a small edit often leaves a line that still parses.
  const std::vector<std::string> seeds = {
      R"({"id":1,"method":"ui.input","params":{"events":[{"type":"click","pos":[10,20],"button":"right","modifiers":["ctrl","Shift"]},{"type":"drag","from":[0,0],"to":[50,60],"steps":3},{"type":"scroll","pos":[5,5],"delta":[0,-3]},{"type":"key","key":"Enter"},{"type":"text","text":"ab"}]}})",
      R"({"id":2,"method":"ui.set","params":{"prefs":{"brightness":"light","accent":"copper","uiScale":1.5},"graphCamera":{"zoom":2,"pan":[1,2]},"imageCamera":{"zoom":3,"offset":[4,5],"fit":false},"recent":["a","b"]}})",
      R"({"id":3,"method":"ui.set","params":{"export":{"format":"exr","batch":{"width":512,"height":256}},"windows":{"about":true}}})",
  };
  // JSON punctuation, digits and letters, plus two bytes that cannot stand alone in UTF-8. The
  // picks below use sizeof minus 1 to leave out the terminating zero.
  const char kAlphabet[] = "{}[],:\"0123456789-+.eE \\u/abcdefghijklmnopqrstuvwxyz\x80\xff";
  // With a fixed seed a build mangles the same lines on each run, so a failing line can be met
  // again.
  std::mt19937 rng(6712);
  int parsed = 0, values = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string line = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 3);
    // An edit can erase the whole line; the loop then stops, because the remainder by a size of 0
    // is undefined.
    for (int e = 0; e < edits && !line.empty(); ++e) {
      const std::size_t at = rng() % line.size();
      switch (rng() % 4) {
        case 0: line[at] = kAlphabet[rng() % (sizeof kAlphabet - 1)]; break;
        // Removes 1 to 8 characters; erase stops at the end of the string when fewer are left.
        case 1: line.erase(at, 1 + rng() % 8); break;
        case 2: line.insert(at, 1, kAlphabet[rng() % (sizeof kAlphabet - 1)]); break;
        // Copies up to 31 characters of the line to another place. substr makes a separate string,
        // so inserting into the same line is well defined.
        case 3: line.insert(at, line.substr(rng() % line.size(), rng() % 32)); break;
      }
    }
    SCOPED_TRACE(line);
    const Outcome o = run_line(line, state, session);
    parsed += o.parsed;
    values += o.input_ok || o.set_ok;
  }
  // The mangling leaves enough lines readable to reach the methods.
  EXPECT_GT(parsed, 300) << parsed;
  // These floors keep the loop meaningful: without them it would also pass if the parser refused
  // each line and neither method were reached with real content.
  EXPECT_GT(values, 200) << values;
}

}  // namespace control_malformed_test
}  // namespace olv::gui
