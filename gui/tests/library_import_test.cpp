// Adding library nodes at the view centre or connected to the selection,
// and bitmap imports as one undoable "Import bitmap" edit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "gui/control/screenshot.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/library/library_import.hpp"
#include "gui/library/library_panel.hpp"
#include "gui/property/image_node.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/drops.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/shell/panels.hpp"

namespace olv::gui {
namespace library_import_test {

namespace fs = std::filesystem;
namespace tk = vrell::tk;

// Graph 0 has to exist here: graph() in the fixture indexes it without a check. The library is a
// plain SbsLibrary with nothing further loaded into it.
Session one_graph_session() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("g"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// Four pixels of four channels make the 16 bytes, each 200. A failed encoding throws at value(),
// so a test never goes on with an empty image.
std::vector<std::uint8_t> png_2x2() {
  const std::vector<std::uint8_t> rgba(16, 200);
  return encode_png_rgba(2, 2, rgba).value().bytes;
}

// A whole drawing in one string, so that the file route and the bytes route can be fed the same
// content.
const std::string kSvgText =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";

// A running app over one empty graph, a view with a known centre and a scratch directory for image
// files. Each test makes its own, so no nodes, toasts or undo entries carry over.
struct Importing {
  testing::AppHarness h{one_graph_session(), UiState{}};
  // The process id keeps test processes running side by side out of each other's directory. Within
  // one process the tests take turns, and the destructor removes the directory before the next one
  // creates it again.
  fs::path dir = fs::temp_directory_path() / ("olv-import-" + std::to_string(::getpid()));
  Importing() {
    fs::create_directories(dir);
    // A 400 × 300 canvas seen from (-60, -60) at zoom 0.8: centre (190, 127.5).
    app().ui_state.graph_camera.pan = {-60.f, -60.f};
    // At zoom 0.8 the canvas shows 400 / 0.8 = 500 by 300 / 0.8 = 375 graph units. Half of that
    // added to the pan gives 250 - 60 = 190 and 187.5 - 60 = 127.5.
    app().ui_state.graph_camera.zoom = 0.8f;
    // The corner (100, 50) is deliberately not zero: the expected positions depend on the size of
    // the canvas alone, so a corner that leaked into the centre would show.
    app().graph_canvas.canvas_rect = tk::Rect::from_min_size({100.f, 50.f}, {400.f, 300.f});
  }
  ~Importing() { fs::remove_all(dir); }
  OlvenicApp& app() { return h.app(); }
  Session& session() { return app().session; }
  std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed to an importer.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  // Reads graph 0 whatever the active graph is, so it still works while a test points active_graph
  // at a graph that does not exist. It is looked up again on each call, so checks after an undo
  // see the current document.
  const Graph& graph() { return session().package.document.graphs[0]; }
  // Takes the messages out as it reads them: a second call returns just those raised since the
  // first. Errors are marked with a leading "! ", which lets a test tell a failure from a success
  // by the text.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app().messages.toasts) out.push_back((t.error ? "! " : "") + t.text);
    app().messages.toasts.clear();
    return out;
  }
  // Runs the command on the session itself rather than through the panel, as setup for a test. The
  // id comes from the reply, and a refused command throws at value().
  NodeId add(std::string_view def) {
    const Json args(JsonObject::from_sorted_entries({{"at", Json(JsonArray{Json(0.0), Json(0.0)})}, {"def", Json(def)}}));
    return static_cast<NodeId>(session().execute_command("graph.node.add", args).value().get("id")->as_u64().value());
  }
};

// The expected positions are the view centre less (50, 60): 190 - 50 = 140 and 127.5 - 60 = 67.5.
// A command carries either "at" or "connectFrom", not both.
TEST(AddLibraryNode, PlacedAtTheViewCentreOrConnectedFromTheLastSelectedNode) {
  Importing f;
  std::optional<std::string> selected;
  LibraryPanelHost host{.app = f.app().shell,
                        .selected_entry = selected,
                        .selections = f.app().editor_selections,
                        .canvas_rect = f.app().graph_canvas.canvas_rect};
  const NodeId a = f.add("blur");
  const NodeId b = f.add("blur");
  const NodeId output = f.add("output");
  // Returns the one command sent as its id and JSON arguments. With no command it returns an empty
  // string, so the comparison fails instead of reading past the end of the list.
  const auto sent = [&](std::string_view def) {
    f.h.clear_commands();
    add_library_node(host, def);
    EXPECT_EQ(f.h.commands().size(), 1u);
    return f.h.commands().empty() ? std::string() : f.h.commands()[0].id + " " + json_text(f.h.commands()[0].args);
  };
  const struct {
    // The order matters: with {a, b} the wire is expected from b, the last one.
    std::vector<NodeId> selection;
    const char* def;
    std::string want;
  } cases[] = {
      {{}, "blur", R"(graph.node.add {"at":[140.0,67.5],"def":"blur","snapToGrid":true})"},
      // (The dispatcher adds "snapToGrid" to every "graph.node.add".)
      {{a}, "blur", R"(graph.node.add {"connectFrom":{"node":)" + std::to_string(a) + R"(},"def":"blur","snapToGrid":true})"},
      {{a, b}, "blur", R"(graph.node.add {"connectFrom":{"node":)" + std::to_string(b) + R"(},"def":"blur","snapToGrid":true})"},
      // A generator takes no wire; an output node gives none.
      {{a}, "uniform", R"(graph.node.add {"at":[140.0,67.5],"def":"uniform","snapToGrid":true})"},
      {{output}, "blur", R"(graph.node.add {"at":[140.0,67.5],"def":"blur","snapToGrid":true})"},
      {{a}, "no_such_def", R"(graph.node.add {"at":[140.0,67.5],"def":"no_such_def","snapToGrid":true})"},
  };
  for (const auto& c : cases) {
    // Set anew for each case, so that no case depends on what the one before left selected.
    f.session().package.selection = c.selection;
    EXPECT_EQ(sent(c.def), c.want) << c.def;
  }
}

// The same shift of (50, 60) applies to a given point: (300, 200) becomes (250, 140). The
// upper-case extensions check that the kind of image is recognised in either case.
TEST(ImportImageNode, DefinitionFollowsTheStoredFileNameAndPositionIsShifted) {
  Importing f;
  auto png = import_image_node(f.session(), f.file("photo.PNG", png_2x2()), 300.f, 200.f, false);
  ASSERT_TRUE(png) << png.error().text();
  EXPECT_EQ(*png, "photo");
  ASSERT_EQ(f.graph().nodes.size(), 1u);
  EXPECT_EQ(f.graph().nodes[0].def, "bitmap");
  EXPECT_EQ(f.graph().nodes[0].pos, (Float2{250.f, 140.f}));

  // A drawing chosen as a file becomes an svg node.
  const std::string mark = f.file("Mark.SVG", std::vector<std::uint8_t>(kSvgText.begin(), kSvgText.end()));
  auto drawing = import_image_node(f.session(), mark, 0.f, 0.f, false);
  ASSERT_TRUE(drawing) << drawing.error().text();
  EXPECT_EQ(f.graph().nodes.back().def, "svg");
  // The node refers to its image by the name the import returned, which need not be the file name.
  EXPECT_EQ(f.graph().nodes.back().params.at("resource"), Value::of_text(*drawing));

  // The bytes route stores an SVG under its sanitised name.
  auto svg = import_image_bytes_as_node(f.session(), "My Logo.SVG",
                                        std::vector<std::uint8_t>(kSvgText.begin(), kSvgText.end()), 0.f, 0.f, false);
  ASSERT_TRUE(svg) << svg.error().text();
  EXPECT_EQ(f.graph().nodes.back().def, "svg");
  EXPECT_EQ(image_node_definition(f.session(), *svg), "svg");
  EXPECT_EQ(image_node_definition(f.session(), "nothing"), "bitmap");

  // A failing import adds no node.
  const std::size_t nodes = f.graph().nodes.size();
  // The path lies in the scratch directory but was never written, so the import fails on reading
  // the file.
  auto missing = import_image_node(f.session(), (f.dir / "none.png").string(), 0.f, 0.f, false);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("No such file"), std::string::npos) << missing.error().text();
  EXPECT_EQ(f.graph().nodes.size(), nodes);
}

// An import changes the document twice, adding a resource and a node, yet must leave a single undo
// entry that takes back both.
TEST(ImportBitmap, OneUndoRemovesNodeAndResource) {
  Importing f;
  // With snapping off the node keeps the exact centre position, 67.5 included.
  f.app().ui_state.prefs.snap_to_grid = false;
  import_bitmap_file(f.app(), f.file("tile.png", png_2x2()));
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Imported tile"});
  ASSERT_EQ(f.graph().nodes.size(), 1u);
  EXPECT_EQ(f.graph().nodes[0].pos, (Float2{140.f, 67.5f}));
  EXPECT_EQ(f.session().package.document.resources.size(), 1u);
  ASSERT_EQ(f.session().package.history.undo.size(), 1u);
  EXPECT_EQ(f.session().package.history.undo[0].label, "Import bitmap");
  EXPECT_FALSE(f.session().compound_step);

  EXPECT_EQ(f.session().undo_active(), "Import bitmap");
  EXPECT_TRUE(f.graph().nodes.empty());
  EXPECT_TRUE(f.session().package.document.resources.empty());
}

// The resource is stored before the node is added, so a failure at the node has to take the stored
// resource back out, leave no undo entry and close the compound step.
TEST(ImportBitmap, AFailingNodeStepLeavesNoResource) {
  Importing f;
  f.session().package.active_graph = 5;  // no such graph: the node cannot be added
  import_bitmap_bytes(f.app(), "a.png", png_2x2());
  // Emptying the toasts here also means that the check after the second import sees that import's
  // message first.
  const std::vector<std::string> toasts = f.toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(toasts[0].starts_with("! ")) << toasts[0];
  EXPECT_TRUE(f.session().package.document.resources.empty());
  EXPECT_TRUE(f.session().package.history.undo.empty());
  EXPECT_FALSE(f.session().compound_step);

  // Unreadable bytes fail at the resource step.
  f.session().package.active_graph = 0;
  import_bitmap_bytes(f.app(), "a.png", {1, 2, 3});
  EXPECT_TRUE(f.toasts().at(0).starts_with("! "));
  EXPECT_TRUE(f.session().package.document.resources.empty());
  EXPECT_TRUE(f.graph().nodes.empty());
}

// An import made while another edit is open joins that edit: it adds no undo entry of its own, and
// the outer label is the one that stays.
TEST(ImportBitmap, InsideAnOpenEditAFailureRestoresItsChangedMark) {
  Importing f;
  f.session().open_compound_step("Outer");
  // Cleared by hand so that the check after the failed import shows whether that import left the
  // mark set.
  f.session().compound_changed = false;
  import_bitmap_bytes(f.app(), "bad.png", {1, 2, 3});
  EXPECT_FALSE(f.session().compound_changed);
  import_bitmap_bytes(f.app(), "ok.png", png_2x2());
  EXPECT_TRUE(f.session().compound_changed);
  f.session().close_compound_step();
  ASSERT_EQ(f.session().package.history.undo.size(), 1u);
  EXPECT_EQ(f.session().package.history.undo[0].label, "Outer");
  EXPECT_EQ(f.graph().nodes.size(), 1u);
}

// Goes in through the routing of dropped files, which has just the name and the bytes to tell an
// image by.
TEST(ImportBitmap, DroppedImageBytesBecomeANode) {
  Importing f;
  route_file_bytes(f.app(), "Logo.SVG", std::vector<std::uint8_t>(kSvgText.begin(), kSvgText.end()));
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Imported Logo"});
  ASSERT_EQ(f.graph().nodes.size(), 1u);
  EXPECT_EQ(f.graph().nodes[0].def, "svg");
}

}  // namespace library_import_test
}  // namespace olv::gui
