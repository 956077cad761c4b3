#include "vrell-libs/update/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace vrell::update {

void update_log(LogLevel level, std::string_view target, std::string_view message) {
  static std::mutex m;
  std::string line = level == LogLevel::Warning ? "warning " : "info ";
  line.append(target).append(": ").append(message).append("\n");
  std::lock_guard lock(m);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vrell::update
