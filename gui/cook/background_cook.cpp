#include "gui/cook/background_cook.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/child_process.hpp"
#include "core/heap.hpp"
#include "gui/control/panic_guard.hpp"
#include "gui/messages/messages.hpp"
#include "gui/shell/app.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

namespace background_cook_detail {

constexpr std::string_view kCookLogTarget = "olvenic_gui::cook";

void write_cook_log(const BackgroundCook& cook, std::string message) {
  const CookLogRecord record{kCookLogTarget, std::move(message)};
  if (cook.log) {
    cook.log(record);
    return;
  }
  std::fprintf(stderr, "olvenic: warning [%.*s]: %s\n", static_cast<int>(record.target.size()), record.target.data(),
               record.message.c_str());
}

bool current_for(const Session& session, std::uint64_t job_generation) {
  return !session.cook_pending && job_generation == session.generation;
}

// A message (or the worker's disappearance) seen: the job is over.
void end_job(BackgroundCook& cook) {
  cook.results.reset();
  cook.started_at.reset();
  cook.cancel.reset();
}

void handle_message(BackgroundCook& cook, Session& session, MessageBoard& board, CookMessage message) {
  const std::uint64_t generation = cook.job_generation;
  if (!message.finished) {
    if (current_for(session, generation)) apply_cook_failure(session, board, message.failure);
    return;
  }
  // A cancelled result of the current generation makes a cook due again;
  // a complete one is stored when nothing moved since the job started.
  const bool moved = generation != session.generation;
  if (session.receive_background_cook(std::move(*message.finished), generation)) return;
  // A finished result thrown away because the generation moved, with no
  // cook asked for since: cook again, or the views stay empty until the
  // next edit.
  if (moved && !session.cook_pending) session.cook_pending = true;
}

// Polls the running job. True when the step goes on to the start.
bool poll_job(BackgroundCook& cook, Session& session, MessageBoard& board, CookRepaint& repaint) {
  if (!cook.results) return true;
  Received<CookMessage> got = cook.results->try_recv();
  switch (got.status) {
    case RecvStatus::Empty:
      if (session.cook_pending && cook.cancel) cook.cancel->store(true);
      repaint = CookRepaint::Soon;
      return false;
    case RecvStatus::Closed: {
      const std::uint64_t generation = cook.job_generation;
      end_job(cook);
      if (current_for(session, generation)) apply_cook_failure(session, board, "the cook worker stopped unexpectedly");
      return true;
    }
    case RecvStatus::Value:
      end_job(cook);
      handle_message(cook, session, board, std::move(*got.value));
      repaint = CookRepaint::Now;
      return true;
  }
  return true;
}

void cook_inline(Session& session, MessageBoard& board) {
  auto cooked = run_guarded("cook", [&] { (void)session.cook_active_graph(); });
  if (cooked) return;
  session.cook_pending = false;
  apply_cook_failure(session, board, cooked.error());
}

void start_job(BackgroundCook& cook, Session& session, MessageBoard& board, double now) {
  std::optional<CookJob> job = session.start_background_cook();  // clears the pending flag
  if (!job) return;
  auto [sender, receiver] = make_channel<CookMessage>();
  std::shared_ptr<std::atomic<bool>> cancel = job->cancel;
  const std::uint64_t generation = job->generation;
  std::function<SessionCookResult(const CookJob&)> run = cook.run_job;
  std::move_only_function<void()> body = [job = std::move(*job), sender = std::move(sender),
                                          run = std::move(run)]() mutable {
    cook_worker(std::move(job), std::move(sender), run);
  };
  const int refused = cook.start_thread ? cook.start_thread("olvenic-cook", body)
                                        : start_detached_thread_or_error("olvenic-cook", body);
  if (refused == 0) {
    cook.results = std::move(receiver);
    cook.job_generation = generation;
    cook.cancel = std::move(cancel);
    cook.started_at = now;
    return;
  }
  body = nullptr;  // the job never ran
  write_cook_log(cook, "could not start a cook thread (" + std::string(std::strerror(refused)) + "); cooking here");
  cook_inline(session, board);
}

}  // namespace background_cook_detail

void apply_cook_failure(Session& session, MessageBoard& board, const std::string& text) {
  SessionCookResult result;
  result.graph = session.package.active_graph;
  const auto& graphs = session.package.document.graphs;
  if (result.graph < graphs.size()) {
    for (const Node& node : graphs[result.graph].nodes) {
      NodeResult failed;
      failed.error = text;
      failed.outputs = std::make_shared<const std::vector<NodeOutput>>();
      result.main.nodes.insert_or_assign(node.id, std::move(failed));
    }
  }
  session.apply_cook_result(std::move(result));
  push_toast(board, session, text, true);
}

void cook_worker(CookJob job, Sender<CookMessage> sender,
                 const std::function<SessionCookResult(const CookJob&)>& run_job) {
  // Nothing may leave this body: an exception past it would end the process.
  try {
    const CookJob own = std::move(job);  // gone before the heap is trimmed
    CookMessage message;
    auto cooked = run_guarded("cook", [&] { return run_job ? run_job(own) : run_cook_job(own); });
    if (cooked)
      message.finished = std::move(*cooked);
    else
      message.failure = std::move(cooked.error());
    (void)sender.send(std::move(message));  // a closed channel drops it
  } catch (...) {
    // Out of memory while building the message: the GUI sees the worker
    // gone and reports it.
  }
  // A cook's intermediate images are freed by now; their pages go back.
  release_free_heap();
}

CookRepaint step_background_cook(BackgroundCook& cook, Session& session, MessageBoard& board, double now) {
  using namespace background_cook_detail;
  CookRepaint repaint = CookRepaint::None;
  if (!poll_job(cook, session, board, repaint)) return repaint;
  if (!session.cook_pending) return repaint;
  start_job(cook, session, board, now);
  return CookRepaint::Now;
}

void finish_background_cook(BackgroundCook& cook) {
  if (!cook.results) return;
  if (cook.cancel) cook.cancel->store(true);
  (void)cook.results->recv();
  cook.results.reset();
  cook.started_at.reset();
}

void update_background_cook(OlvenicApp& app, vrell::tk::Context& ctx) {
  switch (step_background_cook(app.cook, app.session, app.messages, ctx.input().time())) {
    case CookRepaint::None:
      break;
    case CookRepaint::Soon:
      ctx.request_repaint_after(kCookPollSeconds);
      break;
    case CookRepaint::Now:
      ctx.request_repaint();
      break;
  }
  app.cooking = app.cook.running();
  app.last_cook_ms = stored_cook_ms(app.session);
}

float stored_cook_ms(const Session& session) {
  float ms = session.cook_result.total_time_ms;
  for (const auto& [graph, evaluation] : session.extra_cook_results) ms += evaluation.total_time_ms;
  return std::isfinite(ms) ? ms : 0.f;
}

std::expected<Json, std::string> run_command_guarded(std::string_view id,
                                                     const std::function<std::expected<Json, EngineError>()>& run) {
  std::string label = "command `";
  label += id;
  label += '`';
  auto ran = run_guarded(label, run);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!*ran) return std::unexpected(ran->error().text());
  return std::move(**ran);
}

}  // namespace olv::gui
