#pragma once
// What a headless server's end loses: the packages of its session with
// changes that were never saved. `serve` and headless `mcp` keep the list
// after every request and say it on standard error when they end (the end
// of their input, a client gone, or SIGTERM, SIGINT or SIGHUP), so that the
// protocol on standard output stays as it was and nobody loses work without
// a word.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olv {

class HeadlessBackend;

// A modified package: its name and its file as the client names it (none
// for a package never saved).
struct UnsavedPackage {
  std::string name;
  std::optional<std::string> path;
};

// The modified packages of the backend's session, in the session's order.
std::vector<UnsavedPackage> unsaved_packages(const HeadlessBackend& backend);

// One line per package: `olvenic-cli: ending without saving the changes to
// "{name}" ({path, or never saved})`; empty when there are none.
std::string unsaved_notice_text(std::span<const UnsavedPackage> packages);

class UnsavedNotice {
 public:
  // After every request, under the backend's lock.
  void update(const HeadlessBackend& backend) noexcept;
  // Writes the notice to standard error, once: later calls write nothing.
  void tell();
  // Held, with the backend's lock, while a request writes files its client
  // asked for (see `writes_files`); an ending signal waits for it, so that
  // a save under way when the server is told to stop is written whole (and
  // its package counts as saved) instead of being cut off.
  [[nodiscard]] std::unique_lock<std::mutex> hold_writes() { return std::unique_lock(writing_); }
  // The methods that write files the client asked for: "package.save",
  // "outputs.export" and "material.export".
  static bool writes_files(std::string_view method) noexcept;

 private:
  std::mutex writing_;
  std::mutex lock_;
  std::string text_;
  bool told_ = false;
};

// Blocks SIGTERM, SIGINT and SIGHUP (those not ignored) and waits for them on
// a thread of its own: one that arrives waits for a write under way (and
// keeps others from starting), has the notice told, then ends the program as
// it would have without the wait (token files of the process are still
// removed). Threads started later inherit the block, so this
// runs before any other thread starts.
void tell_unsaved_on_termination(std::shared_ptr<UnsavedNotice> notice);

}  // namespace olv
