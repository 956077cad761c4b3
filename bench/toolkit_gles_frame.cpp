// Frame time of a 1000-widget GUI frame drawn through the SDL2 shell and
// the GLES renderer on an X display (an Xvfb server of its own is started
// when DISPLAY is not set, with the settings of tools/xvfb-run.sh), with one
// window and with two (the second draws
// the same 1000 widgets). The headless frame of the same widgets, built
// and tessellated without drawing, is the reference in the same run. Times
// are wall-clock: the GL driver and the X server work on other threads.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/toolkit_scene.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/render_gles/gles_renderer.hpp"
#include "vrell-libs/toolkit/render_gles/tests/offscreen.hpp"
#include "vrell-libs/toolkit/shell_sdl/app.hpp"

// Last: Xlib defines macros that clash with ordinary names.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace vrell::tk;

using olv::bench::ToolkitLabels;
using olv::bench::toolkit_buttons;

// An Xvfb server for the run when there is no display.
struct XServer {
  pid_t server = 0;
  std::string error;
  XServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return;
    int fds[2];
    if (pipe(fds) != 0) {
      error = "no pipe for Xvfb";
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
    // The server's allocator keeps freed memory, as tools/xvfb-run.sh
    // explains (this process read its own settings long ago).
    setenv("MALLOC_MMAP_THRESHOLD_", "268435456", 1);
    setenv("MALLOC_TRIM_THRESHOLD_", "268435456", 1);
    setenv("MALLOC_TOP_PAD_", "67108864", 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
      error = "DISPLAY is not set and Xvfb could not be started";
      server = 0;
      close(fds[0]);
      close(fds[1]);
      return;
    }
    close(fds[1]);
    char buf[32] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) {
      error = "Xvfb did not report its display";
      return;
    }
    const std::string name = ":" + std::string(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n')));
    setenv("DISPLAY", name.c_str(), 1);
    // Wait until the server takes connections (at most 5 s).
    for (int i = 0; i < 500; ++i) {
      if (::Display* d = XOpenDisplay(name.c_str())) {
        XCloseDisplay(d);
        return;
      }
      usleep(10000);
    }
    error = "Xvfb did not take connections";
  }
  ~XServer() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
};

XServer& display() {
  static XServer d;
  return d;
}

// CPU seconds of the whole process (every thread: the GL driver rasterises
// on threads of its own), which a loaded machine changes less than the
// wall-clock time.
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto sec = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// Reports the process CPU milliseconds per iteration since `start`.
void report_cpu(benchmark::State& state, double start) {
  if (state.iterations() == 0) return;
  state.counters["cpu_ms_all_threads"] =
      (process_cpu_seconds() - start) * 1000.0 / static_cast<double>(state.iterations());
}

class WidgetsApp final : public App {
 public:
  explicit WidgetsApp(bool second) : second_(second) {}
  void ui(Context& ctx, Frame& frame) override {
    toolkit_buttons(ctx, labels_);
    if (second_) {
      ViewportBuilder b;
      b.title = "second";
      b.inner_size = Vec2{1600.f, 960.f};
      b.decorations = false;
      frame.show_viewport_immediate(ViewportId::of("second"), b, [this](Context& c, Frame&) { toolkit_buttons(c, labels_); });
    }
    ctx.request_repaint();
  }
  bool persist_toolkit_memory() const override { return false; }

 private:
  bool second_;
  ToolkitLabels labels_;
};

void gles_frames(benchmark::State& state, bool two_windows) {
  if (!display().error.empty()) {
    state.SkipWithError(display().error.c_str());
    return;
  }
  NativeOptions o;
  o.app_name = "olvenic-bench";
  o.viewport.inner_size = Vec2{1600.f, 960.f};
  o.persistence = false;
  o.vsync = false;
  auto shell = Shell::start(o, [&](CreationContext&) { return std::make_unique<WidgetsApp>(two_windows); });
  if (!shell) {
    state.SkipWithError(shell.error().c_str());
    return;
  }
  (*shell)->run_frame();
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) (*shell)->run_frame();
  report_cpu(state, cpu0);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GlesFrame1000OneWindow(benchmark::State& state) { gles_frames(state, false); }
void BM_GlesFrame1000TwoWindows(benchmark::State& state) { gles_frames(state, true); }

void BM_HeadlessFrame1000Reference(benchmark::State& state) {
  const ToolkitLabels labels;
  Context ctx(std::make_unique<ManualClock>());
  FullOutput out;
  std::vector<ClippedPrimitive> prims;
  TessellationScratch scratch;
  RawInput raw;
  for (auto _ : state) {
    raw.screen_rect = Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
    ctx.begin_frame(raw, std::move(out));
    toolkit_buttons(ctx, labels);
    out = ctx.end_frame();
    tessellate_into(out.shapes, ctx.pixels_per_point(), prims, scratch);
    benchmark::DoNotOptimize(prims);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The drawing alone: the same meshes painted off screen (no window, no X
// server), finished by reading one pixel back.
void BM_GlesPaint1000Offscreen(benchmark::State& state) {
  const ToolkitLabels labels;
  Context ctx(std::make_unique<ManualClock>());
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0.f, 0.f}, {1600.f, 960.f});
  ctx.begin_frame(raw);
  toolkit_buttons(ctx, labels);
  std::vector<ClippedPrimitive> prims;
  TessellationScratch scratch;
  tessellate_into(ctx.end_frame().shapes, ctx.pixels_per_point(), prims, scratch);
  auto gl = OffscreenGl::create(1600, 960);
  if (!gl) {
    state.SkipWithError(gl.error().c_str());
    return;
  }
  auto renderer = GlesRenderer::create();
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    return;
  }
  (*renderer)->paint(0, prims, {1600, 960, 1.f}, {0.03f, 0.03f, 0.03f, 0.7f});
  benchmark::DoNotOptimize((*renderer)->read_pixels(1, 1));
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) {
    (*renderer)->paint(0, prims, {1600, 960, 1.f}, {0.03f, 0.03f, 0.03f, 0.7f});
    benchmark::DoNotOptimize((*renderer)->read_pixels(1, 1));
  }
  report_cpu(state, cpu0);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::size_t vertices = 0, indices = 0;
  for (const ClippedPrimitive& p : prims) vertices += p.mesh.vertices.size(), indices += p.mesh.indices.size();
  state.counters["prims"] = static_cast<double>(prims.size());
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["triangles"] = static_cast<double>(indices / 3);
  // Area the triangles cover, in screens (what the rasteriser shades).
  double area = 0.0;
  for (const ClippedPrimitive& p : prims)
    for (std::size_t i = 0; i + 2 < p.mesh.indices.size(); i += 3) {
      const Vec2 a = p.mesh.vertices[p.mesh.indices[i]].pos, b = p.mesh.vertices[p.mesh.indices[i + 1]].pos,
                 c = p.mesh.vertices[p.mesh.indices[i + 2]].pos;
      area += std::abs(static_cast<double>((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y))) * 0.5;
    }
  state.counters["screens_shaded"] = area / (1600.0 * 960.0);
}

BENCHMARK(BM_GlesPaint1000Offscreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessFrame1000Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFrame1000OneWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_GlesFrame1000TwoWindows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
