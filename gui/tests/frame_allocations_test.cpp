// Steady frames of the main window allocate nothing on the GUI thread: a
// material cooked and shown in the default workspace, the user idle, the
// pointer moving over one panel or the File menu open. Allocations are
// counted by the replaced global allocation functions below, on the thread
// that switched counting on (the cook's and the views' workers are not
// counted).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "engine/graph_templates.hpp"
#include "engine/sbs_library.hpp"
#include "gui/testing/app_harness.hpp"

namespace {
thread_local bool g_frame_alloc_counting = false;
thread_local std::size_t g_frame_allocations = 0;

void* frame_counted_alloc(std::size_t size, std::size_t align) {
  if (g_frame_alloc_counting) ++g_frame_allocations;
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Kept out of line, where the compiler cannot pair it with the new
// expressions it would otherwise see through.
[[gnu::noinline]] void frame_counted_free(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) { return frame_counted_alloc(size, 0); }
void* operator new[](std::size_t size) { return frame_counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return frame_counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
  return frame_counted_alloc(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return frame_counted_alloc(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return frame_counted_alloc(size, static_cast<std::size_t>(a));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(size, a, t);
}
void operator delete(void* p) noexcept { frame_counted_free(p); }
void operator delete[](void* p) noexcept { frame_counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { frame_counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { frame_counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { frame_counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { frame_counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { frame_counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { frame_counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { frame_counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { frame_counted_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { frame_counted_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { frame_counted_free(p); }

namespace olv::gui {
namespace {

namespace tk = vrell::tk;
using testing::AppHarness;

// The PBR template cooked at 32 pixels, its base colour output selected
// (the 2D view shows it), the window drawn until nothing is left to do.
std::unique_ptr<AppHarness> material_window() {
  PackageDocument doc("p");
  auto graph = build_template_graph("pbr", "Material", 5);
  EXPECT_TRUE(graph.has_value());
  if (graph) doc.graphs.push_back(std::move(*graph));
  Session session(std::move(doc), std::make_shared<SbsLibrary>());
  session.preview_size = 5;
  for (const Node& n : session.package.document.graphs.at(0).nodes)
    if (n.def == "output") {
      session.package.selection = {n.id};
      break;
    }
  UiState ui;
  ui.windows.home = false;
  auto h = std::make_unique<AppHarness>(std::move(session), std::move(ui));
  h->run(30);
  // The library's pictures come from a thread of their own, in the checked
  // build on a busy machine well after the first frames: taking them in
  // allocates, so they are waited for (a minute at most).
  const ThumbnailCaches& thumbnails = h->app().thumbnails;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (thumbnails.library_receiver && thumbnails.library_thumbnails.empty() &&
         std::chrono::steady_clock::now() < until)
    h->step();
  h->run(10);
  return h;
}

// The mean heap allocations of the GUI thread over 8 frames, after 8 that
// bring the pointer's path into every cache; the pointer goes to one of
// four points 4 apart around `at` before each frame.
double steady_frame_allocations(AppHarness& h, tk::Vec2 at) {
  const auto step = [&](int i) {
    const float d = static_cast<float>(i % 4) * 4.f;
    h.toolkit().move({at.x + d, at.y + d});
    h.step();
  };
  for (int i = 0; i < 8; ++i) step(i);
  g_frame_allocations = 0;
  g_frame_alloc_counting = true;
  for (int i = 0; i < 8; ++i) step(i);
  g_frame_alloc_counting = false;
  return static_cast<double>(g_frame_allocations) / 8.0;
}

TEST(FrameAllocations, SteadyFramesOfTheMainWindowAllocateNothing) {
  // Where the default workspace docks each panel at 1600 x 960, and the
  // most a steady frame there may allocate: nothing, but over the 2D view,
  // where the status line under the pointer changes with every move and is
  // laid out anew (a new text's galley and the layout cache's entry for it).
  struct Case {
    const char* where;
    tk::Vec2 at;
    double most;
  };
  const Case cases[] = {
      {"menu bar row, idle", {800.f, 2.f}, 0.0},
      {"graph canvas", {780.f, 320.f}, 0.0},
      {"3D view", {510.f, 750.f}, 0.0},
      {"2D view", {1050.f, 750.f}, 11.25},
      {"properties", {1460.f, 400.f}, 0.0},
      {"library", {120.f, 650.f}, 0.0},
      {"explorer", {120.f, 200.f}, 0.0},
  };
  std::unique_ptr<AppHarness> h = material_window();
  for (const Case& c : cases) EXPECT_LE(steady_frame_allocations(*h, c.at), c.most) << c.where;
  // The File menu open, the pointer over its title.
  const std::optional<tk::Vec2> title = h->open_menu("File");
  ASSERT_TRUE(title);
  EXPECT_EQ(steady_frame_allocations(*h, *title), 0.0) << "File menu";
}

}  // namespace
}  // namespace olv::gui
