#include "vrell-libs/update/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace vrell::update {

namespace {

std::mutex& log_sink_mutex() {
  static std::mutex m;
  return m;
}

UpdateLogSink& log_sink_slot() {
  static UpdateLogSink sink;
  return sink;
}

}  // namespace

void update_log(LogLevel level, std::string_view target, std::string_view message) {
  std::lock_guard lock(log_sink_mutex());
  if (const UpdateLogSink& sink = log_sink_slot()) {
    sink(level, target, message);
    return;
  }
  std::string line = level == LogLevel::Warning ? "warning " : "info ";
  line.append(target).append(": ").append(message).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

UpdateLogSink set_update_log_sink(UpdateLogSink sink) {
  std::lock_guard lock(log_sink_mutex());
  UpdateLogSink previous = std::move(log_sink_slot());
  log_sink_slot() = std::move(sink);
  return previous;
}

}  // namespace vrell::update
