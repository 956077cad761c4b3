/*
 * Keeps each text in a mutex-guarded deque, whose growth never moves earlier strings, so returned
 * views stay valid.
 */
#include "engine/command_args.hpp"

#include <deque>
#include <mutex>

namespace olv::command_args_detail {

std::string_view keep_help_text(std::string text) {
  static std::mutex lock;
  static std::deque<std::string> kept;
  const std::lock_guard<std::mutex> guard(lock);
  return kept.emplace_back(std::move(text));
}

}  // namespace olv::command_args_detail
