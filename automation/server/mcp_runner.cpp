#include "automation/server/mcp_runner.hpp"

#include <unistd.h>

#include "automation/bridge.hpp"
#include "automation/headless.hpp"
#include "automation/host_files.hpp"
#include "automation/server/olvenic_mcp.hpp"
#include "automation/unsaved_notice.hpp"
#include "engine/atomic_sample.hpp"

namespace olv {

std::expected<void, std::string> run_mcp_server(const CliArgs& args) {
  auto port = option_port(args.options, "--bridge");
  if (!port) return std::unexpected(std::move(port.error()));
  ToolServerBackend backend;
  std::shared_ptr<UnsavedNotice> unsaved;
  if (*port) {
    // --read-root and --write-root are not read: the application reads and
    // writes its own files. Nothing connects before the first tool call.
    auto bridge = open_bridge(**port, option_value(args.options, "--token"));
    if (!bridge) return std::unexpected(bridge.error().text());
    backend = std::shared_ptr<Bridge>(std::move(*bridge));
  } else {
    auto access = roots_from_options(args.options);
    if (!access) return std::unexpected(access.error().text());
    // Once serving is sure, and before the session and the service start
    // threads: they inherit the block. The application keeps the packages
    // of a bridge.
    unsaved = std::make_shared<UnsavedNotice>();
    tell_unsaved_on_termination(unsaved);
    Session session = open_sample_session();
    auto locked = std::make_shared<LockedHeadlessBackend>(
        std::make_unique<HeadlessBackend>(std::move(session), std::move(*access)));
    locked->unsaved = unsaved;
    backend = std::move(locked);
  }
  OlvenicMcp server(std::move(backend));
  auto served = serve_mcp_lines(server, STDIN_FILENO, STDOUT_FILENO);
  // The session's end (its input ended, or the client went away): what it
  // leaves unsaved.
  if (unsaved) unsaved->tell();
  if (!served) return std::unexpected(std::move(served.error()));
  return {};
}

}  // namespace olv
