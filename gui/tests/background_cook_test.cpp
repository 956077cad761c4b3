#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/session.hpp"
#include "gui/cook/background_cook.hpp"
#include "gui/messages/messages.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace background_cook_test {

namespace tk = vrell::tk;

// A session whose active graph holds two nodes.
Session two_node_session() {
  Session s = Session::new_untitled();
  for (int i = 0; i < 2; ++i) {
    auto added = s.dispatch_command("graph.node.add", parse_json(R"({"def":"uniform","at":[0,0]})").value());
    EXPECT_TRUE(added.has_value());
  }
  s.cook_pending = true;
  return s;
}

// Threads that never start by themselves: the test runs each body when it
// wants the worker to finish.
struct HeldThreads {
  std::vector<std::move_only_function<void()>> bodies;
  void install(BackgroundCook& cook) {
    cook.start_thread = [this](std::string_view, std::move_only_function<void()>& body) {
      bodies.push_back(std::move(body));
      return 0;
    };
  }
};

// A cook that reports what its cancel flag says, with one node result.
SessionCookResult fake_cook(const CookJob& job) {
  SessionCookResult r;
  r.graph = job.graph;
  r.main.cancelled = job.cancel->load();
  r.main.nodes[1].key = 7;
  r.main.total_time_ms = 12.25f;
  r.extra[3].total_time_ms = 0.5f;
  return r;
}

struct Fixture {
  Session session = two_node_session();
  MessageBoard board;
  BackgroundCook cook;
  HeldThreads threads;
  Fixture() {
    threads.install(cook);
    cook.run_job = fake_cook;
  }
  CookRepaint step(double now = 1.0) { return step_background_cook(cook, session, board, now); }
  void edit() {
    session.cook_pending = true;
    ++session.generation;
  }
};

TEST(BackgroundCook, EditsDuringAJobCancelItAndStartOneNewJobWhenItsMessageIsSeen) {
  Fixture f;
  EXPECT_EQ(f.step(2.0), CookRepaint::Now);
  ASSERT_EQ(f.threads.bodies.size(), 1u);
  EXPECT_TRUE(f.cook.running());
  EXPECT_EQ(f.cook.started_at, 2.0);
  EXPECT_FALSE(f.session.cook_pending);
  const std::shared_ptr<std::atomic<bool>> first_cancel = f.cook.cancel;

  // Nothing new: polled again soon, the flag stays down.
  EXPECT_EQ(f.step(), CookRepaint::Soon);
  EXPECT_FALSE(first_cancel->load());
  // Edits raise the flag and start nothing while the job runs.
  f.edit();
  EXPECT_EQ(f.step(), CookRepaint::Soon);
  EXPECT_TRUE(first_cancel->load());
  f.edit();
  EXPECT_EQ(f.step(), CookRepaint::Soon);
  EXPECT_EQ(f.threads.bodies.size(), 1u);

  // The interrupted result is dropped and one job starts in the same frame,
  // and its time is not the last compute's.
  // for the latest generation.
  f.threads.bodies[0]();
  EXPECT_EQ(f.step(), CookRepaint::Now);
  EXPECT_EQ(f.threads.bodies.size(), 2u);
  EXPECT_TRUE(f.cook.running());
  EXPECT_EQ(f.cook.job_generation, f.session.generation);
  EXPECT_NE(f.cook.cancel, first_cancel);
  EXPECT_TRUE(f.session.cook_result.nodes.empty());
  EXPECT_EQ(stored_cook_ms(f.session), 0.f);

  // That job's result is current and stored; the cook goes idle.
  f.threads.bodies[1]();
  EXPECT_EQ(f.step(), CookRepaint::Now);
  EXPECT_EQ(stored_cook_ms(f.session), 12.75f);
  EXPECT_FALSE(f.cook.running());
  EXPECT_FALSE(f.cook.started_at);
  EXPECT_EQ(f.session.cook_result.nodes.at(1).key, 7u);
  EXPECT_EQ(f.step(), CookRepaint::None);
  EXPECT_EQ(f.threads.bodies.size(), 2u);
}

TEST(BackgroundCook, StaleResultsAreDroppedAndACookBecomesDueAgain) {
  // Cases: (what happens while the job runs, cook started again at once).
  struct Case {
    const char* name;
    void (*change)(Session&);
  };
  const Case cases[] = {
      // The generation moved without a new request (an inline cook, say).
      {"generation only", [](Session& s) { ++s.generation; }},
      // A preview-size change: pending without a new generation.
      {"pending only", [](Session& s) { s.cook_pending = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.step();
    c.change(f.session);
    f.threads.bodies[0]();
    // Read the message with the flag down, as a job that finished first.
    f.cook.cancel->store(false);
    f.step();
    EXPECT_TRUE(f.session.cook_result.nodes.empty());
    EXPECT_EQ(f.threads.bodies.size(), 2u);
    EXPECT_TRUE(f.cook.running());
  }
}

TEST(BackgroundCook, FailuresReachEveryNodeAndAnImportantToast) {
  struct Case {
    const char* name;
    // Starts the job's thread (or not) and makes it end its way.
    int (*start)(std::string_view, std::move_only_function<void()>&);
    std::string text;
  };
  const Case cases[] = {
      {"vanished worker",
       [](std::string_view, std::move_only_function<void()>& body) {
         body = nullptr;  // the worker is gone without a message
         return 0;
       },
       "the cook worker stopped unexpectedly"},
      {"throw", [](std::string_view, std::move_only_function<void()>& body) {
         body();
         return 0;
       },
       "internal error in cook: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.cook.start_thread = c.start;
    f.cook.run_job = [](const CookJob&) -> SessionCookResult { throw std::runtime_error("boom"); };
    f.board.now = 10.0;
    f.step();
    ASSERT_TRUE(f.cook.running());
    f.step();
    EXPECT_FALSE(f.cook.running());
    const auto& nodes = f.session.cook_result.nodes;
    ASSERT_EQ(nodes.size(), 2u);
    for (const auto& [id, result] : nodes) {
      EXPECT_EQ(result.error, c.text);
      ASSERT_TRUE(result.outputs);
      EXPECT_TRUE(result.outputs->empty());
    }
    EXPECT_EQ(f.board.status, c.text);
    ASSERT_EQ(f.board.toasts.size(), 1u);
    EXPECT_TRUE(f.board.toasts[0].error);
    EXPECT_EQ(f.board.toasts[0].expires_at, 16.0);
    EXPECT_EQ(f.session.log.back(), c.text);
  }
}

TEST(BackgroundCook, AFailureForAnOutdatedGenerationIsDroppedSilently) {
  Fixture f;
  f.cook.run_job = [](const CookJob&) -> SessionCookResult { throw std::runtime_error("boom"); };
  f.step();
  f.edit();
  f.threads.bodies[0]();
  f.step();
  EXPECT_TRUE(f.board.toasts.empty());
  EXPECT_EQ(f.threads.bodies.size(), 2u);  // the newer cook reports for itself
}

TEST(BackgroundCook, ARefusedThreadCooksHereAndNeverRuns) {
  Fixture f;
  std::vector<CookLogRecord> records;
  f.cook.log = [&](const CookLogRecord& r) { records.push_back(r); };
  f.cook.start_thread = [](std::string_view, std::move_only_function<void()>&) { return EAGAIN; };
  const std::uint64_t generation = f.session.generation;
  EXPECT_EQ(f.step(), CookRepaint::Now);
  EXPECT_FALSE(f.cook.running());
  EXPECT_FALSE(f.session.cook_pending);
  EXPECT_EQ(f.session.generation, generation + 1);  // the inline cook ran
  EXPECT_EQ(f.session.cook_result.nodes.size(), 2u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "olvenic_gui::cook");
  EXPECT_EQ(records[0].message, "could not start a cook thread (Resource temporarily unavailable); cooking here");
}

TEST(BackgroundCook, AWorkerThreadDeliversItsResult) {
  Fixture f;
  f.cook.start_thread = nullptr;  // a real "olvenic-cook" thread
  f.step();
  ASSERT_TRUE(f.cook.running());
  // Wait on the worker's message, not a clock.
  for (int i = 0; i < 10'000'000 && f.cook.running(); ++i) {
    f.step();
    std::this_thread::yield();
  }
  EXPECT_FALSE(f.cook.running());
  EXPECT_EQ(f.session.cook_result.nodes.at(1).key, 7u);
}

TEST(BackgroundCook, CommandsRunUnderTheGuard) {
  Session s = Session::new_untitled();
  const auto boom = [] () -> std::expected<Json, EngineError> { throw std::runtime_error("boom"); };
  EXPECT_EQ(run_command_guarded("graph.node.add", boom).error(), "internal error in command `graph.node.add`: boom");
  EXPECT_EQ(run_command_guarded("x", [] () -> std::expected<Json, EngineError> { throw 42; }).error(),
            "internal error in command `x`: unknown panic payload");
  const auto add = [&](const char* args) {
    return run_command_guarded("graph.node.add",
                               [&] { return s.dispatch_command("graph.node.add", parse_json(args).value()); });
  };
  EXPECT_EQ(add(R"({"def":"nope"})").error(), "`graph.node.add`: unknown node `nope`");
  EXPECT_TRUE(add(R"({"def":"uniform","at":[0,0]})"));
}

TEST(BackgroundCook, TheFrameShowsTheRunningJobAndGuardsShellCommands) {
  testing::AppHarness h;
  HeldThreads threads;
  threads.install(h.app().cook);
  h.app().cook.run_job = fake_cook;
  h.app().session.cook_pending = true;
  h.step();
  ASSERT_EQ(threads.bodies.size(), 1u);
  EXPECT_TRUE(h.app().cooking);
  h.step();
  EXPECT_TRUE(h.toolkit().find_text("Computing...").has_value());
  threads.bodies[0]();
  h.step();
  EXPECT_FALSE(h.app().cooking);
  // The status bar's "Last compute" shows the finished cook's time.
  EXPECT_EQ(h.app().last_cook_ms, 12.75f);
  h.step();
  bool shown = false;
  for (const tk::PaintRecord& r : h.toolkit().records())
    shown = shown || r.text.find("Last compute: 13 ms") != std::string::npos;
  EXPECT_TRUE(shown);

  h.app().on_engine_command = [](std::string_view, const Json&) { throw std::runtime_error("boom"); };
  EXPECT_FALSE(run_document_command(h.app().shell, "graph.node.add", Json(JsonObject{})));
  EXPECT_EQ(h.app().messages.status, "internal error in command `graph.node.add`: boom");
}

}  // namespace background_cook_test
}  // namespace olv::gui
