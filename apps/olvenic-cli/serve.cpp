// `olvenic-cli serve`: the control protocol over one headless backend, on
// stdio or, with `--port`, on 127.0.0.1 with the control token.
#include <memory>
#include <mutex>

#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/host_files.hpp"
#include "automation/serve.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

// The process's one backend behind one lock: requests from every connection
// run on it one at a time. A method that throws leaves the lock released and
// the backend as it was left.
struct SharedBackend {
  SharedBackend(Session s, FileAccess a) : session(std::move(s)), access(std::move(a)) {}
  std::mutex lock;
  Session session;
  FileAccess access;
};

std::expected<Json, AutomationError> dispatch_method(SharedBackend& backend, std::string_view method,
                                                     const Json&) {
  std::lock_guard hold(backend.lock);
  if (method == "ping") return Json("pong");
  return std::unexpected(AutomationError::request("unknown method `" + std::string(method) + "` (see `methods`)"));
}

}  // namespace

std::expected<void, std::string> run_serve(const CliArgs& args, CliIo io) {
  Session session = open_sample_session();
  auto access = roots_from_options(args.options);
  if (!access) return std::unexpected(access.error().text());
  auto backend = std::make_shared<SharedBackend>(std::move(session), std::move(*access));
  auto port = option_port(args.options, "--port");
  if (!port) return std::unexpected(port.error());
  const RpcDispatch dispatch = [backend](std::string_view method, const Json& params) {
    return dispatch_method(*backend, method, params);
  };
  return serve_control_protocol(dispatch, *port, io.err);
}

}  // namespace olv
