/*
 * Decides on each frame whether the 3D picture on screen is still current and, if not, produces a
 * new one. `step_view3d_render` gathers mesh, maps and a render key, collects finished workers,
 * then either renders a small picture inline during interaction or starts a worker once the view
 * has settled. A worker owns its job and answers through a channel that the step polls without
 * blocking; its repaint request brings the step that picks up the answer. The panel state stays on
 * the GUI thread, and a render's cancel flag is shared with its worker.
 */
#include "gui/view3d/render_driver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/child_process.hpp"
#include "core/heap.hpp"
#include "engine/session.hpp"
#include "gui/shell/app.hpp"
#include "render/preview_render.hpp"

namespace olv::gui {

namespace render_driver_detail {

constexpr std::string_view kView3dTexture = "view3d";

// A log function set in the state receives the bare message; the "WARN" prefix is added only for
// standard error.
void write_view3d_log(const View3dPanelState& state, const std::string& message) {
  if (state.log) {
    state.log(message);
    return;
  }
  std::fprintf(stderr, "WARN olvenic_gui::view3d: %s\n", message.c_str());
}

// `body` is passed by reference so that a refused start leaves it with the caller, which then
// discards it and does the work itself.
int start_view3d_thread(const View3dPanelState& state, std::string_view name, std::move_only_function<void()>& body) {
  if (state.start_thread) return state.start_thread(name, body);
  return start_detached_thread_or_error(name, body);
}

// Used by the worker and the inline render alike, so both turn a job into the same settings.
PreviewRenderSettings render_settings_of(const View3dRenderJob& job) {
  PreviewRenderSettings s;
  s.yaw = job.yaw;
  s.pitch = job.pitch;
  s.distance = job.distance;
  s.target = Vec3{job.target[0], job.target[1], job.target[2]};
  s.tiling = job.tiling;
  s.exposure = job.exposure;
  s.env_rotation = job.env_rotation;
  s.samples_per_axis = job.samples_per_axis;
  s.normal_y_flip = job.normal_y_flip;
  s.show_environment = job.environment_background;
  s.transparency = job.transparency;
  s.alpha_view = job.alpha_view;
  return s;
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The relief result for the current key: stored, or discarded when the key
// moved on.
void store_relief(View3dPanelState& state, std::uint64_t job_key, std::optional<std::uint64_t> current,
                  std::shared_ptr<const PreviewMesh> mesh) {
  if (!current || *current != job_key) return;
  // A null mesh is recorded too: the key alone keeps the step from starting the same build again
  // on the next frame.
  state.inputs.relief_key = job_key;
  state.inputs.relief_mesh = std::move(mesh);
}

// One relief build runs at a time. A build whose key went stale is not cancelled; it runs to its
// end, its result is dropped here, and the same step can then start one for the new key. Empty
// means still building, while a closed channel clears the job without recording a key.
void poll_relief(View3dPanelState& state, std::optional<std::uint64_t> current) {
  if (!state.relief_job) return;
  Received<std::shared_ptr<const PreviewMesh>> got = state.relief_job->results.try_recv();
  if (got.status == RecvStatus::Empty) return;
  if (got.status == RecvStatus::Value) store_relief(state, state.relief_job->key, current, std::move(*got.value));
  state.relief_job.reset();
}

void start_relief(View3dPanelState& state, const Session& session, vrell::tk::Context& ctx,
                  const PreviewMaterialMaps& maps, const std::shared_ptr<const PreviewMesh>& mesh,
                  std::uint64_t key) {
  ReliefJob job = build_relief_job(session, maps, mesh);
  auto [sender, receiver] = make_channel<std::shared_ptr<const PreviewMesh>>();
  // The job is copied into the body, not moved, because the fallback below still needs it when no
  // thread starts.
  std::move_only_function<void()> body = [job, sender = std::move(sender),
                                          repaint = ctx.repaint_handle()]() mutable {
    ReliefWorker(std::move(job), std::move(sender), std::move(repaint));
  };
  const int refused = start_view3d_thread(state, "olvenic-relief", body);
  if (refused == 0) {
    state.relief_job = RunningReliefJob{std::move(receiver), key};
    return;
  }
  // Frees the captured copy of the job and the sender before the build runs here.
  body = nullptr;
  write_view3d_log(state, "could not start a 3D view relief thread (" + std::string(std::strerror(refused)) +
                              "); building it here");
  std::shared_ptr<const PreviewMesh> built;
  try {
    built = build_relief_mesh(job);
  } catch (...) {
    // A failed build becomes a null mesh under this key, so it is not tried again on every frame.
    built = nullptr;
  }
  state.inputs.relief_key = key;
  state.inputs.relief_mesh = std::move(built);
}

// Cancelled renders that have ended are let go.
void prune_cancelled_renders(View3dPanelState& state) {
  // Both a delivered value and a closed channel count as ended; a picture that still arrives is
  // discarded with its receiver.
  std::erase_if(state.cancelled_renders, [](Receiver<std::optional<View3dImage>>& r) {
    return r.try_recv().status != RecvStatus::Empty;
  });
}

// Step 7: a stale job is cancelled and forgotten; a current one delivers.
void poll_render(View3dPanelState& state, vrell::tk::Context& ctx, std::uint64_t key) {
  if (!state.render_job) return;
  RunningRenderJob& job = *state.render_job;
  if (job.key != key) {
    job.cancel->store(true);
    // The receiver outlives the job record so that `finish_view3d_jobs` can still wait for this
    // worker. With the record cleared, a render for the new key may start while the old one is
    // winding down.
    state.cancelled_renders.push_back(std::move(job.results));
    state.render_job.reset();
    return;
  }
  Received<std::optional<View3dImage>> got = job.results.try_recv();
  if (got.status == RecvStatus::Empty) return;
  // An empty message or a closed channel leaves the shown picture and its key alone, so a later
  // step can start another render.
  if (got.status == RecvStatus::Value && *got.value) {
    const std::array<std::uint32_t, 2> size = job.view_size;
    apply_view3d_image(state, ctx, std::move(**got.value), key, true, size);
  }
  state.render_job.reset();
}

void start_final_render(View3dPanelState& state, const Session& session, vrell::tk::Context& ctx,
                        const View3dFrame& frame, std::uint64_t key, std::array<std::uint32_t, 2> view_size) {
  View3dRenderJob job = build_view3d_render_job(state.inputs, session, kView3dFinal.samples);
  const float pixel_scale = frame.pixels_per_point * kView3dFinal.scale;
  job.width = view3d_render_side(frame.view_width, pixel_scale);
  job.height = view3d_render_side(frame.view_height, pixel_scale);
  // The worker's job and the running-job record share this flag, so either side may let go of it
  // first.
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> cancel = job.cancel;
  auto [sender, receiver] = make_channel<std::optional<View3dImage>>();
  std::move_only_function<void()> body = [job, sender = std::move(sender),
                                          repaint = ctx.repaint_handle()]() mutable {
    View3dRenderWorker(std::move(job), std::move(sender), std::move(repaint));
  };
  const int refused = start_view3d_thread(state, "olvenic-view3d", body);
  if (refused == 0) {
    state.render_job = RunningRenderJob{std::move(receiver), std::move(cancel), key, view_size};
    return;
  }
  // Releases the captured job before the inline render builds its own.
  body = nullptr;
  write_view3d_log(state,
                   "could not start a 3D view render thread (" + std::string(std::strerror(refused)) + "); rendering here");
  std::optional<View3dImage> image = render_view3d_inline(state, session, frame.view_width, frame.view_height,
                                                          pixel_scale, kView3dFinal.samples);
  // When the inline render gives nothing, the previous picture and key stay in place.
  if (image) apply_view3d_image(state, ctx, std::move(*image), key, true, view_size);
}

}  // namespace render_driver_detail

std::uint32_t view3d_render_side(float points, float pixel_scale) {
  const double product = static_cast<double>(points) * static_cast<double>(pixel_scale);
  // NaN and negative products count as 0.
  const double whole = product > 0.0 ? std::trunc(product) : 0.0;
  // The clamp comes before the cast, so an infinite product becomes 4096 instead of an undefined
  // conversion. For example, 333.4 points at 0.75 give 250.05 and so 250, while 10 points at 0.5
  // give 5, raised to 16.
  return static_cast<std::uint32_t>(std::clamp(whole, 16.0, 4096.0));
}

// Above 32 ms the level drops by one. Otherwise the next level's time is predicted from the
// samples taken, which grow with the square of scale times samples per axis. From level 0 to 1
// that is 0.5 to 1.0, four times the work: 7 ms predicts 28 ms and moves up, 8 ms predicts 32 ms
// and stays. The limit of 28.8 lies below 32, so a level is not entered on a prediction that would
// at once drop it again.
std::uint8_t next_interactive_level(std::uint8_t level, float ms) {
  // Values above 3 are treated as 3, which keeps the table lookups in range; at level 3 there is
  // no next entry to read.
  const std::uint8_t l = std::min<std::uint8_t>(level, 3);
  if (ms > 32.0f) return l == 0 ? 0 : static_cast<std::uint8_t>(l - 1);
  if (level <= 2) {
    const View3dQuality now = kView3dLevels[l];
    const View3dQuality next = kView3dLevels[l + 1];
    const float a = now.scale * static_cast<float>(now.samples);
    const float b = next.scale * static_cast<float>(next.samples);
    if (b * b * ms / (a * a) < 28.8f) return static_cast<std::uint8_t>(l + 1);
  }
  return l;
}

// Because fractions are cut off, going from 640.2 to 640.9 points gives 640 both times and does
// not count as a resize in the step.
std::array<std::uint32_t, 2> view3d_view_size(float width, float height) {
  const auto whole = [](float v) -> std::uint32_t {
    // Written as a negation so that NaN gives 0 as well.
    if (!(v > 0.0f)) return 0;
    // As a float the limit rounds up to 4294967296, so the cast only sees values that fit in 32
    // bits.
    return v >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(v);
  };
  return {whole(width), whole(height)};
}

// Copies the view settings out of the session, so the worker does not read the session while the
// GUI changes it.
ReliefJob build_relief_job(const Session& session, const PreviewMaterialMaps& maps,
                           std::shared_ptr<const PreviewMesh> mesh) {
  const View3dState& v = session.package.view_3d;
  ReliefJob job;
  job.maps.height = maps.height;
  job.maps.normal = maps.normal;
  job.mesh = std::move(mesh);
  job.height_scale = v.heightScale;
  job.height_level = v.heightLevel;
  job.tiling = v.tiling;
  return job;
}

std::shared_ptr<const PreviewMesh> build_relief_mesh(const ReliefJob& job) {
  // None is a valid answer, not an error: the worker sends it like a mesh, and it is recorded
  // under its key.
  if (!job.maps.height || !job.mesh || !job.mesh->mesh) return nullptr;
  if (!std::isfinite(job.height_scale) || !(job.height_scale > 0.0f)) return nullptr;
  DisplacementSettings settings;
  settings.max_triangles = 500000;
  // The height scale is relative to the mesh's size: 0.1 on a mesh of radius 2 gives a
  // displacement scale of 0.2.
  settings.scale = job.height_scale * job.mesh->radius;
  settings.level = job.height_level;
  settings.tiling = job.tiling;
  // Only the presence of a normal map matters here; without one, the displaced surface needs
  // normals of its own.
  settings.recompute_normals = !job.maps.normal.has_value();
  return std::make_shared<const PreviewMesh>(build_displaced_preview_mesh(*job.mesh->mesh, *job.maps.height, settings));
}

void View3dRenderWorker(View3dRenderJob job, Sender<std::optional<View3dImage>> sender,
                        vrell::tk::RepaintHandle repaint) {
  // Nothing may leave this body: a failure sends nothing, and the GUI
  // sees the worker gone.
  try {
    const auto started = std::chrono::steady_clock::now();
    // Stays empty without a mesh, an environment or pixels, and is sent even so: the GUI then gets
    // an answer without a picture.
    std::optional<View3dImage> message;
    if (job.mesh && job.environment) {
      std::optional<std::vector<std::uint8_t>> pixels =
          render_preview_image(*job.mesh, job.maps, *job.environment, render_driver_detail::render_settings_of(job),
                               job.width, job.height, job.cancel);
      if (pixels) {
        message.emplace();
        message->rgba = std::move(*pixels);
        message->width = std::clamp<std::uint32_t>(job.width, 1, 4096);
        message->height = std::clamp<std::uint32_t>(job.height, 1, 4096);
        message->render_ms = static_cast<float>(render_driver_detail::elapsed_ms(started));
      }
    }
    (void)sender.send(std::move(message));
  } catch (...) {
  }
  // The channel is closed before the repaint is requested. The other way round, the woken step
  // could still find it empty and go idle with no further repaint coming.
  sender.reset();
  repaint.request_repaint();
  // Drops the job's references first, so that memory held by them alone is already free when the
  // heap is trimmed.
  job = View3dRenderJob{};
  release_free_heap();
}

void ReliefWorker(ReliefJob job, Sender<std::shared_ptr<const PreviewMesh>> sender, vrell::tk::RepaintHandle repaint) {
  try {
    (void)sender.send(build_relief_mesh(job));
  } catch (...) {
  }
  // Same order as in the render worker: after an exception, the closed channel is the only sign
  // the GUI gets.
  sender.reset();
  repaint.request_repaint();
  job = ReliefJob{};
  release_free_heap();  // a relief mesh's building blocks are freed by now
}

// Blocks the calling thread and has no cancel flag, so the picture is finished once begun. Gives
// none without a mesh or environment, or when the render throws.
std::optional<View3dImage> render_view3d_inline(View3dPanelState& state, const Session& session, float view_width,
                                                float view_height, float pixel_scale, std::uint32_t samples) {
  View3dRenderJob job = build_view3d_render_job(state.inputs, session, samples);
  job.width = view3d_render_side(view_width, pixel_scale);
  job.height = view3d_render_side(view_height, pixel_scale);
  if (!job.mesh || !job.environment) return std::nullopt;
  try {
    const auto started = std::chrono::steady_clock::now();
    View3dImage image;
    image.rgba = render_preview_image_or_blank(*job.mesh, job.maps, *job.environment,
                                               render_driver_detail::render_settings_of(job), job.width, job.height);
    image.render_ms = static_cast<float>(render_driver_detail::elapsed_ms(started));
    image.width = job.width;
    image.height = job.height;
    return image;
  } catch (...) {
    return std::nullopt;
  }
}

void apply_view3d_image(View3dPanelState& state, vrell::tk::Context& ctx, View3dImage image, std::uint64_t key,
                        bool final_picture, std::array<std::uint32_t, 2> view_size) {
  // Widened before multiplying, so the product is not computed in 32 bits.
  const std::size_t n = std::size_t{image.width} * image.height;
  // A picture with no pixels or a byte count that does not match its size is not uploaded, as the
  // copy below reads exactly 4 * n bytes. The fields after this block are set either way.
  if (n > 0 && image.rgba.size() == 4 * n) {
    // Into the pixels of the last upload once the renderer is done with
    // them: a drag uploads a picture every frame.
    vrell::tk::ImageData data{image.width, image.height,
                              state.texture ? ctx.textures().spare_pixels(*state.texture, n) : vrell::tk::PixelVector(n)};
    // The copy treats each pixel as four packed bytes.
    static_assert(sizeof(vrell::tk::Color32) == 4);
    // Opaque pixels (every pixel but those of a transparent material) are
    // their own premultiplied form.
    std::memcpy(static_cast<void*>(data.pixels.data()), image.rgba.data(), 4 * n);
    // Converts only the pixels that are not opaque, and only in the texture's copy; `image.rgba`
    // keeps its straight alpha for `last_image`.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = image.rgba.data() + 4 * i;
      if (p[3] != 255) data.pixels[i] = vrell::tk::Color32::from_unmultiplied(p[0], p[1], p[2], p[3]);
    }
    const vrell::tk::TextureOptions options{vrell::tk::TextureFilter::Linear, vrell::tk::TextureFilter::Linear,
                                            vrell::tk::TextureWrap::Clamp, false};
    auto loaded = ctx.load_texture(render_driver_detail::kView3dTexture, std::move(data), options);
    // If the upload fails, the earlier texture id is kept.
    if (loaded) state.texture = *loaded;
  }
  state.render_ms = image.render_ms;
  if (!state.last_image) state.last_image.emplace();
  state.last_image->width = image.width;
  state.last_image->height = image.height;
  // Moved only here, after the upload has read the bytes.
  state.last_image->rgba = std::move(image.rgba);
  state.shown_key = key;
  state.shown_final = final_picture;
  state.shown_view_size = view_size;
}

// The steps depend on their order: finished relief work is taken in before the render key is
// computed, and the key decides which render results still count. After a change at 10.00 s, a
// frame at 10.05 s asks for another in 0.10 s, and one at 10.20 s may start the final render.
std::optional<double> step_view3d_render(View3dPanelState& state, const Session& session, vrell::tk::Context& ctx,
                                         const View3dFrame& frame) {
  using namespace render_driver_detail;
  // 1-2: the view size and the time of the last change.
  const std::array<std::uint32_t, 2> size = view3d_view_size(frame.view_width, frame.view_height);
  // On the first frame there is no earlier size, so without interaction `changed_at` stays empty
  // and the final picture is started without a wait.
  if (frame.interacting || (state.last_view_size && *state.last_view_size != size)) state.changed_at = frame.now;
  state.last_view_size = size;

  // 3-5: the mesh, the snapshot and the relief mesh.
  const CurrentPreviewMesh prepared = current_preview_mesh(state.inputs, session);
  const MaterialOutputs& outputs = material_outputs(state.inputs, session);
  const PreviewMaterialMaps maps = collect_preview_material_maps(session, outputs, state.material_images);
  state.material_shown = maps.base_color || maps.normal || maps.roughness || maps.metallic || maps.height ||
                         maps.ambient_occlusion || maps.emissive || maps.opacity;
  const std::optional<std::uint64_t> relief =
      compute_relief_key(session, outputs, prepared.key, maps.normal.has_value(), maps.height.has_value());
  // Polled before the render key is computed, so a relief mesh that has just arrived can count in
  // this frame's key.
  poll_relief(state, relief);
  // A relief key recorded counts as present, also when its build gave no mesh.
  if (relief && state.inputs.relief_key != relief && !state.relief_job)
    start_relief(state, session, ctx, maps, prepared.mesh, *relief);

  // 6-7: the render key and the running job.
  const std::uint64_t key = compute_render_key(state.inputs, session, outputs, static_cast<float>(size[0]),
                                               static_cast<float>(size[1]), relief_key_in_use(state.inputs, relief));
  poll_render(state, ctx, key);
  if (!state.cancelled_renders.empty()) prune_cancelled_renders(state);

  // 8: the final picture is current.
  state.settled = state.shown_final == true && state.shown_key == key && !state.relief_job;
  if (state.shown_final == true && state.shown_key == key) return std::nullopt;

  // 9: interactive pictures.
  if (frame.interacting) {
    // Holding the mouse still does not render the same small picture again.
    if (state.shown_key == key && state.shown_final == false) return std::nullopt;
    const std::uint8_t level = std::min<std::uint8_t>(state.interactive_level, 3);
    const View3dQuality q = kView3dLevels[level];
    std::optional<View3dImage> image = render_view3d_inline(state, session, frame.view_width, frame.view_height,
                                                            frame.pixels_per_point * q.scale, q.samples);
    if (image) {
      // The new level applies from the next interactive picture; this one is shown at the quality
      // it was rendered with.
      state.interactive_level = next_interactive_level(level, image->render_ms);
      // Marked as not final, so the step goes on to the full picture even if the key no longer
      // changes.
      apply_view3d_image(state, ctx, std::move(*image), key, false, size);
    }
    // Asks for a frame after the settle time, so the final render gets its turn even when no more
    // input arrives.
    return kView3dSettleSeconds;
  }

  // 10: the final picture, once the view has settled.
  if (state.changed_at && frame.now < *state.changed_at + kView3dSettleSeconds)
    return std::min(*state.changed_at + kView3dSettleSeconds - frame.now, kView3dSettleSeconds);
  // No delay is needed while a render runs, because its worker requests a repaint when done.
  if (state.render_job) return std::nullopt;
  start_final_render(state, session, ctx, frame, key, size);
  return std::nullopt;
}

// Blocks the caller. Each `recv` returns once its worker has sent a message or closed the channel.
void finish_view3d_jobs(View3dPanelState& state) {
  if (state.render_job) {
    // Set before waiting, so the render can stop early instead of running to its end.
    if (state.render_job->cancel) state.render_job->cancel->store(true);
    (void)state.render_job->results.recv();
    state.render_job.reset();
  }
  // Their flags were already set when `poll_render` put them here.
  for (Receiver<std::optional<View3dImage>>& cancelled : state.cancelled_renders) (void)cancelled.recv();
  state.cancelled_renders.clear();
  // A relief build has no cancel flag, so this waits for the whole build.
  if (state.relief_job) {
    (void)state.relief_job->results.recv();
    state.relief_job.reset();
  }
}

void update_view3d_render(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Rect view_rect, bool interacting) {
  View3dFrame frame;
  frame.now = ctx.input().time();
  frame.view_width = view_rect.width();
  frame.view_height = view_rect.height();
  frame.pixels_per_point = ctx.pixels_per_point();
  frame.interacting = interacting;
  // Without a delay no repaint is scheduled here; the next step then comes from input or from a
  // worker's request.
  if (const std::optional<double> after = step_view3d_render(app.view3d, app.session, ctx, frame))
    ctx.request_repaint_after(*after);
}

}  // namespace olv::gui
