// Scripted frames over the second gallery page.
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery.hpp"
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery_windows.hpp"

namespace vrell::tk {
namespace gallery_windows_test {

using testing::Harness;
namespace script = testing::script;

struct Page {
  Harness h{{800.f, 600.f}};
  WindowsGalleryState s;
  testing::UiFn ui = [this](Context& ctx) {
    Ui root = central_ui(ctx);
    show_windows_gallery(root, s);
  };
  Page() { h.run_idle(3, ui); }
  Vec2 at(std::string_view label) {
    const AccessNode* n = h.access().find_by_label(label);
    EXPECT_NE(n, nullptr) << label;
    return n ? n->rect.center() : Vec2{};
  }
  void run(const testing::Script& sc) {
    h.run(sc, ui);
    h.run_idle(2, ui);
  }
};

TEST(WindowsGallery, MenusWindowModalContextMenuAndDrops) {
  Page p;
  // Help > About opens the window; its button works while no modal is up.
  p.run(script::click(p.at("Help")));
  p.run(script::click(p.at("About")));
  ASSERT_TRUE(p.s.about_open);
  const Vec2 about_log = p.at("Log");
  p.run(script::click(about_log));
  // The modal blocks the window's button (the click lands on its
  // backdrop, which closes it); Escape closes the modal, not the window.
  p.run(script::click(p.at("Confirm...")));
  ASSERT_TRUE(p.s.confirm_open);
  p.run(script::click(about_log));
  EXPECT_FALSE(p.s.confirm_open);
  p.run(script::click(p.at("Confirm...")));
  ASSERT_TRUE(p.s.confirm_open);
  p.run(script::key(Key::Escape));
  EXPECT_FALSE(p.s.confirm_open);
  EXPECT_TRUE(p.s.about_open);
  p.run(script::click(p.at("Close")));
  EXPECT_FALSE(p.s.about_open);
  // File > Export > EXR, through the submenu opened by hovering.
  p.run(script::click(p.at("File")));
  p.run({script::move(p.at("Export"))});
  p.run(script::click(p.at("EXR")));
  // The context menu.
  p.run(script::click(p.at("Context area"), PointerButton::Secondary));
  p.run(script::click(p.at("Delete")));
  // A note dropped on the graph zone is not taken; on its own zone it is.
  const Vec2 note = p.at("Note");
  const Vec2 graph_zone = p.at("Drop a graph here");
  const Vec2 note_zone = p.at("Drop a note here");
  p.run(script::drag(note, graph_zone, 4));
  p.run(script::drag(note, note_zone, 4));
  p.run(script::drag(p.at("Graph 2"), graph_zone, 4));
  EXPECT_EQ(p.s.log, (std::vector<std::string>{"about log", "export EXR", "delete", "note hello", "graph 2"}));
}

}  // namespace gallery_windows_test
}  // namespace vrell::tk

namespace vrell::tk {
namespace gallery_windows_test {

// Every node of both gallery pages has a role, also with menus, windows,
// popups and modals open.
TEST(WindowsGallery, EveryNodeHasARole) {
  std::vector<std::string> unknown;
  const auto check = [&](const AccessTree& t, std::string_view when) {
    for (const AccessNode& n : t.nodes)
      if (n.role == AccessRole::Unknown)
        unknown.push_back(std::string(when) + ": '" + n.label + "' at " + std::to_string(n.rect.min.x) + "," +
                          std::to_string(n.rect.min.y) + " " + std::to_string(n.rect.width()) + "x" +
                          std::to_string(n.rect.height()));
  };
  Page p;
  check(p.h.access(), "start");
  p.run(script::click(p.at("Help")));
  check(p.h.access(), "help menu");
  p.run(script::click(p.at("About")));
  check(p.h.access(), "about window");
  p.run(script::click(p.at("Confirm...")));
  check(p.h.access(), "modal");
  p.run(script::key(Key::Escape));
  p.run(script::click(p.at("File")));
  p.run({script::move(p.at("Export"))});
  check(p.h.access(), "submenu");
  p.run(script::key(Key::Escape));
  p.run(script::key(Key::Escape));
  p.run(script::click(p.at("Context area"), PointerButton::Secondary));
  check(p.h.access(), "context menu");

  Harness g{{800.f, 700.f}};
  GalleryState gs;
  const testing::UiFn gui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    show_gallery(root, gs);
  };
  g.run_idle(3, gui);
  check(g.access(), "gallery");
  for (const AccessNode& n : std::vector<AccessNode>(g.access().nodes)) {
    if (n.role != AccessRole::ComboBox && n.role != AccessRole::ColorWell) continue;
    g.run(script::click(n.rect.center()), gui);
    g.run_idle(2, gui);
    check(g.access(), "popup of " + n.label);
    g.run(script::key(Key::Escape), gui);
    g.run_idle(2, gui);
  }
  EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
}

}  // namespace gallery_windows_test
}  // namespace vrell::tk
