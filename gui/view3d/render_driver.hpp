#pragma once
// Keeps the 3D view's picture current without blocking the GUI. Once per
// frame the panel calls `update_view3d_render` with the view rectangle and
// whether the user is interacting with it. While the user drags or zooms,
// small pictures are rendered here, on the GUI thread, at a quality that
// adapts to how long the previous one took; 0.15 s after the last
// interaction (or resize) a full-resolution picture is rendered on a
// detached worker "olvenic-view3d". A height map is turned into a displaced
// relief mesh on a worker "olvenic-relief". A picture is asked for only when
// the render key differs from that of the picture on screen; a stale job is
// cancelled and its result never shown. A thread that cannot be started
// leaves its work to the GUI thread.
//
// GUI thread only, except the worker bodies.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.hpp"
#include "gui/control/screenshot.hpp"
#include "gui/view3d/render_inputs.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"

namespace olv {
class Session;
}

namespace olv::gui {

class OlvenicApp;

// One rendered picture: RGBA8, straight alpha, rows from the top.
struct View3dImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float render_ms = 0.0f;
};

// What a relief build needs; only the height and normal slots are read.
struct ReliefJob {
  PreviewMaterialMaps maps;
  std::shared_ptr<const PreviewMesh> mesh;
  float height_scale = 0.0f;
  float height_level = 0.0f;
  float tiling = 1.0f;
};

// The running final render: its channel, cancel flag, render key and the
// view size (whole points) it was started for.
struct RunningRenderJob {
  Receiver<std::optional<View3dImage>> results;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::uint64_t key = 0;
  std::array<std::uint32_t, 2> view_size{0, 0};
};

// The running relief build and the relief key it was started for.
struct RunningReliefJob {
  Receiver<std::shared_ptr<const PreviewMesh>> results;
  std::uint64_t key = 0;
};

// Starts a detached named thread: 0, or the system's error number (with
// `body` untouched) when it refuses one.
using View3dThreadStarter = std::function<int(std::string_view name, std::move_only_function<void()>& body)>;

// The GUI-side state of the 3D view, one per application object.
struct View3dPanelState {
  // Where each frame lists the material's images.
  std::vector<std::pair<std::string_view, Image>> material_images;
  // Frame time of the last interacting frame or view resize.
  std::optional<double> changed_at;
  // The texture "view3d" holding the shown picture.
  std::optional<vrell::tk::TextureId> texture;
  std::optional<RunningReliefJob> relief_job;
  std::optional<RunningRenderJob> render_job;
  // Renders cancelled because their key went stale, still running until
  // they notice their flag: their pictures are never shown, but the
  // application waits for them before it goes.
  std::vector<Receiver<std::optional<View3dImage>>> cancelled_renders;
  // Mesh cache, environment cache, relief key and mesh, and the
  // "Environment background" flag.
  View3dInputCaches inputs;
  // The last picture applied; what a screenshot of the 3D view returns.
  std::optional<ViewImage> last_image;
  std::uint64_t shown_key = 0;
  // Whether the shown picture is final; none while nothing is shown.
  std::optional<bool> shown_final;
  std::uint8_t interactive_level = 0;
  std::optional<std::array<std::uint32_t, 2>> shown_view_size;
  std::optional<std::array<std::uint32_t, 2>> last_view_size;
  // Duration of the last applied render.
  float render_ms = 0.0f;
  // Whether the last step found the final picture of the current key shown
  // and no relief build running: nothing will change until the inputs do.
  bool settled = false;
  // Whether the last step found a cooked image of any material slot.
  bool material_shown = false;

  // Tests put fakes in; by default `start_detached_thread_or_error` and standard
  // error (target "olvenic_gui::view3d").
  View3dThreadStarter start_thread;
  std::function<void(const std::string&)> log;
};

// Interactive quality: pixel scale relative to the display's pixels per
// point, and samples per pixel axis, by level 0..3.
struct View3dQuality {
  float scale;
  std::uint32_t samples;
};
inline constexpr std::array<View3dQuality, 4> kView3dLevels{
    {{0.5f, 1}, {0.5f, 2}, {0.75f, 2}, {1.0f, 2}}};
inline constexpr View3dQuality kView3dFinal{1.0f, 2};
// Wait after the last interaction or resize before the final render.
inline constexpr double kView3dSettleSeconds = 0.15;

// One side of a render: trunc(points × pixels per point × scale), negative
// as 0, clamped to 16..4096.
std::uint32_t view3d_render_side(float points, float pixel_scale);
// The level after an interactive picture of level `level` took `ms`.
std::uint8_t next_interactive_level(std::uint8_t level, float ms);
// The view size in whole points (each side truncated; negative gives 0).
std::array<std::uint32_t, 2> view3d_view_size(float width, float height);

// One frame of the driver without the panel: `view_width`/`view_height`
// in points. Gives the delay of the repaint it wants, if any.
struct View3dFrame {
  double now = 0.0;
  float view_width = 0.0f;
  float view_height = 0.0f;
  float pixels_per_point = 1.0f;
  bool interacting = false;
};
std::optional<double> step_view3d_render(View3dPanelState& state, const Session& session, vrell::tk::Context& ctx,
                                         const View3dFrame& frame);

// The per-frame step the 3D view panel calls.
void update_view3d_render(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Rect view_rect, bool interacting);
// Cancels the running render, then waits for it, for the cancelled renders
// still running and for a running relief build, so that no worker outlives
// the application object.
void finish_view3d_jobs(View3dPanelState& state);

// Builds a job and renders it here at pixel scale `pixel_scale` (pixels
// per point × level scale), timed.
std::optional<View3dImage> render_view3d_inline(View3dPanelState& state, const Session& session, float view_width,
                                                float view_height, float pixel_scale, std::uint32_t samples);

// Shows a picture: texture "view3d" (linear, clamped, no mipmaps) created
// or replaced in place, `last_image`, `render_ms`, `shown_key`,
// `shown_final` and `shown_view_size`.
void apply_view3d_image(View3dPanelState& state, vrell::tk::Context& ctx, View3dImage image, std::uint64_t key,
                        bool final_picture, std::array<std::uint32_t, 2> view_size);

// The relief job for the current snapshot.
ReliefJob build_relief_job(const Session& session, const PreviewMaterialMaps& maps,
                           std::shared_ptr<const PreviewMesh> mesh);
// The displaced mesh of a relief job, or none without a height image or a
// finite height scale above 0.
std::shared_ptr<const PreviewMesh> build_relief_mesh(const ReliefJob& job);

// Worker bodies: one job, one message, then a repaint of the GUI. Nothing
// they do can end the process; a failure sends nothing.
void View3dRenderWorker(View3dRenderJob job, Sender<std::optional<View3dImage>> sender,
                        vrell::tk::RepaintHandle repaint);
void ReliefWorker(ReliefJob job, Sender<std::shared_ptr<const PreviewMesh>> sender, vrell::tk::RepaintHandle repaint);

}  // namespace olv::gui
