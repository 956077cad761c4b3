// The per-frame bookkeeping of one native dock window without drawing: the
// window record, the rectangle checks and the operations a settled window
// would send, with a window system that shows the window but draws nothing;
// also counts its heap allocations per frame (a settled window makes none).
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"

namespace {
using namespace vrell;

class QuietViewer final : public TabViewer {
 public:
  void tab_content(tk::Ui&, Panel) override {}
  std::string_view tab_title(Panel) override { return "Console"; }
  PanelRules tab_rules(Panel) override { return {}; }
  SizeLimits tab_size_limits(Panel) override { return {120, 60, 1000000, 1000000}; }
};

// Shows every window without running its content.
class QuietFrame final : public tk::Frame {
 public:
  QuietFrame() { info_.inner_rect = info_.outer_rect = tk::Rect::from_min_size({0, 0}, {1600, 960}); }
  tk::ViewportId viewport() const override { return tk::ViewportId::root(); }
  const tk::ViewportInfo& info() const override { return info_; }
  const std::vector<tk::DroppedFile>& dropped_files() const override { return drops_; }
  std::vector<tk::Screenshot> take_screenshots() override { return {}; }
  void send(tk::ViewportCommand) override {}
  void send_to(tk::ViewportId, tk::ViewportCommand) override {}
  bool show_viewport_immediate(tk::ViewportId, const tk::ViewportBuilder&, const tk::ViewportUiFn&) override {
    return true;
  }
  std::vector<tk::MonitorInfo> monitors() const override { return {}; }
  tk::DisplayServer display_server() const override { return tk::DisplayServer::X11; }
  tk::SettingsStore* storage() override { return nullptr; }

 private:
  tk::ViewportInfo info_;
  std::vector<tk::DroppedFile> drops_;
};

void BM_NativeWindowBookkeeping(benchmark::State& state) {
  tk::Context toolkit;
  toolkit.begin_frame(tk::RawInput{});
  QuietViewer viewer;
  QuietFrame host;
  FloatingTree tree;
  tree.id = 7;
  tree.root = DockNode::tabs({Panel::Console});
  tree.rect = {900, 120, 420, 320};
  tree.native = Rect{900, 120, 420, 320};
  DockRenderCtx ctx;
  ctx.toolkit = &toolkit;
  ctx.id = 0x5151;
  ctx.viewer = &viewer;
  ctx.frame = &host;
  const NativeWindowEntry entry{&tree, *tree.native, tk::ViewportId{9}};
  (void)show_native_window(ctx, toolkit, entry, true);  // the first show
  if (!ctx.ops.empty()) state.SkipWithError("a settled window sends operations");
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(show_native_window(ctx, toolkit, entry, true));
    ctx.ops.clear();
  }
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                      static_cast<double>(state.iterations()));
  (void)toolkit.end_frame();
}
BENCHMARK(BM_NativeWindowBookkeeping)->Unit(benchmark::kMicrosecond);

}  // namespace
