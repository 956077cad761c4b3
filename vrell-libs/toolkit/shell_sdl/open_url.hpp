#pragma once
// Opening web addresses in the user's browser: `xdg-open` started with the
// address as its one argument (no shell reads it), not waited for.
#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

namespace vrell::tk {

// Whether `url` may be handed to the browser: an http or https address of
// printable characters without spaces.
bool is_openable_url(std::string_view url);

// Starts `program url`; the child's process id, or why it did not start
// (a refused address, a program that could not be run). The caller reaps
// the child.
std::expected<pid_t, std::string> start_open_url(std::string_view url, const char* program = "xdg-open");

// Starts `xdg-open url` and reaps it in the background; false when it
// did not start.
bool open_url(std::string_view url);

}  // namespace vrell::tk
