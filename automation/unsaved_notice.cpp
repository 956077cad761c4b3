#include "automation/unsaved_notice.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "automation/socket_io.hpp"

namespace olv {

std::string unsaved_notice_text(std::span<const UnsavedPackage> packages) {
  std::string text;
  for (const UnsavedPackage& p : packages) {
    text += "olvenic-cli: ending without saving the changes to \"";
    text += p.name;
    text += "\" (";
    text += p.path ? *p.path : std::string("never saved");
    text += ")\n";
  }
  return text;
}

void UnsavedNotice::update(const HeadlessBackend& backend) noexcept {
  try {
    std::string text = unsaved_notice_text(unsaved_packages(backend));
    std::lock_guard hold(lock_);
    text_ = std::move(text);
  } catch (...) {
    // Out of memory: the notice keeps what it knew after the last request.
  }
}

void UnsavedNotice::tell() {
  std::lock_guard hold(lock_);
  if (std::exchange(told_, true)) return;
  // Straight to the descriptor: no stream buffer stands between the notice
  // and a program that ends a moment later.
  std::string_view rest = text_;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool UnsavedNotice::writes_files(std::string_view method) noexcept {
  return method == "package.save" || method == "outputs.export" || method == "material.export";
}

namespace {

bool ignored(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Waits for one of `watched` and for a write under way, tells the notice,
// then lets the signal do what it does to this process: a handler of its own
// (one that removes token files) or the default end.
[[noreturn]] void wait_for_termination(const std::shared_ptr<UnsavedNotice>& notice, sigset_t watched) {
  int sig = 0;
  while (::sigwait(&watched, &sig) != 0) {
  }
  // Held to the end: no write starts after the one under way.
  const std::unique_lock writes = notice->hold_writes();
  notice->tell();
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  // Delivered to this thread, the only one where it is not blocked.
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  // A handler that returned: the signal ends the program all the same.
  std::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

void tell_unsaved_on_termination(std::shared_ptr<UnsavedNotice> notice) {
  sigset_t watched;
  sigemptyset(&watched);
  bool any = false;
  // A signal the program was started to ignore (nohup) stays ignored.
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    if (!ignored(sig)) {
      sigaddset(&watched, sig);
      any = true;
    }
  if (!any) return;
  if (::pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0) return;
  try {
    std::thread([notice = std::move(notice), watched] {
      set_thread_name("olvenic-signals");
      wait_for_termination(notice, watched);
    }).detach();
  } catch (const std::system_error&) {
    // Without the thread the signals end the program as they did before.
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
  }
}

}  // namespace olv
