#include "vrell-libs/update/install_queue.hpp"

#include <algorithm>
#include <chrono>

namespace vrell::update {

namespace {

constexpr auto kWaitBound = std::chrono::milliseconds(100);

// Ends a run: the turn is given back and the other members of the batch get
// the result (the interrupted message unless the installer returned).
struct BatchGuard {
  InstallQueue& queue;
  std::vector<std::uint64_t> members;
  std::expected<void, std::string> result = std::unexpected(std::string("the system installer was interrupted"));

  ~BatchGuard() {
    {
      std::lock_guard lock(queue.mutex);
      queue.busy = false;
      queue.in_flight.clear();
      for (std::uint64_t id : members) queue.results.emplace_back(id, result);
    }
    queue.changed.notify_all();
  }
};

}  // namespace

InstallQueue& install_queue() {
  static InstallQueue queue;
  return queue;
}

std::expected<void, std::string> queue_system_install(InstallQueue& queue, const std::vector<std::string>& command_line,
                                                      const std::string& package_file, const ProgressObserver& observer,
                                                      const BatchInstaller& installer) {
  std::unique_lock lock(queue.mutex);
  const std::uint64_t id = queue.next_id++;
  queue.pending.push_back({command_line, package_file, id});
  bool announced = false, installing_reported = false;
  for (;;) {
    const auto done = std::ranges::find(queue.results, id, &decltype(queue.results)::value_type::first);
    if (done != queue.results.end()) {
      std::expected<void, std::string> result = std::move(done->second);
      *done = std::move(queue.results.back());
      queue.results.pop_back();
      return result;
    }
    if (std::ranges::find(queue.in_flight, id) != queue.in_flight.end()) {
      if (announced && !installing_reported) {
        lock.unlock();
        report(observer, ProgressStatus::Installing);
        lock.lock();
        installing_reported = true;
        continue;
      }
      queue.changed.wait_for(lock, kWaitBound);
      continue;
    }
    if (!queue.busy) break;
    if (!announced) {
      lock.unlock();
      report(observer, ProgressStatus::Waiting);
      lock.lock();
      announced = true;
      continue;
    }
    queue.changed.wait_for(lock, kWaitBound);
  }

  // This caller leads the batch of every pending request with its command line.
  std::vector<InstallQueue::Request> taken = std::move(queue.pending);
  queue.pending.clear();
  std::vector<InstallQueue::Request> batch;
  for (InstallQueue::Request& r : taken) {
    if (r.command_line == command_line) batch.push_back(std::move(r));
    else queue.pending.push_back(std::move(r));
  }
  std::vector<std::string> files;
  std::vector<std::uint64_t> members;
  for (const InstallQueue::Request& r : batch) {
    files.push_back(r.package_file);
    if (r.id != id) members.push_back(r.id);
  }
  queue.busy = true;
  queue.in_flight.clear();
  for (const InstallQueue::Request& r : batch) queue.in_flight.push_back(r.id);
  lock.unlock();
  BatchGuard guard{queue, std::move(members)};
  queue.changed.notify_all();
  if (announced) report(observer, ProgressStatus::Installing);

  std::expected<void, std::string> result = installer(command_line, files);
  guard.result = result;
  return result;
}

InstallerTurn::InstallerTurn(InstallQueue& queue, const ProgressObserver& observer) : queue_(queue) {
  std::unique_lock lock(queue.mutex);
  if (!queue.busy) {
    queue.busy = true;
    return;
  }
  lock.unlock();
  report(observer, ProgressStatus::Waiting);
  lock.lock();
  while (queue.busy) queue.changed.wait_for(lock, kWaitBound);
  queue.busy = true;
  lock.unlock();
  report(observer, ProgressStatus::Installing);
}

InstallerTurn::~InstallerTurn() {
  {
    std::lock_guard lock(queue_.mutex);
    queue_.busy = false;
    queue_.in_flight.clear();
  }
  queue_.changed.notify_all();
}

}  // namespace vrell::update
