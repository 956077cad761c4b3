/*
 * Exercises the queue that lets one system installer run at a time and merges waiting requests
 * with equal command lines into one run. Most tests hold the queue with an `InstallerTurn` or a
 * blocked installer, start requests on other threads, wait until these are seen to be waiting,
 * then let go and check results and notices. Holding first is what makes the outcome repeatable:
 * without it the first request would start at once. A test that has finished its requests expects
 * `busy` to be false again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "vrell-libs/update/install_queue.hpp"

namespace vrell::update {
namespace install_queue_test {

using Texts = std::vector<std::string>;
using Result = std::expected<void, std::string>;
using namespace std::chrono_literals;

// Observed notices of one requester, safe to read after its thread ended.
struct Notices {
  std::mutex mutex;
  std::vector<ProgressStatus::Code> codes;
  // The observer keeps a pointer to this object, so the `Notices` must outlive the request it is
  // handed to.
  ProgressObserver observer() {
    return [this](const ProgressStatus& s) {
      std::lock_guard lock(mutex);
      codes.push_back(s.code);
    };
  }
};

// Waits (bounded) until the queue holds `n` pending requests.
void wait_pending(InstallQueue& q, std::size_t n) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      // The lock is dropped before each yield, because the requesters need the same mutex to add
      // themselves.
      std::lock_guard lock(q.mutex);
      if (q.pending.size() >= n) return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "requests never arrived";
    std::this_thread::yield();
  }
}

struct Runs {
  std::mutex mutex;
  std::vector<std::pair<Texts, Texts>> calls;
  // Each run is recorded as a pair of command line and files, and answers with the `result` given
  // here; without an argument that is success.
  BatchInstaller installer(Result result = {}) {
    return [this, result](const Texts& line, const Texts& files) {
      std::lock_guard lock(mutex);
      calls.emplace_back(line, files);
      return result;
    };
  }
};

TEST(InstallQueue, AnUncontendedRequestRunsAloneAndReportsNothing) {
  InstallQueue q;
  Runs runs;
  Notices seen;
  // The installer's error must come back unchanged to the requester.
  EXPECT_EQ(queue_system_install(q, {"apt-get", "install"}, "/d/a.deb", seen.observer(),
                                 runs.installer(std::unexpected(std::string("boom")))),
            std::unexpected(std::string("boom")));
  EXPECT_EQ(runs.calls, (std::vector<std::pair<Texts, Texts>>{{{"apt-get", "install"}, {"/d/a.deb"}}}));
  EXPECT_TRUE(seen.codes.empty());
  EXPECT_FALSE(q.busy);
  EXPECT_TRUE(q.pending.empty() && q.results.empty() && q.in_flight.empty());
}

TEST(InstallQueue, RequestsWithTheSameCommandLineShareOneRun) {
  InstallQueue q;
  Runs runs;
  Notices a, b, c;
  std::optional<InstallerTurn> busy(std::in_place, q, nullptr);  // another installer runs
  const BatchInstaller installer = runs.installer(std::unexpected(std::string("failed")));
  auto ra = std::async(std::launch::async, [&] { return queue_system_install(q, {"dnf"}, "a", a.observer(), installer); });
  // Waiting after each launch fixes the order of arrival as a, c, b. The file list {"a", "b"}
  // expected below depends on it.
  wait_pending(q, 1);
  auto rc = std::async(std::launch::async, [&] { return queue_system_install(q, {"rpm"}, "c", c.observer(), installer); });
  wait_pending(q, 2);
  auto rb = std::async(std::launch::async, [&] { return queue_system_install(q, {"dnf"}, "b", b.observer(), installer); });
  wait_pending(q, 3);
  // Ending the held turn lets the three waiting requests go on.
  busy.reset();

  for (auto* r : {&ra, &rb, &rc}) EXPECT_EQ(r->get(), std::unexpected(std::string("failed")));
  ASSERT_EQ(runs.calls.size(), 2u);
  const std::pair<Texts, Texts> dnf{{"dnf"}, {"a", "b"}}, rpm{{"rpm"}, {"c"}};
  // Which command line goes first is left open, but the files inside a batch must keep their order
  // of arrival.
  EXPECT_TRUE((runs.calls[0] == dnf && runs.calls[1] == rpm) || (runs.calls[0] == rpm && runs.calls[1] == dnf));
  using Code = ProgressStatus::Code;
  // A member whose batch ended before it looked again hears no `Installing`.
  for (Notices* n : {&a, &b, &c}) {
    ASSERT_FALSE(n->codes.empty());
    EXPECT_EQ(n->codes[0], Code::Waiting);
    EXPECT_LE(n->codes.size(), 2u);
    if (n->codes.size() == 2) {
      EXPECT_EQ(n->codes[1], Code::Installing);
    }
  }
  EXPECT_FALSE(q.busy);
  EXPECT_TRUE(q.results.empty());
}

TEST(InstallQueue, ALeaderThatFailsStillEndsTheRun) {
  InstallQueue q;
  std::optional<InstallerTurn> busy(std::in_place, q, nullptr);
  auto member = std::async(std::launch::async, [&] {
    return queue_system_install(q, {"pacman"}, "m", nullptr, [](const Texts&, const Texts&) -> Result {
      throw std::runtime_error("installer crashed");
    });
  });
  wait_pending(q, 1);
  auto other = std::async(std::launch::async, [&] {
    return queue_system_install(q, {"pacman"}, "o", nullptr, [](const Texts&, const Texts&) -> Result {
      throw std::runtime_error("installer crashed");
    });
  });
  wait_pending(q, 2);
  busy.reset();
  // One of the two leads and throws; the other gets the interrupted message.
  int thrown = 0;
  for (auto* f : {&member, &other}) {
    try {
      // `get` rethrows what the installer threw on the requester's thread, so the leader lands in
      // the catch and the other request in the comparison.
      EXPECT_EQ(f->get(), std::unexpected(std::string("the system installer was interrupted")));
    } catch (const std::runtime_error&) {
      ++thrown;
    }
  }
  EXPECT_EQ(thrown, 1);
  EXPECT_FALSE(q.busy);
  // The queue goes on working.
  Runs runs;
  EXPECT_TRUE(queue_system_install(q, {"pacman"}, "next", nullptr, runs.installer()).has_value());
}

TEST(InstallQueue, ATurnOutsideTheBatchesWaitsForARunningBatch) {
  InstallQueue q;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> running;
  auto batch = std::async(std::launch::async, [&] {
    return queue_system_install(q, {"apt-get"}, "a", nullptr, [&](const Texts&, const Texts&) -> Result {
      // Signals from inside the installer, so the turn below is requested only once the batch
      // surely holds the queue.
      running.set_value();
      released.wait();
      return {};
    });
  });
  running.get_future().wait();
  Notices seen;
  auto turn = std::async(std::launch::async, [&] { InstallerTurn t(q, seen.observer()); });
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (true) {
    {
      std::lock_guard lock(seen.mutex);
      // The first notice proves that the turn is waiting; releasing the batch earlier could let
      // the turn start without any wait to observe.
      if (!seen.codes.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    std::this_thread::yield();
  }
  release.set_value();
  // Ends the turn's thread, after which `codes` can be read without the lock.
  turn.get();
  EXPECT_TRUE(batch.get().has_value());
  using Code = ProgressStatus::Code;
  EXPECT_EQ(seen.codes, (std::vector<Code>{Code::Waiting, Code::Installing}));
  EXPECT_FALSE(q.busy);
}

}  // namespace install_queue_test
}  // namespace vrell::update
