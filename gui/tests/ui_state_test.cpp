/*
 * Checks the four ways the interface state travels: written as settings text, read back from it,
 * shown as JSON, and patched through ui_set. The text has two readers. read_ui_state refuses a
 * text as a whole when a part breaks its rules, while read_stored_ui_state returns a state in each
 * tested case and lists the fields it had to reset. ui_set merges a JSON patch into the running
 * state, or leaves that state untouched and returns an error. Most tests start from a default
 * UiState or from busy_state() and compare whole states, so members that are not stored must be
 * reset before comparing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "core/settings_text.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/state/ui_state.hpp"
#include "gui/state/ui_view.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"

namespace olv::gui {
namespace ui_state_test {

// Writing can fail, so the result is checked here. EXPECT is used because a fatal ASSERT cannot
// return from a function with a return value; the fallback keeps the caller running.
std::string text_of(const UiState& s) {
  auto t = ui_state_settings_text(s);
  EXPECT_TRUE(t.has_value());
  return t ? *t : std::string();
}

// A state with every member away from its default.
UiState busy_state() {
  UiState s;
  s.prefs.language = "ar";
  s.prefs.brightness = Brightness::MediumLight;
  s.prefs.accent = Accent::Pink;
  s.prefs.ui_scale = 1.75f;
  s.prefs.history.undo_limit = 7;
  s.prefs.camera.pan_speed = 2.5f;
  s.prefs.library_list = true;
  s.windows.about = true;
  s.windows.export_window = true;
  s.graph_camera = {{12.5f, -3.0f}, 1.5f};
  s.image_camera = {0.25f, {1.0f, 2.0f}, false};
  s.library_category = "@favorites";
  // This text mixes a multi-byte UTF-8 character, a tab, both kinds of quote and a backslash, so a
  // round trip succeeds only when escaping and reading agree. The letter o is no hex digit and so
  // ends the escape before it.
  s.library_search = "n\xe2\x80\x8bo\t\"ise\\'";
  s.library_favorites = {"b", "a"};
  s.library_expanded = {"z", "a"};
  s.library_show_other = false;
  // Twelve entries fill the list exactly to the bound that remember_recent and ui_set keep.
  for (int k = 0; k < 12; ++k) s.recent.push_back("/p/" + std::to_string(k) + ".sbs");
  s.new_graph_kind = GraphKind::Function;
  s.new_graph_template = "empty";
  s.new_graph_size = 4096;
  s.export_settings.destination = "/out \"x\"";
  s.export_settings.depth = 12;
  s.export_settings.skipped_outputs = {"b/x", "a/y"};
  s.export_settings.color_spaces = {{"Wood/basecolor", ColorSpace::Linear}, {"a/n", ColorSpace::Raw}};
  s.export_settings.batch = {0, 2048, false};
  s.export_settings.material.texture_depth = TextureDepth::Sixteen;
  s.export_settings.material.normal_orientation = NormalOrientation::DirectX;
  s.export_settings.material.displacement_scale = 0.15f;
  s.export_settings.material.controls = ExposedControls::BakeAll;
  s.export_tab = ExportTab::Olvmat;
  s.dock.workspace.locked = true;
  // Toggling a panel can leave a focus request behind. It is cleared on the next line because the
  // state read back has none, and the comparison of whole states would fail.
  toggle_panel(s.dock, Panel::Console);
  s.dock.focus_request.reset();  // a request between frames, not stored
  return s;
}

TEST(UiStateText, DefaultStateIsWrittenWhole) {
  const std::string t = text_of(UiState{});
  // Each part is searched for on its own, so the order of members is checked within a part but not
  // between parts. The language part stops at the opening quote because the default language comes
  // from the environment and differs between machines.
  for (const char* part : {
           "(dock:(version:2,layout:(root:Some(Split(",
           ",prefs:(language:\"",
           "brightness:mediumDark,accent:cyan,uiScale:1.0,previewSize:512,autosaveMinutes:5,"
           "history:(undoLimit:200),thumbnails:true,snapToGrid:true,libraryList:false,showHome:true,"
           "camera:(panLimit:5.0,panSpeed:1.0))",
           ",windows:(newGraph:false,export:false,about:false,preferences:false,shortcuts:false,home:false,"
           "unsaved:None)",
           ",graphCamera:(pan:(-60.0,-60.0),zoom:0.8),imageCamera:(zoom:1.0,offset:(0.0,0.0),fit:true),"
           "libraryCategory:\"\",librarySearch:\"\",libraryFavorites:[],libraryExpanded:[],"
           "libraryShowMissing:true,libraryShowOther:true,recent:[],newGraphKind:material,"
           "newGraphTemplate:\"pbr\",newGraphName:\"New_graph\",newGraphSize:1024,",
           "export:(destination:\"\",format:\"png\",pattern:\"$(graph)_$(identifier)\",depth:0,skippedOutputs:[],"
           "colorSpaces:{},automatic:false,batch:(width:2048,height:2048,linked:true),material:(folder:\"\","
           "archive:\"\",size:0,textureDepth:automatic,normalOrientation:openGl,displacementScale:1.0,"
           "includePreview:false,controls:keepSupported)),exportTab:fromGraph)",
       }) {
    EXPECT_NE(t.find(part), std::string::npos) << part << "\nin " << t;
  }
  // The closing bracket is the last byte of the text, which is why a text cut short anywhere
  // before it can be expected to fail.
  EXPECT_EQ(t.back(), ')');
}

TEST(UiStateText, HeldActionIsWrittenNeverRead) {
  // In each expected text the first two closing brackets end the action and its Some, and the
  // third ends the windows record. The parts therefore also show that the held action is written
  // last in that record.
  const std::pair<Guarded, const char*> cases[] = {
      {Guarded{Guarded::Package{7, true}}, "unsaved:Some((kind:\"package\",document:7,reload:true)))"},
      {Guarded{Guarded::Menu{"file.open"}}, "unsaved:Some((kind:\"menu\",id:\"file.open\")))"},
      {Guarded{Guarded::Quit{}}, "unsaved:Some((kind:\"quit\")))"},
  };
  for (const auto& [action, written] : cases) {
    UiState s;
    s.windows.unsaved = action;
    const std::string t = text_of(s);
    EXPECT_NE(t.find(written), std::string::npos) << t;
    auto back = read_ui_state(t);
    ASSERT_TRUE(back) << back.error();
    // The action is read over and dropped, so a new session does not begin with a question left
    // from the last one.
    EXPECT_FALSE(back->windows.unsaved.has_value());
  }
}

TEST(UiStateText, WriteThenReadGivesTheStateBack) {
  UiState s = busy_state();
  // The transient members and the held action are moved off their defaults on purpose, to show
  // that neither comes back from the text. They are reset below, before the comparison, because
  // only the stored members can be equal.
  s.transient.frame_whole_graph = false;
  s.transient.pending_rename = 4;
  s.windows.unsaved = Guarded{Guarded::OpenPath{"/x.sbs"}};
  auto back = read_ui_state(text_of(s));
  ASSERT_TRUE(back) << back.error();
  s.transient = UiTransient{};
  s.windows.unsaved.reset();
  // The workspace is compared first so that a difference in the docking shows up as such, apart
  // from the check of the whole state.
  EXPECT_EQ(back->dock.workspace, s.dock.workspace);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(back->recent.size(), 12u);
}

// A row gives a text, whether it must be read, and an optional check of the result. The checks are
// plain function pointers, so their lambdas cannot capture anything.
struct ReadCase {
  const char* text;
  bool ok;
  void (*check)(const UiState&) = nullptr;
};

TEST(UiStateText, ReadingRules) {
  // The outer record may carry the name UiState or none, and comments and trailing commas are
  // allowed. An unknown field is skipped but must still be well formed, so an unclosed list inside
  // it loses the whole text. A field given twice is refused. Integers must fit their type: depth 7
  // is taken, while -1 and 4294967296, one past the largest 32-bit value, are not, and 2048.0 is
  // no integer.
  const ReadCase cases[] = {
      {"", false},
      {"  \n ", false},
      {"()", true, [](const UiState& s) { EXPECT_EQ(s, UiState{}); }},
      {"UiState(/* c */ recent:[\"a\",],) // end", true, [](const UiState& s) { EXPECT_EQ(s.recent.size(), 1u); }},
      {"Prefs()", false},
      {"(prefs:(brightness:light))", true,
       [](const UiState& s) {
         UiState d;
         d.prefs.brightness = Brightness::Light;
         EXPECT_EQ(s, d);
       }},
      {"(prefs:(brightness:Purple,accent:Coral))", true,
       [](const UiState& s) {
         // Unknown names for brightness and accent fall back to the defaults instead of failing
         // the text. Graph kind, export tab and texture depth are strict, and a quoted brightness
         // is refused as well, since a variant is written without quotes.
         EXPECT_EQ(s.prefs.brightness, Brightness::MediumDark);
         EXPECT_EQ(s.prefs.accent, Accent::Cyan);
       }},
      {"(prefs:(brightness:\"light\"))", false},
      {"(newGraphKind:Material)", false},
      {"(exportTab:batches)", false},
      {"(exportTab:materialX,newGraphKind:function)", true,
       [](const UiState& s) {
         // Fields may come in any order: the writer puts newGraphKind before exportTab, here it is
         // the other way round.
         EXPECT_EQ(s.export_tab, ExportTab::MaterialX);
         EXPECT_EQ(s.new_graph_kind, GraphKind::Function);
       }},
      {"(graphCamera:(zoom:1.0))", false},
      {"(imageCamera:(zoom:1.0,offset:(0.0,0.0)))", false},
      {"(windows:(about:true,unsaved:Some((kind:\"quit\"))))", true,
       [](const UiState& s) {
         // The held action is dropped while its neighbour in the same record is kept.
         Windows w;
         w.about = true;
         EXPECT_EQ(s.windows, w);
       }},
      {"(prefs:(history:(),camera:(panSpeed:2.0)))", true,
       [](const UiState& s) {
         // Preferences may be partial: the empty history keeps 200, and a camera with only
         // panSpeed keeps the pan limit of 5. The graph and image cameras differ, as leaving out
         // one of their fields is an error.
         EXPECT_EQ(s.prefs.history.undo_limit, 200u);
         EXPECT_EQ(s.prefs.camera, (CameraPrefs{5.0f, 2.0f}));
       }},
      {"(recent:[],recent:[])", false},
      {"(prefs:(uiScale:1.0,uiScale:1.0))", false},
      {"(future:[1,(a:2),Some(x),{\"k\":None}],newGraphSize:64)", true,
       [](const UiState& s) { EXPECT_EQ(s.new_graph_size, 64u); }},
      {"(future:[1,(a:2),newGraphSize:64)", false},
      {"(dock:5,newGraphSize:64)", true,
       [](const UiState& s) {
         // A dock value that is well formed but of the wrong kind gives the default workspace, and
         // reading goes on to the next field. Broken syntax, as in the unclosed list two cases
         // below, still fails the whole text.
         EXPECT_EQ(s.dock.workspace, default_workspace());
         EXPECT_EQ(s.new_graph_size, 64u);
       }},
      {"(dock:None)", true, [](const UiState& s) { EXPECT_EQ(s.dock.workspace, default_workspace()); }},
      {"(dock:[1,)", false},
      {"(export:())", true, [](const UiState& s) { EXPECT_EQ(s.export_settings, ExportSettings{}); }},
      {"(export:ExportSettings(format:\"exr\"))", true,
       [](const UiState& s) {
         // A nested record may be unnamed or carry its exact type name. ExportSettings is accepted
         // here, while the name Export in the next case is refused.
         ExportSettings e;
         e.format = "exr";
         EXPECT_EQ(s.export_settings, e);
       }},
      {"(export:Export(format:\"exr\"))", false},
      {"(export:(batch:MaterialExportSettings(width:1)))", false},
      {"(export:(batch:(width:1,width:1)))", false},
      {"(export:(depth:1,depth:1))", false},
      {"(export:(material:(textureDepth:Eight)))", false},
      {"(export:(material:(controls:bake)))", false},
      {"(export:(material:(textureDepth:r#eight)))", true,
       [](const UiState& s) { EXPECT_EQ(s.export_settings.material.texture_depth, TextureDepth::Eight); }},
      {"(export:(depth:7))", true, [](const UiState& s) { EXPECT_EQ(s.export_settings.depth, 7u); }},
      {"(export:(depth:-1))", false},
      {"(export:(depth:4294967296))", false},
      {"(export:(material:(size:2048.0)))", false},
      {"(export:(skippedOutputs:[\"a/x\",\"a/x\"],colorSpaces:{\"k\":srgb,\"k\":raw}))", true,
       [](const UiState& s) {
         // Repeats inside a collection are no error, unlike repeated fields. The doubled output
         // collapses to one entry, and for the doubled map key the later value, raw, wins.
         EXPECT_EQ(s.export_settings.skipped_outputs.size(), 1u);
         EXPECT_EQ(s.export_settings.color_spaces.at("k"), ColorSpace::Raw);
       }},
      {"(export:(colorSpaces:{k:srgb}))", false},
      {"(libraryExpanded:[\"b\",\"a\",\"b\"])", true,
       [](const UiState& s) { EXPECT_EQ(s.library_expanded, (std::set<std::string>{"a", "b"})); }},
      {"() ()", false},
      {"(recent:[\"a\"] /* open", false},
  };
  for (const ReadCase& c : cases) {
    auto r = read_ui_state(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text << (r ? "" : ": " + r.error());
    // Only a successful read has a state to check, and rows without a check leave the pointer
    // null.
    if (r && c.check != nullptr) {
      SCOPED_TRACE(c.text);
      c.check(*r);
    }
  }
  // The message has to name the type and list the accepted spellings, so that someone who edits
  // the settings by hand can see what to write.
  auto e = read_ui_state("(export:(material:(textureDepth:Eight)))");
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().find("TextureDepth, expected one of `automatic`, `eight`, `sixteen`"), std::string::npos)
      << e.error();
}

// A dock tree nested as deep as the docking model allows survives the text.
TEST(UiStateText, DeepDockTreeSurvives) {
  UiState s;
  vrell::DockNode node = vrell::DockNode::tabs({Panel::Graph}, 0);
  // Each round makes the tree so far the first child of a new split. Seven rounds over one leaf
  // give seven nested splits holding eight panels.
  for (Panel p : {Panel::Explorer, Panel::Library, Panel::View3d, Panel::View2d, Panel::Properties, Panel::Console,
                  Panel::History}) {
    node = layout_node_split(vrell::SplitAxis::Vertical, std::move(node), vrell::DockNode::tabs({p}, 0), 0.5f);
  }
  s.dock.workspace.layout.root = std::move(node);
  // The default workspace may list some of these panels as hidden. The list is emptied because the
  // tree above now shows them.
  s.dock.workspace.hidden.clear();
  auto back = read_ui_state(text_of(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->dock.workspace.layout, s.dock.workspace.layout);
}

TEST(UiStateText, MalformedTextsGiveAnErrorOrAState) {
  const std::string good = text_of(busy_state());
  // Cuts the text at every third length, always short of the full one, so the closing bracket is
  // missing each time and the reader must refuse.
  for (std::size_t n = 0; n < good.size(); n += 3) {
    auto r = read_ui_state(std::string_view(good).substr(0, n));
    EXPECT_FALSE(r.has_value()) << n;
  }
  // The fixed seed and plain remainders give the same edits on each run and with any standard
  // library, so a failure can be repeated. The standard distributions would not promise that.
  std::mt19937 rng(54);
  const char alphabet[] = "()[]{},:\"\\ 0-9aeSomeN/*r#.";
  int read_ok = 0;
  for (int k = 0; k < 3000; ++k) {
    std::string t = good;
    // One to three edits are made, each replacing a byte, erasing up to four, or inserting one. At
    // most twelve bytes are lost, so the text never becomes empty and the remainder by its size
    // stays defined.
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % t.size();
      switch (rng() % 3) {
        // The subtraction leaves out the terminating zero of the array, which is not meant to be
        // drawn.
        case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: t.erase(at, 1 + rng() % 4); break;
        default: t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
      }
    }
    // Either outcome is fine for a single edited text; the reader only has to return. The count
    // below makes sure that some edits still gave a readable text, so the loop reaches more than
    // the error paths.
    if (read_ui_state(t)) ++read_ok;
  }
  EXPECT_GT(read_ok, 0);
  for (char open : {'(', '['}) {
    std::string deep = "(dock:";
    // A reader that recursed once for each of a million open brackets would use up the stack, so
    // the text must end in an ordinary error.
    deep.append(1'000'000, open);
    EXPECT_FALSE(read_ui_state(deep).has_value());
  }
}

TEST(UiStateStartUp, StoredTextOrDefaults) {
  // The strict reader refuses this same text in ReadingRules. Here the start-up reader answers
  // with defaults and one reason that names the field.
  const StoredUiState damaged = read_stored_ui_state("(newGraphKind:Material)");
  EXPECT_EQ(damaged.state, UiState{});
  ASSERT_EQ(damaged.reset.size(), 1u);
  EXPECT_NE(damaged.reset[0].find("newGraphKind: "), std::string::npos) << damaged.reset[0];
  const UiState busy = busy_state();
  EXPECT_EQ(read_stored_ui_state(text_of(busy)).state.export_settings, busy.export_settings);
}

// One damaged field costs only that field: the others are read, the
// damaged one keeps its default and is named.
TEST(UiStateStartUp, DamagedFieldsKeepTheirNeighbours) {
  UiState good;
  good.prefs.brightness = Brightness::Light;
  good.prefs.accent = Accent::Copper;
  good.recent = {"/a.sbs", "/b.sbs"};
  good.library_search = "noise";
  const std::string text = text_of(good);
  // The brackets are balanced, so only their depth is wrong, and the reader can still find where
  // the next field begins.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // One byte of the dock layout garbled: a separator, an opening bracket.
  const auto flipped = [&](char from, char to) {
    // Searching from eight bytes after the start of "dock:" steps over the record's own opening
    // bracket. In "dock:(version:2,layout:(root:" the first comma found is the one after
    // version:2, and the first bracket is the one after layout:.
    std::string t = text;
    t[t.find(from, t.find("dock:") + 8)] = to;
    return t;
  };
  std::string many_recent = "(recent:[";
  // The list is well formed but far beyond twelve entries, and the size 3 that follows it is no
  // power of two. Two bounds are broken in one text, with a good field between them.
  for (int k = 0; k < 100000; ++k) many_recent += "\"/p\",";
  many_recent += "],librarySearch:\"noise\",newGraphSize:3)";
  // The reasons are matched in order, each by its leading words only. The checks are std::function
  // here because some of them capture the good state to compare with.
  struct Case {
    std::string text;
    std::vector<std::string> reset;  // leading words of each reason
    std::function<void(const UiState&)> check;
  };
  // A value of the wrong type is named by its own key, such as previewSize, while one outside its
  // bounds is named by its path, such as prefs.uiScale. When a field is given twice the first
  // value stays and the repeat is reported, where read_ui_state would refuse the text.
  const Case cases[] = {
      {R"((prefs:(previewSize:"big",brightness:light),recent:["/a.sbs"]))", {"previewSize: "},
       [](const UiState& s) {
         EXPECT_EQ(s.prefs.brightness, Brightness::Light);
         EXPECT_EQ(s.prefs.preview_size, Prefs{}.preview_size);
         EXPECT_EQ(s.recent, std::vector<std::string>{"/a.sbs"});
       }},
      {"(prefs:(accent:copper,uiScale:1e9,previewSize:1073741824,camera:(panLimit:1e30)),libraryList:true)",
       {"prefs.uiScale: ", "prefs.previewSize: ", "prefs.camera.panLimit: "},
       [](const UiState& s) {
         // Each number out of range is reset alone and reported in the order of the text, so the
         // accent before them is kept.
         EXPECT_EQ(s.prefs.accent, Accent::Copper);
         EXPECT_EQ(s.prefs.ui_scale, 1.0f);
         EXPECT_EQ(s.prefs.camera.pan_limit, CameraPrefs{}.pan_limit);
       }},
      {"(prefs:(language:\"" + std::string(100000, 'x') + "\",accent:pink))", {"prefs.language: "},
       [](const UiState& s) {
         EXPECT_EQ(s.prefs.language, Prefs{}.language);
         EXPECT_EQ(s.prefs.accent, Accent::Pink);
       }},
      // Nesting past the reader's limit, then a good field.
      {"(libraryExpanded:" + deep + ",librarySearch:\"noise\")", {"libraryExpanded: "},
       [](const UiState& s) { EXPECT_EQ(s.library_search, "noise"); }},
      // Cut short inside the recent list: what came before stays.
      {text.substr(0, text.find("\"/b.sbs\"") + 4), {"recent: ", "the text after it: "},
       [](const UiState& s) {
         // The cut falls four bytes into the second path, inside its quotes. Two reasons come out
         // of it: one for the broken list and one for the rest of the text. The preferences are
         // written before the list and so are read in full.
         EXPECT_EQ(s.prefs.brightness, Brightness::Light);
         EXPECT_EQ(s.prefs.accent, Accent::Copper);
       }},
      {"(recent:[\"/a.sbs\"],recent:[\"/z\"])", {"recent: "},
       [](const UiState& s) { EXPECT_EQ(s.recent, std::vector<std::string>{"/a.sbs"}); }},
      {"not a record", {"the whole text: "}, [](const UiState& s) { EXPECT_EQ(s, UiState{}); }},
      // A garbled dock costs the dock alone.
      {flipped(',', '#'), {"dock: "}, [&](const UiState& s) {
         EXPECT_EQ(s.dock, UiState{}.dock);
         EXPECT_EQ(s.prefs, good.prefs);
         EXPECT_EQ(s.recent, good.recent);
       }},
      {flipped('(', ')'), {"dock: "}, [&](const UiState& s) {
         // The bracket turned round closes the dock record too early, which unbalances the text.
         // The reader must still find the fields that follow.
         EXPECT_EQ(s.prefs, good.prefs);
         EXPECT_EQ(s.library_search, "noise");
       }},
      // Beyond the bounds `ui.set` keeps.
      {many_recent, {"recent: ", "newGraphSize: "}, [](const UiState& s) {
         // A list beyond its bound is dropped whole and not cut down to its first twelve entries.
         EXPECT_EQ(s.recent, UiState{}.recent);
         EXPECT_EQ(s.library_search, "noise");
         EXPECT_EQ(s.new_graph_size, UiState{}.new_graph_size);
       }},
      {text, {}, [&](const UiState& s) { EXPECT_EQ(s, good); }},
  };
  for (const Case& c : cases) {
    // Some of these texts run to hundreds of thousands of bytes, so the trace shows only the
    // beginning.
    SCOPED_TRACE(c.text.substr(0, 120));
    const StoredUiState got = read_stored_ui_state(c.text);
    // This has to be fatal, since the loop below indexes both lists up to the expected size.
    ASSERT_EQ(got.reset.size(), c.reset.size()) << (got.reset.empty() ? "" : got.reset[0].substr(0, 200));
    for (std::size_t i = 0; i < c.reset.size(); ++i)
      EXPECT_TRUE(got.reset[i].starts_with(c.reset[i])) << got.reset[i].substr(0, 200);
    c.check(got.state);
  }
}

// ui.set stores only what the Preferences window and the commands accept.
TEST(UiStateSet, PreferencesOutOfRangeAreRefused) {
  // The values lie below and above the accepted ranges. A preview size of 32 is under the smallest
  // size of 64, and zero is refused for the scale, the pan speed and the undo limit.
  const char* refused[] = {
      R"({"prefs":{"previewSize":1073741824}})", R"({"prefs":{"previewSize":32}})",
      R"({"prefs":{"uiScale":1e9}})",           R"({"prefs":{"uiScale":0}})",
      R"({"prefs":{"uiScale":-1}})",            R"({"prefs":{"camera":{"panLimit":1e30}}})",
      R"({"prefs":{"camera":{"panSpeed":0}}})", R"({"prefs":{"autosaveMinutes":100000}})",
      R"({"prefs":{"history":{"undoLimit":0}}})",
  };
  for (const char* patch : refused) {
    UiState s;
    auto r = ui_set(s, *parse_json(patch));
    ASSERT_FALSE(r) << patch;
    EXPECT_TRUE(r.error().starts_with("invalid UI state: prefs.")) << r.error();
    // A refused patch must leave the state exactly as it was, with no part of it applied.
    EXPECT_EQ(s, UiState{}) << patch;
  }
  UiState s;
  JsonObject prefs;
  prefs.insert_or_assign("language", Json(std::string(1 << 20, 'x')));
  JsonObject patch;
  patch.insert_or_assign("prefs", Json(std::move(prefs)));
  EXPECT_FALSE(ui_set(s, Json(std::move(patch))));
  // A preview size of zero is taken although 32 is refused: zero stands outside the range of 64 to
  // 8192 as an accepted value of its own.
  ASSERT_TRUE(ui_set(s, *parse_json(R"({"prefs":{"previewSize":0,"uiScale":2,"camera":{"panLimit":20}}})")));
  EXPECT_EQ(s.prefs.preview_size, 0u);
  EXPECT_EQ(s.prefs.ui_scale, 2.0f);
}

// Texts and lists are bounded as the settings file keeps them, so that no
// client can make every later report too large to send.
TEST(UiStateSet, TextsListsAndSizesBeyondTheirBoundsAreRefused) {
  // Builds a list of distinct texts: three entries of "/p" become "/p0", "/p1" and "/p2". With
  // equal entries, a member that drops repeats would never reach its bound.
  const auto list = [](std::size_t n, std::string item) {
    JsonArray a;
    for (std::size_t k = 0; k < n; ++k) a.emplace_back(item + std::to_string(k));
    return Json(std::move(a));
  };
  // Each entry is an object with only a path, put together around the number: k = 0 gives
  // "/p0.sbs".
  const auto views = [](std::size_t n) {
    JsonArray a;
    for (std::size_t k = 0; k < n; ++k) a.push_back(*parse_json(R"({"path":"/p)" + std::to_string(k) + R"(.sbs"})"));
    return Json(std::move(a));
  };
  // Each text stays under the 65536 bytes allowed for a single one, but twenty of 60000 make about
  // 1200000 bytes, which breaks the limit on the state as a whole.
  JsonArray huge_outputs;
  for (int k = 0; k < 20; ++k) huge_outputs.emplace_back(std::to_string(k) + std::string(60000, 'o'));
  struct Case {
    const char* key;
    Json value;
    std::string error;  // empty when taken
  };
  // Bounds are tried from both sides where it matters: 65536 bytes pass and 65537 fail, 24 views
  // pass and 25 fail. Sizes must be powers of two and also lie in range, so 16384 and 2147483648
  // are refused although both are powers of two. The last error ends in the first digits of the
  // total, which leaves the exact size open.
  const Case cases[] = {
      {"librarySearch", Json(std::string(7 << 20, 's')), "invalid length 7340032, expected a text of at most 65536 bytes"},
      {"librarySearch", Json(std::string(65536, 's')), ""},
      {"libraryCategory", Json(std::string(65537, 'c')), "invalid length 65537, expected a text of at most 65536 bytes"},
      {"newGraphName", Json(std::string(4'000'000, 'n')), "invalid length 4000000, expected a text of at most 65536 bytes"},
      {"recent", list(100000, "/p"), "invalid length 100000, expected at most 12 entries"},
      {"recent", list(12, "/p"), ""},
      {"recent", Json(JsonArray{Json(std::string(4097, 'p'))}), "invalid length 4097, expected a text of at most 4096 bytes"},
      {"libraryFavorites", list(513, "f"), "invalid length 513, expected at most 512 entries"},
      {"libraryExpanded", list(4097, "e"), "invalid length 4097, expected at most 4096 entries"},
      {"packageViews", views(25), "invalid length 25, expected at most 24 entries"},
      {"packageViews", views(24), ""},
      {"newGraphSize", Json(0), "invalid value: integer `0`, expected a power of two from 16 to 8192"},
      {"newGraphSize", Json(3), "invalid value: integer `3`, expected a power of two from 16 to 8192"},
      {"newGraphSize", Json(std::uint64_t{1} << 31),
       "invalid value: integer `2147483648`, expected a power of two from 16 to 8192"},
      {"newGraphSize", Json(16384), "invalid value: integer `16384`, expected a power of two from 16 to 8192"},
      {"newGraphSize", Json(16), ""},
      {"export", Json(JsonObject::from_sorted_entries({{"skippedOutputs", Json(std::move(huge_outputs))}})),
       "the state is 120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + json_text(c.value).substr(0, 60));
    UiState s;
    JsonObject patch;
    patch.insert_or_assign(c.key, c.value);
    auto r = ui_set(s, Json(std::move(patch)));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error();
      // What is taken is written and read back whole.
      auto text = ui_state_settings_text(s);
      ASSERT_TRUE(text);
      const StoredUiState back = read_stored_ui_state(*text);
      // Google Test evaluates the streamed part only when the check fails, so front() is not
      // called on an empty list.
      EXPECT_TRUE(back.reset.empty()) << back.reset.front();
      continue;
    }
    ASSERT_FALSE(r);
    // Only the beginning is compared, so a message may go on after the expected words.
    EXPECT_TRUE(r.error().starts_with("invalid UI state: " + c.error)) << r.error().substr(0, 200);
    EXPECT_EQ(s, UiState{});
  }
}

TEST(UiStatePrefs, LanguageFromTheEnvironment) {
  // All four variables are cleared first, because one left set by the user could take precedence
  // over the LANG that the cases change.
  const char* vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved;
  for (const char* v : vars) {
    const char* x = std::getenv(v);
    // The value is copied before the variable is removed, since the pointer from getenv may not
    // outlive that. An empty optional marks a variable that was not set, as distinct from one set
    // to nothing.
    saved.push_back(x ? std::optional<std::string>(x) : std::nullopt);
    unsetenv(v);
  }
  const std::pair<const char*, const char*> cases[] = {
      {"", "en"}, {"C", "en"}, {"ar_EG.UTF-8", "ar"}, {"AR", "ar"}, {"ar-SA", "ar"}, {"fr_FR", "en"}, {"arabic", "en"},
  };
  // The part before an underscore or hyphen decides, whatever its case, so "ar_EG.UTF-8", "AR" and
  // "ar-SA" all give Arabic. "arabic" only begins with the same letters and gives English, as do
  // the other languages tried.
  for (const auto& [lang, expected] : cases) {
    setenv("LANG", lang, 1);
    EXPECT_EQ(system_language(), expected) << lang;
    EXPECT_EQ(Prefs{}.language, expected);
  }
  // LANGUAGE holds a list and comes before LANG: its first entry, ar, wins over en_US.
  setenv("LANGUAGE", "ar:en", 1);
  setenv("LANG", "en_US", 1);
  EXPECT_EQ(system_language(), "ar");
  // Puts the environment back for the tests that run later in this process. The checks above are
  // not fatal, so a failing one cannot skip this loop.
  for (std::size_t k = 0; k < saved.size(); ++k) {
    if (saved[k]) setenv(vars[k], saved[k]->c_str(), 1);
    else unsetenv(vars[k]);
  }
}

TEST(UiStateEdits, RecentFavoritesAndExportRules) {
  UiState s;
  // Thirteen paths go in and the newest stands first, so p12 leads and p0 has dropped off the end
  // of the twelve.
  for (int k = 0; k < 13; ++k) remember_recent(s, "p" + std::to_string(k));
  EXPECT_EQ(s.recent.size(), 12u);
  EXPECT_EQ(s.recent.front(), "p12");
  EXPECT_EQ(s.recent.back(), "p1");
  // A path already in the list moves to the front and is not added a second time.
  remember_recent(s, "p5");
  EXPECT_EQ(s.recent.front(), "p5");
  EXPECT_EQ(std::count(s.recent.begin(), s.recent.end(), "p5"), 1);

  for (int k = 0; k < 512; ++k) toggle_favorite(s, "e" + std::to_string(k));
  // With 512 favorites the list is full, and adding another changes nothing. Toggling one that is
  // present still removes it, which leaves 511.
  toggle_favorite(s, "extra");
  EXPECT_EQ(s.library_favorites.size(), 512u);
  toggle_favorite(s, "e3");
  EXPECT_EQ(s.library_favorites.size(), 511u);

  ExportSettings e;
  // The key joins the last part of the graph's path with the output's identifier, and "output"
  // takes the place of an empty identifier.
  EXPECT_EQ(export_output_key("lib/Wood", "basecolor"), "Wood/basecolor");
  EXPECT_EQ(export_output_key("Wood", ""), "Wood/output");
  // Without a stored choice the usage decides: baseColor gives sRGB and normal gives raw. The
  // comparison minds the case, so "basecolor" also gives raw.
  EXPECT_EQ(export_color_space(e, "Wood/n", "normal"), ColorSpace::Raw);
  EXPECT_EQ(export_color_space(e, "Wood/b", "baseColor"), ColorSpace::Srgb);
  EXPECT_EQ(export_color_space(e, "Wood/b", "basecolor"), ColorSpace::Raw);
  // Choosing what the usage already gives stores nothing. Once an entry exists, going back to that
  // same value overwrites the entry and does not remove it, as the next two calls show.
  choose_color_space(e, "Wood/b", "baseColor", ColorSpace::Srgb);
  EXPECT_TRUE(e.color_spaces.empty());
  choose_color_space(e, "Wood/b", "baseColor", ColorSpace::Linear);
  choose_color_space(e, "Wood/b", "baseColor", ColorSpace::Srgb);
  EXPECT_EQ(e.color_spaces.at("Wood/b"), ColorSpace::Srgb);
  set_output_exported(e, "b/x", false);
  set_output_exported(e, "a/y", false);
  // The skipped outputs are kept sorted, so "a/y" comes first although it was added last.
  EXPECT_EQ(*e.skipped_outputs.begin(), "a/y");
  set_output_exported(e, "a/y", true);
  EXPECT_EQ(e.skipped_outputs.size(), 1u);
}

// ---------------------------------------------------------------------------
// JSON view and ui.set

TEST(UiStateView, WritesEveryMemberInKeyOrder) {
  const Json v = ui_state_to_json(UiState{});
  const std::string t = json_text(v);
  EXPECT_EQ(v.get("dock")->get("version")->as_u64(), 2u);
  EXPECT_TRUE(v.get("windows")->get("unsaved")->is_null());
  // The two counts, of the state and of its preferences, have to be raised when a member is added
  // to the view.
  EXPECT_EQ(v.if_object()->size(), 18u);
  EXPECT_EQ(v.get("prefs")->if_object()->size(), 12u);
  // Keys are written alphabetically here, fit before offset before zoom, whereas the settings text
  // keeps zoom, offset, fit.
  EXPECT_NE(t.find("\"imageCamera\":{\"fit\":true,\"offset\":[0.0,0.0],\"zoom\":1.0}"), std::string::npos) << t;
  EXPECT_NE(t.find("\"batch\":{\"height\":2048,\"linked\":true,\"width\":2048}"), std::string::npos);
  UiState s;
  s.windows.unsaved = Guarded{Guarded::Package{0, false}};
  // The float is widened to a double before it is printed, so 0.1f shows as 0.10000000149011612.
  // JSON has no way to write NaN, so the scale set below becomes null.
  s.image_camera.zoom = 0.1f;
  s.prefs.ui_scale = std::numeric_limits<float>::quiet_NaN();
  const Json w = ui_state_to_json(s);
  EXPECT_EQ(json_text(*w.get("windows")->get("unsaved")), "{\"document\":0,\"kind\":\"package\",\"reload\":false}");
  EXPECT_EQ(json_text(*w.get("imageCamera")->get("zoom")), "0.10000000149011612");
  EXPECT_TRUE(w.get("prefs")->get("uiScale")->is_null());
  // The view reads back to the same state (a floating tree's id is drawn
  // afresh for every state built, so one state is compared with itself).
  const UiState busy = busy_state();
  auto back = ui_state_from_json(ui_state_to_json(busy));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, busy);
}

// A text that does not parse is recorded as a failure and replaced by a default Json, so the
// optional is not dereferenced while empty.
Json parse(std::string_view text) {
  auto j = parse_json(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j ? *j : Json();
}

struct SetCase {
  const char* patch;
  const char* error;  // null when the patch applies
  void (*check)(const UiState&) = nullptr;
};

TEST(UiStateView, UiSetPatches) {
  // Objects in a patch are merged member by member and absent members keep their running values;
  // lists replace the old ones. An enum may be given by name or as an object with that name and
  // null. A struct may also be given as an array of its members in order, where extra elements are
  // an error.
  const SetCase cases[] = {
      {"{}", nullptr, [](const UiState& s) { EXPECT_EQ(s.recent, busy_state().recent); }},
      {"{\"newGraphKind\": \"Material\"}",
       "invalid UI state: unknown variant `Material`, expected `material` or `function`"},
      {"{\"newGraphKind\": {\"function\": null}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.new_graph_kind, GraphKind::Function); }},
      {"{\"newGraphKind\": {\"function\": 1}}", "invalid UI state: invalid type: integer `1`, expected unit"},
      {"{\"graphCamera\": {\"zoom\": 10}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.graph_camera, (GraphCamera{{12.5f, -3.0f}, 4.0f})); }},
      {"{\"graphCamera\": {\"zoom\": 1e39, \"pan\": [1e12, -2e39]}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.graph_camera, (GraphCamera{{1e9f, -60.0f}, 0.8f})); }},
      {"{\"imageCamera\": {\"zoom\": 0.001}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.image_camera.zoom, 0.02f); }},
      {"{\"prefs\": 5}", "invalid UI state: invalid type: integer `5`, expected struct Prefs"},
      {"{\"graphCamera\": null}", "invalid UI state: invalid type: unit value, expected struct GraphCamera"},
      {"{\"graphCamera\": [[1, 2]]}", "invalid UI state: invalid length 1, expected struct GraphCamera with 2 elements"},
      {"{\"prefs\": {\"previewSize\": 512.5}}", "invalid UI state: invalid type: floating point `512.5`, expected u32"},
      {"{\"prefs\": {\"previewSize\": -1}}", "invalid UI state: invalid value: integer `-1`, expected u32"},
      {"{\"prefs\": {\"previewSize\": 4294967296}}", "invalid UI state: invalid value: integer `4294967296`, expected u32"},
      {"{\"prefs\": {\"previewSize\": 4294967295}}", "invalid UI state: prefs.previewSize: 4294967295 is outside 64 to 8192"},
      {"{\"prefs\": {\"previewSize\": 8192}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.prefs.preview_size, 8192u); }},
      {"{\"prefs\": {\"uiScale\": 2, \"undoLimit\": 5}}", nullptr,
       [](const UiState& s) {
         // The undo limit belongs under history. Directly under prefs it is an unknown key and is
         // skipped, so the running value of 7 stays.
         EXPECT_EQ(s.prefs.ui_scale, 2.0f);
         EXPECT_EQ(s.prefs.history.undo_limit, 7u);
       }},
      {"{\"prefs\": {\"brightness\": \"Dark\", \"accent\": \"\"}}", nullptr,
       [](const UiState& s) {
         // Names that are not known give the defaults, not the MediumLight and Pink that the
         // running state had.
         EXPECT_EQ(s.prefs.brightness, Brightness::MediumDark);
         EXPECT_EQ(s.prefs.accent, Accent::Cyan);
       }},
      {"{\"windows\": {\"unsaved\": {\"kind\": \"quit\"}}}", nullptr,
       [](const UiState& s) {
         // A client cannot set the held action: the patch is taken, but the running menu action
         // stays.
         ASSERT_TRUE(s.windows.unsaved.has_value());
         EXPECT_EQ(*s.windows.unsaved, (Guarded{Guarded::Menu{"m"}}));
       }},
      {"{\"windows\": [true, false, false, false, false, false, false]}",
       "invalid UI state: invalid length 7, expected fewer elements in array"},
      {"{\"dock\": 5}", nullptr, [](const UiState& s) { EXPECT_EQ(s.dock.workspace, default_workspace()); }},
      {"{\"recent\": [\"a\"]}", nullptr, [](const UiState& s) { EXPECT_EQ(s.recent, std::vector<std::string>{"a"}); }},
      {"{\"recent\": null}", "invalid UI state: invalid type: unit value, expected a sequence"},
      {"{\"libraryExpanded\": [\"b\", \"a\", \"a\"]}", nullptr,
       [](const UiState& s) { EXPECT_EQ(json_text(*ui_state_to_json(s).get("libraryExpanded")), "[\"a\",\"b\"]"); }},
      {"{\"export\": {\"format\": \"exr\", \"batch\": {\"width\": 512}}}", nullptr,
       [](const UiState& s) {
         // Merging reaches into nested objects, so just the format and the batch width change and
         // the rest of the export settings stay.
         ExportSettings e = busy_state().export_settings;
         e.format = "exr";
         e.batch.width = 512;
         EXPECT_EQ(s.export_settings, e);
       }},
      {"{\"export\": {\"colorSpaces\": {\"new/o\": \"linear\"}}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.export_settings.color_spaces.size(), 3u); }},
      {"{\"export\": {\"colorSpaces\": {\"new/o\": null}}}", "invalid UI state: invalid type: unit value, expected string or map"},
      {"{\"exportTab\": \"MaterialX\"}",
       "invalid UI state: unknown variant `MaterialX`, expected one of `fromGraph`, `batch`, `materialX`, `olvmat`"},
      {"{\"exportTab\": {\"materialX\": null}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.export_tab, ExportTab::MaterialX); }},
      {"{\"export\": {\"material\": {\"textureDepth\": \"16\", \"displacementScale\": 2}}}",
       "invalid UI state: unknown variant `16`, expected one of `automatic`, `eight`, `sixteen`"},
      {"{\"export\": {\"material\": {\"displacementScale\": 2}}}", nullptr,
       [](const UiState& s) { EXPECT_EQ(s.export_settings.material.displacement_scale, 2.0f); }},
      // Beyond the range of its float: refused, not kept as infinity.
      {"{\"export\": {\"material\": {\"displacementScale\": 1e39}}}",
       "invalid UI state: invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a number "
       "within the range of a 32-bit float"},
      {"{\"export\": 0}", "invalid UI state: invalid type: integer `0`, expected struct ExportSettings"},
      {"{\"export\": [\"/dest\"]}", nullptr,
       [](const UiState& s) {
         // An array replaces the struct and is not merged into it. Members after the last element
         // take their defaults, not the values of the running state.
         ExportSettings e;
         e.destination = "/dest";
         EXPECT_EQ(s.export_settings, e);
       }},
      {"{\"export\": [\"\", \"\", \"\", 0, [], {}, false, [], [], 1]}",
       "invalid UI state: invalid length 10, expected fewer elements in array"},
  };
  // Camera numbers are limited where other members would be refused: a zoom of 10 becomes 4, an
  // image zoom of 0.001 becomes 0.02, and a pan of 1e12 becomes 1e9. A number too large for a
  // float, such as 1e39, gives the default instead.
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.patch);
    UiState running = busy_state();
    running.windows.unsaved = Guarded{Guarded::Menu{"m"}};
    // The transient flag is moved off its default so that the check after a successful patch can
    // tell whether ui_set carried it over.
    running.transient.frame_whole_graph = false;
    const UiState before = running;
    auto r = ui_set(running, parse(c.patch));
    if (c.error != nullptr) {
      ASSERT_FALSE(r);
      // Errors are compared in full here, so a change of wording in ui_set has to be made in this
      // table too.
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(running, before);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_FALSE(running.transient.frame_whole_graph);
      if (c.check != nullptr) c.check(running);
    }
  }
}

TEST(UiStateView, NonFiniteFloatsStillPatch) {
  UiState running;
  // Neither value can be written in JSON; the view shows such a number as null. A patch to another
  // member must still succeed, and both floats then stand at their default of 1.
  running.prefs.ui_scale = std::numeric_limits<float>::infinity();
  running.export_settings.material.displacement_scale = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(ui_set(running, parse("{\"newGraphSize\": 256}")));
  EXPECT_EQ(running.prefs.ui_scale, 1.0f);
  EXPECT_EQ(running.export_settings.material.displacement_scale, 1.0f);
  EXPECT_EQ(running.new_graph_size, 256u);
  // Not an object: nothing is merged, the state is stored again.
  running.graph_camera.zoom = 100.0f;
  ASSERT_TRUE(ui_set(running, parse("[1, 2]")));
  // The zoom of 100 set directly above is brought down to the limit of 4 when the state is stored
  // again.
  EXPECT_EQ(running.graph_camera.zoom, 4.0f);
}

TEST(UiStateView, MergeNeverRecursesAndRandomPatchesAreSafe) {
  Json target = parse("{\"a\": {\"b\": 1}, \"c\": [1]}");
  // Only where both sides hold an object are the members merged. Otherwise the patch's value
  // replaces the old one, as the object does the list under "c". A null is stored as a value and
  // does not delete its key.
  merge_json_objects(target, parse("{\"a\": {\"d\": 2}, \"c\": {\"x\": null}, \"e\": \"f\"}"));
  EXPECT_EQ(json_text(target), "{\"a\":{\"b\":1,\"d\":2},\"c\":{\"x\":null},\"e\":\"f\"}");
  // Deep objects on both sides.
  Json deep_target, deep_patch;
  // Puts the value inside a new object under "k". The old value is moved into the entry first, so
  // each round adds one level without copying those below.
  auto wrap = [](Json& j) {
    std::vector<JsonObject::Entry> e;
    e.emplace_back("k", std::move(j));
    j = Json(JsonObject::from_sorted_entries(std::move(e)));
  };
  // Both sides reach a depth of 100000, so one recursive call for each level could exhaust the
  // stack.
  for (int k = 0; k < 100'000; ++k) {
    wrap(deep_target);
    wrap(deep_patch);
  }
  merge_json_objects(deep_target, deep_patch);
  UiState running;
  EXPECT_TRUE(ui_set(running, deep_patch).has_value());  // "k" is unknown: skipped

  std::mt19937 rng(5401);
  const Json view = ui_state_to_json(busy_state());
  // Collects the paths to the members of the state and to those one level inside them, for example
  // "prefs" and "prefs" then "uiScale".
  std::vector<std::vector<std::string>> paths;
  for (const auto& [k, v] : *view.if_object()) {
    paths.push_back({k});
    if (const JsonObject* o = v.if_object())
      for (const auto& [k2, v2] : *o) paths.push_back({k, k2});
  }
  // The values cover each JSON kind, with a fraction, a negative and a number too large for a
  // float, so that many of them meet a member of another type.
  const Json values[] = {Json(), Json(true), Json(-1), Json(0.5), Json(1e300), Json("x"), Json(JsonArray{}),
                         Json(JsonArray{Json(1), Json("a")}), Json(JsonObject{}),
                         Json(JsonObject::from_entries({{"zoom", Json(3)}}))};
  int applied = 0;
  for (int k = 0; k < 2000; ++k) {
    const auto& path = paths[rng() % paths.size()];
    Json patch = values[rng() % std::size(values)];
    // The patch is built from the inside out: for "prefs" and "uiScale" the value is first wrapped
    // under "uiScale" and the result under "prefs".
    for (auto it = path.rbegin(); it != path.rend(); ++it)
      patch = Json(JsonObject::from_entries({{*it, std::move(patch)}}));
    // A fresh state for each patch keeps one result from influencing the next. Refusal is as good
    // as success here, provided that some patches apply.
    UiState s = busy_state();
    if (ui_set(s, patch)) ++applied;
  }
  EXPECT_GT(applied, 0);
}

}  // namespace ui_state_test
}  // namespace olv::gui
