// Preview images bound to a graph's image inputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/commands/input_image_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "formats/codecs/export_image.hpp"

namespace olv {
namespace input_image_cmds_test {

Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// A success turns into a fixed text, so comparing with an expected message fails readably instead
// of reading an error that is not there.
std::string error_text(const std::expected<Json, EngineError>& r) {
  return r ? std::string("(succeeded)") : r.error().text();
}

// Graph "g" with the image inputs "mask" (colour) and "rough" (grey), the
// output "height" and the bitmap resource "stone".
Session input_session() {
  PackageDocument doc("inputs");
  Graph g("g");
  // The lambda holds g by reference and sets the `identifier` parameter, the name by which the
  // commands look up an input. All calls must come before g is moved into the document.
  auto node = [&](const char* def, const char* id) {
    const NodeId n = *g.add_node(def, {0.0f, 0.0f});
    g.find_node(n)->params["identifier"] = Value::of_text(id);
  };
  node("input_color", "mask");
  node("input_grayscale", "rough");
  node("output", "height");
  doc.graphs.push_back(std::move(g));
  Resource stone;
  stone.name = "stone";
  stone.folder = "Resources";
  doc.resources.push_back(std::move(stone));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// Writes a 2 x 2 red image as a real PNG, so the command has something it can decode. EXPECT is
// used because ASSERT cannot return from a function with a result; if encoding fails, an empty
// file is written.
std::string png_file(const test::TempFolder& t, std::string_view name) {
  auto bytes = encode_export_image(new_filled_image(2, 2, true, {1, 0, 0, 1}), "png", false, false);
  EXPECT_TRUE(bytes);
  return t.write(name, bytes ? *bytes : std::vector<std::uint8_t>{});
}

// std::as_const selects the const access to the graph list, so reading through this helper cannot
// modify the document.
const Graph& graph(const Session& s) { return std::as_const(s.package.document).graphs[0]; }

TEST(InputBind, AFileBecomesAResourceNamedAfterTheInput) {
  test::TempFolder t;
  const std::string file = png_file(t, "pebbles.png");
  Session s = input_session();

  const auto first = handle_graph_input_bind(s, args({{"identifier", Json("mask")}, {"path", Json(file)},
                                                      {"linear", Json(true)}}));
  ASSERT_TRUE(first) << error_text(first);
  // The resource takes its name from the input "mask", not from the file "pebbles.png".
  EXPECT_EQ(*first, args({{"identifier", Json("mask")}, {"resource", Json("mask")}}));
  EXPECT_TRUE(graph(s).inputImagesLinear.contains("mask"));

  // Binding the same file again does not reuse or replace the first resource. The name "mask" is
  // taken, so the new one becomes "mask_1".
  const auto second = handle_graph_input_bind(s, args({{"identifier", Json("mask")}, {"path", Json(file)}}));
  ASSERT_TRUE(second) << error_text(second);
  EXPECT_EQ(*second, args({{"identifier", Json("mask")}, {"resource", Json("mask_1")}}));
  EXPECT_EQ(graph(s).inputImages.at("mask"), "mask_1");
  EXPECT_FALSE(graph(s).inputImagesLinear.contains("mask"));  // linear is not kept without the argument

  const auto& resources = s.package.document.resources;
  // The three are "stone" from the fixture, then "mask" and "mask_1" from the two binds, in the
  // order they were added.
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[2].name, "mask_1");
  EXPECT_EQ(resources[2].folder, "Resources");
  // The stored file name joins the resource name and the source file name: "mask_1" and
  // "pebbles.png" give "mask_1_pebbles.png".
  EXPECT_EQ(resources[2].file_name, "mask_1_pebbles.png");
  // Each bind is one undo step, although it adds a resource and sets the attachment together.
  EXPECT_EQ(s.package.history.undo.size(), 2u);
  EXPECT_EQ(s.package.history.undo.back().label, "Set input preview image");
  EXPECT_TRUE(s.package.modified);

  // A named resource wins and the path is never read.
  const auto named = handle_graph_input_bind(
      s, args({{"identifier", Json("rough")}, {"resource", Json("stone")}, {"path", Json(t / "missing.png")}}));
  ASSERT_TRUE(named) << error_text(named);
  EXPECT_EQ(graph(s).inputImages.at("rough"), "stone");

  // The last step is the bind of "rough", so one undo must remove exactly that attachment.
  ASSERT_TRUE(s.undo_active());
  EXPECT_FALSE(graph(s).inputImages.contains("rough"));
}

TEST(InputBind, FailuresChangeNothing) {
  test::TempFolder t;
  const std::string text = t.write("notes.png", "not an image");
  struct Case {
    const char* what;
    Json arguments;
    std::string message;
  };
  // The output row uses a resource that exists, so the refusal comes from the identifier: "height"
  // is a node, but not an input. In the "no source" row the resource is a number, which counts as
  // not given rather than as an unknown name.
  const std::vector<Case> cases = {
      {"no identifier", args({{"path", Json(text)}}), "`graph.input.bind`: `identifier` is required"},
      {"an output", args({{"identifier", Json("height")}, {"resource", Json("stone")}}),
       "`graph.input.bind`: the graph has no input node `height`"},
      {"no such resource", args({{"identifier", Json("mask")}, {"resource", Json("sand")}}),
       "`graph.input.bind`: no bitmap resource `sand`"},
      {"no source", args({{"identifier", Json("mask")}, {"resource", Json(1)}}),
       "`graph.input.bind`: give a `resource` or a `path`"},
      {"unreadable file", args({{"identifier", Json("mask")}, {"path", Json(t / "none.png")}}),
       "`graph.input.bind`: " + (t / "none.png") + ": No such file or directory (os error 2)"},
  };
  // One session serves all the failures, so anything a failed call left behind would show in the
  // totals at the end.
  Session s = input_session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_text(handle_graph_input_bind(s, c.arguments)), c.message);
  }
  // The file can be read but not decoded. Just the prefix is compared, as the rest of the text
  // describes the decoding failure.
  const auto undecodable = handle_graph_input_bind(s, args({{"identifier", Json("mask")}, {"path", Json(text)}}));
  ASSERT_FALSE(undecodable);
  EXPECT_TRUE(undecodable.error().text().starts_with("image: ")) << undecodable.error().text();

  // The document has one graph, so index 5 is out of range. Both commands must report the index
  // instead of reading past the list.
  s.package.active_graph = 5;
  EXPECT_EQ(error_text(handle_graph_input_bind(s, args({{"identifier", Json("mask")}, {"resource", Json("stone")}}))),
            "no graph 5");
  EXPECT_EQ(error_text(handle_graph_input_unbind(s, args({{"identifier", Json("mask")}}))), "no graph 5");
  // The one resource is "stone" from the fixture, so neither the unreadable nor the undecodable
  // file left an entry.
  EXPECT_EQ(s.package.document.resources.size(), 1u);
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);
}

TEST(InputUnbind, RemovesTheAttachmentAsOneStepEvenWhenNoneWasSet) {
  Session s = input_session();
  ASSERT_TRUE(handle_graph_input_bind(s, args({{"identifier", Json("mask")}, {"resource", Json("stone")},
                                               {"linear", Json(true)}})));
  // The result tells whether an attachment was removed. The linear mark has to go with it, or a
  // later bind could inherit it.
  EXPECT_EQ(handle_graph_input_unbind(s, args({{"identifier", Json("mask")}})), Json(true));
  EXPECT_TRUE(graph(s).inputImages.empty());
  EXPECT_TRUE(graph(s).inputImagesLinear.empty());
  EXPECT_EQ(handle_graph_input_unbind(s, args({{"identifier", Json("never")}})), Json(false));
  // The bind, the unbind that removed something and the unbind that found nothing each add a step,
  // which makes three.
  EXPECT_EQ(s.package.history.undo.size(), 3u);
  EXPECT_EQ(s.package.history.undo.back().label, "Clear input preview image");
  EXPECT_EQ(error_text(handle_graph_input_unbind(s, args({}))), "`graph.input.unbind`: `identifier` is required");
}

}  // namespace input_image_cmds_test
}  // namespace olv
