// `olvenic-cli serve`: the control protocol over one headless backend, on
// stdio or, with `--port`, on 127.0.0.1 with the control token.
#include <memory>
#include <mutex>

#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/headless.hpp"
#include "automation/host_files.hpp"
#include "automation/serve.hpp"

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
  auto shared = std::make_shared<SharedBackend>(HeadlessBackend::open_sample(std::move(*access)));
  auto port = option_port(args.options, "--port");
  if (!port) return std::unexpected(port.error());
  const RpcDispatch dispatch = [shared](std::string_view method, const Json& params) {
    std::lock_guard hold(shared->lock);
    return shared->backend.dispatch(method, params);
  };
  return serve_control_protocol(dispatch, *port, io.err);
}

}  // namespace olv
