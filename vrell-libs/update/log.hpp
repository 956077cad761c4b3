#pragma once
// The self-updater's log: records at info or warning level under a target
// ("vrell_update::release", ...), written to standard error one line each,
// "{info|warning} {target}: {message}".

#include <cstdint>
#include <string_view>

namespace vrell::update {

enum class LogLevel : std::uint8_t { Info, Warning };

// Writes one record. Safe from any thread: records never interleave.
void update_log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace vrell::update
