#pragma once
// Cooking off the GUI thread. Once per frame `update_background_cook`
// collects what the running job sent, applies it to the session while it is
// still current, and starts a job when the session wants a cook. A job runs
// on a detached thread "olvenic-cook" over copies and shared handles taken
// when it started and sends exactly one message. At most one job runs: a
// newer request raises the running job's cancel flag and waits for its
// message. When no thread can be started the cook runs here, inline.
//
// GUI thread only, except the worker body.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/channel.hpp"
#include "core/json.hpp"
#include "engine/session.hpp"
#include "engine/session_cook.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

struct MessageBoard;
class OlvenicApp;

// What a job sends back: its result (Finished) or a failure text (Failed).
struct CookMessage {
  std::optional<SessionCookResult> finished;
  std::string failure;
};

// One log record of the cook, target "olvenic_gui::cook".
struct CookLogRecord {
  std::string_view target;
  std::string message;
};

struct BackgroundCook {
  // The frame time at which the running job started.
  std::optional<double> started_at;
  // Present exactly while a job runs.
  std::optional<Receiver<CookMessage>> results;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::uint64_t job_generation = 0;

  // The job's work on the worker thread (tests put a fake in): by default
  // the engine's `run_cook_job`.
  std::function<SessionCookResult(const CookJob&)> run_job;
  // Starts a detached named thread: 0, or the system's error number (with
  // `body` untouched) when it refuses one. By default
  // `start_detached_thread_or_error`.
  std::function<int(std::string_view name, std::move_only_function<void()>& body)> start_thread;
  // Warning records; by default written to standard error.
  std::function<void(const CookLogRecord&)> log;

  bool running() const { return results.has_value(); }
};

// What the frame should ask of the toolkit after a cook step.
enum class CookRepaint : unsigned char { None, Soon, Now };
// The polling cadence while a job runs.
inline constexpr double kCookPollSeconds = 0.016;

// The cook step without the toolkit: poll, then start when due. `now` is
// the frame time.
CookRepaint step_background_cook(BackgroundCook& cook, Session& session, MessageBoard& board, double now);
// Once per frame, after the preferences reached the session and before the
// autosave timer: the step, its repaint request, and the status bar's
// cooking mark.
void update_background_cook(OlvenicApp& app, vrell::tk::Context& ctx);
// How long the cook of the session's stored results took, all its graphs
// together, in milliseconds (0 without one): the status bar's "Last
// compute", whichever path cooked them.
float stored_cook_ms(const Session& session);
// Raises the running job's cancel flag and waits for its word, so that no
// worker outlives the application object. Nothing runs afterwards.
void finish_background_cook(BackgroundCook& cook);

// A failure text as the active graph's result: every node of it carries the
// text as its error; then an important toast.
void apply_cook_failure(Session& session, MessageBoard& board, const std::string& text);

// The worker body: runs the job under the guard labelled "cook", sends one
// message and ends. Nothing it does can end the process.
void cook_worker(CookJob job, Sender<CookMessage> sender,
                 const std::function<SessionCookResult(const CookJob&)>& run_job);

// Runs `run` under the guard labelled "command `{id}`": an engine error
// becomes its display text, an exception the guard's failure text.
std::expected<Json, std::string> run_command_guarded(std::string_view id,
                                                     const std::function<std::expected<Json, EngineError>()>& run);

}  // namespace olv::gui
