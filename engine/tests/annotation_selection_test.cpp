/*
 * Checks when the selected annotation counts as gone, and that a command run through
 * execute_command then clears it. The lookup uses selected_annotation together with
 * annotation_canvas, so a reference is valid only on the canvas it was made for.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "core/json.hpp"
#include "engine/session.hpp"

namespace olv {
namespace annotation_selection_test {

TEST(AnnotationSelection, ClearedAfterACommandOnceItsAnnotationOrCanvasIsGone) {
  PackageDocument doc("p");
  Graph g("g");
  for (std::uint64_t id : {1, 2}) {
    Frame f;
    f.id = id;
    g.frames.push_back(f);
  }
  const NodeId fx = *g.add_node("fx_map", {0, 0});
  g.nextId = 10;
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  using K = AnnotationRef::Kind;
  auto run = [&](std::string_view id, std::string_view args) {
    auto r = s.execute_command(id, *parse_json(args));
    EXPECT_TRUE(r.has_value()) << id << ": " << r.error().text();
  };

  s.package.selected_annotation = AnnotationRef{K::Frame, 1};
  EXPECT_FALSE(s.selected_annotation_gone());
  // Deleting the other frame must leave the selection alone; only the next command, which removes
  // frame 1 itself, clears it.
  run("graph.frame.delete", R"({"id": 2})");
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{K::Frame, 1}));
  run("graph.frame.delete", R"({"id": 1})");
  EXPECT_EQ(s.package.selected_annotation, std::nullopt);
  s.package.selected_annotation = AnnotationRef{K::Comment, 2};  // frame 2 is gone; no comment 2 either
  EXPECT_TRUE(s.selected_annotation_gone());

  // A pin inside an FX-map pattern goes with the node that holds the pattern.
  ASSERT_TRUE(s.store_canvas_annotations(PatternCanvas{fx}, {{}, {}, {Pin{3, "p", {0.0f, 0.0f}}}}));
  s.package.annotation_canvas = PatternCanvas{fx};
  s.package.selected_annotation = AnnotationRef{K::Pin, 3};
  EXPECT_FALSE(s.selected_annotation_gone());
  // Frame 1 was deleted above and the pattern was stored with a pin only, so no frame can match.
  s.package.selected_annotation = AnnotationRef{K::Frame, 1};  // that kind is searched on the pattern canvas
  EXPECT_TRUE(s.selected_annotation_gone());
  s.package.selected_annotation = AnnotationRef{K::Pin, 3};
  // This edits the document directly rather than through a command, so the selection stays set and
  // the check itself has to notice the lost canvas.
  s.package.document.graphs[0].remove_nodes({fx});
  EXPECT_TRUE(s.selected_annotation_gone());
}

}  // namespace annotation_selection_test
}  // namespace olv
