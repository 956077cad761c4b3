#pragma once
// The self-updater's log: records at info or warning level under a target
// ("vrell_update::release", ...). They go to standard error unless a sink is
// installed (the shell's log, or a test that reads them).

#include <cstdint>
#include <functional>
#include <string_view>

namespace vrell::update {

enum class LogLevel : std::uint8_t { Info, Warning };

using UpdateLogSink = std::function<void(LogLevel level, std::string_view target, std::string_view message)>;

// Sends one record to the current sink. Safe from any thread.
void update_log(LogLevel level, std::string_view target, std::string_view message);

// Installs a sink (an empty one restores standard error) and returns the
// previous one.
UpdateLogSink set_update_log_sink(UpdateLogSink sink);

}  // namespace vrell::update
