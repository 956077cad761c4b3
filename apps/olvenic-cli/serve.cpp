// `olvenic-cli serve`: the control protocol over one headless backend, on
// stdio or, with `--port`, on 127.0.0.1 with the control token.
#include <memory>
#include <mutex>

#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/headless.hpp"
#include "automation/host_files.hpp"
#include "automation/serve.hpp"
#include "automation/unsaved_notice.hpp"

namespace olv {

namespace {

// The process's one backend behind one lock: requests from every connection
// run on it one at a time. A method that throws releases the lock and leaves
// the backend as the method left it.
struct SharedBackend {
  explicit SharedBackend(HeadlessBackend b) : backend(std::move(b)) {}
  std::mutex lock;
  HeadlessBackend backend;
};

}  // namespace

std::expected<void, std::string> run_serve(const CliArgs& args, CliIo io) {
  auto access = roots_from_options(args.options);
  if (!access) return std::unexpected(access.error().text());
  auto port = option_port(args.options, "--port");
  if (!port) return std::unexpected(port.error());
  // Once serving is sure, and before the backend starts threads of its own:
  // they inherit the block.
  auto unsaved = std::make_shared<UnsavedNotice>();
  tell_unsaved_on_termination(unsaved);
  auto shared = std::make_shared<SharedBackend>(HeadlessBackend::open_sample(std::move(*access)));
  const RpcDispatch dispatch = [shared, unsaved](std::string_view method, const Json& params) {
    std::lock_guard hold(shared->lock);
    // Released after the notice is brought up to date.
    std::unique_lock<std::mutex> writes;
    if (UnsavedNotice::writes_files(method)) writes = unsaved->hold_writes();
    // Also after a method that threw: it may have changed the session.
    struct Noted {
      const SharedBackend& shared;
      UnsavedNotice& unsaved;
      ~Noted() { unsaved.update(shared.backend); }
    } noted{*shared, *unsaved};
    return shared->backend.dispatch(method, params);
  };
  auto served = serve_control_protocol(dispatch, *port, io.err);
  // The end of the input (or a client gone): what it leaves unsaved.
  unsaved->tell();
  return served;
}

}  // namespace olv
