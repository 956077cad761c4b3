// Dock columns on the headless toolkit: a whole dock frame whose root is
// two normal columns of four groups (all eight panels); the column area alone
// with those two columns and an iconic column of eight icons (drawn without
// the layout check, since the eight panels appear twice); and the column
// layout with the group layout of every placed column.
#include <benchmark/benchmark.h>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_columns.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace {
using namespace vrell;
using P = Panel;

// Gives each panel a group of its own, in the order passed, so the number of panels sets the
// number of groups in the column.
Column normal_column(std::vector<Panel> panels, float width) {
  Column c;
  c.width = width;
  for (Panel p : panels) c.groups.push_back(Group{{p}, 0, false, std::nullopt, std::nullopt});
  return c;
}

// The second normal column comes back with three groups, since Graph is left out. Callers append a
// Graph group to cols[1], so the two normal columns have to stay first and in this order. The
// iconic column, when asked for, goes last at index 2.
std::vector<Column> bench_columns(bool with_iconic) {
  std::vector<Column> cols{normal_column({P::Explorer, P::Library, P::View3d, P::View2d}, 260),
                           normal_column({P::Properties, P::Console, P::History}, 240)};
  if (with_iconic) {
    Column icons;
    icons.iconic = true;
    for (Panel p : {P::Graph, P::Explorer, P::Library, P::View3d, P::View2d, P::Properties, P::Console, P::History})
      icons.groups.push_back(Group{{p}, 0, false, std::nullopt, std::nullopt});
    cols.push_back(std::move(icons));
  }
  return cols;
}

void BM_DockFrameTwoColumns(benchmark::State& state) {
  test::AppLikeViewer viewer;
  tk::testing::Harness h({1600, 960});
  std::vector<Column> cols = bench_columns(false);
  // Graph has to be in place before the dock node is built from cols below.
  cols[1].groups.push_back(Group{{P::Graph}, 0, false, std::nullopt, std::nullopt});  // four groups
  Layout layout;
  layout.root = DockNode(DockAreaNode{Side::Start, cols});
  // A skip set here makes the timed loop run no iterations, but the setup in between, including
  // the idle frames, still runs.
  if (layout.validate() != kDockOk) state.SkipWithError("the layout does not validate");
  const DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderOptions options;
  options.id = 0xC01;
  auto frame = [&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock-area"), {{0, 54}, {1600, 938}});
    benchmark::DoNotOptimize(dock_render(options, ui, layout, style, viewer));
  };
  // Three frames of the same content run before timing, so the work of the first frames stays out
  // of the result.
  h.run_idle(3, frame);
  for (auto _ : state) h.step(frame);
}
BENCHMARK(BM_DockFrameTwoColumns)->Unit(benchmark::kMicrosecond);

void BM_ColumnAreaFrameWithIconicColumn(benchmark::State& state) {
  test::AppLikeViewer viewer;
  tk::testing::Harness h({1600, 960});
  std::vector<Column> cols = bench_columns(true);
  cols[1].groups.push_back(Group{{P::Graph}, 0, false, std::nullopt, std::nullopt});
  const DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderCtx rc;
  auto frame = [&](tk::Context& ctx) {
    // Starts each frame from a fresh context so nothing gathered in the last one carries over. The
    // reset clears the fields below too, so they are set again after it, and this cost is part of
    // the measured frame.
    rc = DockRenderCtx{};
    rc.toolkit = &ctx;
    rc.viewer = &viewer;
    rc.style = style;
    rc.id = 0xC02;
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock-area"), {{0, 54}, {1600, 938}});
    // The normal columns ask for 260 + 240 = 500 of the 560 width, which leaves 60 for the iconic
    // column.
    dock_column_area(rc, ui, Side::Start, cols, {0, 54, 560, 938}, 1600);
  };
  h.run_idle(3, frame);
  for (auto _ : state) h.step(frame);
}
BENCHMARK(BM_ColumnAreaFrameWithIconicColumn)->Unit(benchmark::kMicrosecond);

// Needs no harness or frame: the context gets only a viewer and a style, and is reused across
// iterations.
void BM_ColumnLayoutWithGroupLayout(benchmark::State& state) {
  test::AppLikeViewer viewer;
  DockRenderCtx rc;
  rc.viewer = &viewer;
  rc.style = DockStyle::from_visuals(tk::Visuals::dark());
  std::vector<Column> cols = bench_columns(true);
  cols[1].groups.push_back(Group{{P::Graph}, 0, false, std::nullopt, std::nullopt});
  for (auto _ : state) {
    const ColumnLayout l = column_layout(rc, Side::Start, cols, {0, 54, 560, 938});
    for (const ColumnPlacement& p : l.placements) {
      // The placement's index points back into cols, so this has to be the same, unchanged vector
      // that column_layout was given.
      ColumnGroupLayout g = column_group_layout(rc, cols[p.index], p.rect);
      benchmark::DoNotOptimize(g);
    }
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_ColumnLayoutWithGroupLayout);

}  // namespace
