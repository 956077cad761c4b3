#pragma once
// What the self-updater logs, read back from standard error, where its
// records go: while a capture lives, the process's standard error is a file
// of its own. A record is one line, "{info|warning} {target}: {message}";
// lines of other writers (child processes that inherit standard error) are
// skipped.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/update/log.hpp"

namespace vrell::update {

struct LoggedRecord {
  LogLevel level = LogLevel::Info;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  LogCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(2);
    if (file_) ::dup2(::fileno(file_), 2);
  }
  ~LogCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    if (file_) std::fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The records written since the capture began or was last cleared.
  std::vector<LoggedRecord> records() const { return parse(read_from(start_)); }
  // The records written since the last call of `more` (or the start).
  std::vector<LoggedRecord> more() {
    const std::string text = read_from(cursor_);
    cursor_ += static_cast<off_t>(text.size());
    return parse(text);
  }
  void clear() { start_ = cursor_ = end(); }

 private:
  off_t end() const {
    std::fflush(stderr);
    return file_ ? ::lseek(::fileno(file_), 0, SEEK_END) : 0;
  }
  std::string read_from(off_t from) const {
    const off_t to = end();
    std::string text(static_cast<std::size_t>(to > from ? to - from : 0), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::pread(::fileno(file_), text.data() + got, text.size() - got, from + static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
  }
  static std::vector<LoggedRecord> parse(std::string_view text) {
    std::vector<LoggedRecord> out;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      LoggedRecord r;
      if (line.starts_with("info ")) {
        line.remove_prefix(5);
      } else if (line.starts_with("warning ")) {
        r.level = LogLevel::Warning;
        line.remove_prefix(8);
      } else {
        continue;
      }
      const std::size_t colon = line.find(": ");
      if (!line.starts_with("vrell_update") || colon == std::string_view::npos) continue;
      r.target = line.substr(0, colon);
      r.message = line.substr(colon + 2);
      out.push_back(std::move(r));
    }
    return out;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
  off_t start_ = 0, cursor_ = 0;
};

}  // namespace vrell::update
