#pragma once
// The control token: the shared secret a client presents in the "auth"
// request of the control protocol on TCP.
//
// Serving (`olvenic-cli serve --port`, `olvenic --control`): `obtain` takes
// the token from OLVENIC_CONTROL_TOKEN, or generates 32 random bytes as 64
// lowercase hex digits and writes them to the per-port token file
// "olvenic-control-{port}.token" in the temporary directory (mode 0600,
// created anew, never through a symbolic link), which the server keeps open
// and locked (flock) while it lives. Every serving start first removes the
// token files that servers killed outright left behind.
//
// Client (`olvenic-cli mcp --bridge`): `for_client` takes the `--token`
// option, else the variable, else the token file, which must be a regular
// file of this user that grants nothing to group or others.
//
// A token is 16 to 1024 characters from "!" to "~" once surrounding white
// space is removed. It is never printed or logged.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "automation/automation_error.hpp"

namespace olv {

inline constexpr std::string_view kControlTokenVariable = "OLVENIC_CONTROL_TOKEN";
// A client reads at most this many bytes of a token file.
inline constexpr std::size_t MAX_TOKEN_FILE_BYTES = 4096;

// "{TMPDIR or /tmp}/olvenic-control-{port}.token"; TMPDIR is used as it is,
// even when empty (the bare file name).
std::string token_file_path(std::uint16_t port);

struct ControlToken {
  std::string token;
  // The token file, present only when the token was generated and written.
  std::optional<std::string> file;

  static std::string file_path(std::uint16_t port) { return token_file_path(port); }

  // The token a candidate text stands for: trimmed of Unicode white space,
  // then 16 to 1024 bytes from 33 to 126; else "control token must be 16 to
  // 1024 printable ASCII characters".
  static std::expected<std::string, AutomationError> validate(std::string_view candidate);
  // 32 bytes of the system's secure random source as 64 lowercase hex digits.
  static std::expected<std::string, AutomationError> generate();
  // The serving role, for the port the listener is actually bound to.
  static std::expected<ControlToken, AutomationError> obtain(std::uint16_t port);
  // The client role; `explicit_token` is the `--token` option's value.
  static std::expected<std::string, AutomationError> for_client(std::uint16_t port,
                                                                std::optional<std::string_view> explicit_token);
};

// Removes the token files of the temporary directory whose server is gone:
// each only when it is a regular file of this user with mode 0600 and at
// most 1024 bytes, no live process holds its lock, nothing listens on its
// port, and it is still the same file when it is unlinked.
void remove_stale_token_files();

// Removes a token file the process wrote when the process ends: at a normal
// exit, and with `on_termination_signals` also when SIGTERM, SIGINT or
// SIGHUP would end it (the signal then takes its default course; one the
// program was started to ignore stays ignored). A program
// whose toolkit turns those signals into a quit request of its own passes
// false. At most 8 files are remembered.
void remove_token_file_on_exit(const std::string& path, bool on_termination_signals);

}  // namespace olv
