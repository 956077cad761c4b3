#pragma once
// The one queue every package-manager run and Flatpak bundle install of the
// process passes through: one installer at a time, and package files that
// need the same command line installed together by one run.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vrell-libs/update/progress.hpp"

namespace vrell::update {

struct InstallQueue {
  struct Request {
    std::vector<std::string> command_line;
    std::string package_file;
    std::uint64_t id = 0;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Request> pending;
  std::vector<std::uint64_t> in_flight;
  std::vector<std::pair<std::uint64_t, std::expected<void, std::string>>> results;
  std::uint64_t next_id = 0;
  bool busy = false;  // a batch or a Flatpak bundle install runs
};

// The process's queue.
InstallQueue& install_queue();

// Runs with the command line and the batch's package files.
using BatchInstaller = std::function<std::expected<void, std::string>(const std::vector<std::string>& command_line,
                                                                      const std::vector<std::string>& package_files)>;

// Installs `package_file` with `command_line`: either this caller leads a
// batch (every pending request with the same command line, in arrival
// order) and runs `installer`, or it gets the result of the batch that took
// its request. `Waiting` is reported when it had to wait, then
// `Installing`. When the leader's installer throws, the other members get
// "the system installer was interrupted" and the exception goes on.
std::expected<void, std::string> queue_system_install(InstallQueue& queue, const std::vector<std::string>& command_line,
                                                      const std::string& package_file, const ProgressObserver& observer,
                                                      const BatchInstaller& installer);

// The installer turn of a run outside the batches (a Flatpak bundle
// install): waits while the queue is busy (reporting `Waiting`, then
// `Installing` once it has the turn) and gives the turn back when it ends.
class InstallerTurn {
 public:
  InstallerTurn(InstallQueue& queue, const ProgressObserver& observer);
  ~InstallerTurn();
  InstallerTurn(const InstallerTurn&) = delete;
  InstallerTurn& operator=(const InstallerTurn&) = delete;

 private:
  InstallQueue& queue_;
};

}  // namespace vrell::update
