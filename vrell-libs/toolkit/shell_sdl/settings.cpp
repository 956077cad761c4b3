#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vrell::tk {
namespace {

void append_escaped(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct Reader {
  std::string_view s;
  std::size_t i = 0;
  int line = 1;

  void skip_space() {
    while (i < s.size()) {
      if (s[i] == '\n') ++line;
      if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
        ++i;
      } else if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else {
        break;
      }
    }
  }
  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected("line " + std::to_string(line) + ": " + std::string(what));
  }
  std::expected<std::string, std::string> string() {
    if (i >= s.size() || s[i] != '"') return fail("expected a quoted text");
    ++i;
    std::string out;
    while (true) {
      if (i >= s.size()) return fail("unterminated text");
      const char c = s[i++];
      if (c == '"') return out;
      if (c == '\n') ++line;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= s.size()) return fail("unterminated text");
      const char e = s[i++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (i >= s.size() || s[i] != '{') return fail("bad \\u escape");
          const std::size_t close = s.find('}', i);
          if (close == std::string_view::npos || close == i + 1 || close - i > 7) return fail("bad \\u escape");
          std::uint32_t cp = 0;
          for (std::size_t k = i + 1; k < close; ++k) {
            const char h = s[k];
            const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (v < 0) return fail("bad \\u escape");
            cp = cp * 16 + static_cast<std::uint32_t>(v);
          }
          if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("bad \\u escape");
          append_utf8(out, cp);
          i = close + 1;
          break;
        }
        default: return fail(std::string("unknown escape \\") + e);
      }
    }
  }
};

}  // namespace

std::string SettingsStore::serialize(const std::map<std::string, std::string, std::less<>>& entries) {
  std::string out = "{\n";
  for (const auto& [k, v] : entries) {
    out += "    ";
    append_escaped(out, k);
    out += ": ";
    append_escaped(out, v);
    out += ",\n";
  }
  out += "}\n";
  return out;
}

std::expected<std::map<std::string, std::string, std::less<>>, std::string> SettingsStore::parse(
    std::string_view text) {
  Reader r{text};
  std::map<std::string, std::string, std::less<>> out;
  r.skip_space();
  if (r.i >= text.size() || text[r.i] != '{') return r.fail("expected `{`");
  ++r.i;
  while (true) {
    r.skip_space();
    if (r.i < text.size() && text[r.i] == '}') {
      ++r.i;
      break;
    }
    auto key = r.string();
    if (!key) return std::unexpected(key.error());
    r.skip_space();
    if (r.i >= text.size() || text[r.i] != ':') return r.fail("expected `:`");
    ++r.i;
    r.skip_space();
    auto value = r.string();
    if (!value) return std::unexpected(value.error());
    if (out.contains(*key)) return r.fail("duplicate key \"" + *key + "\"");
    out.emplace(std::move(*key), std::move(*value));
    r.skip_space();
    if (r.i < text.size() && text[r.i] == ',') {
      ++r.i;
    } else if (r.i >= text.size() || text[r.i] != '}') {
      return r.fail("expected `,` or `}`");
    }
  }
  r.skip_space();
  if (r.i != text.size()) return r.fail("text after the closing `}`");
  return out;
}

std::expected<SettingsStore, std::string> SettingsStore::open(std::filesystem::path path) {
  SettingsStore store;
  store.path_ = std::move(path);
  std::error_code ec;
  if (!std::filesystem::exists(store.path_, ec)) return store;
  std::ifstream in(store.path_, std::ios::binary);
  if (!in) return std::unexpected(store.path_.string() + ": " + std::strerror(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  auto entries = parse(ss.str());
  if (!entries) return std::unexpected(store.path_.string() + ": " + entries.error());
  store.entries_ = std::move(*entries);
  return store;
}

SettingsStore SettingsStore::in_memory() { return SettingsStore{}; }

std::optional<std::string> SettingsStore::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void SettingsStore::set(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    if (it->second == value) return;
    it->second = std::move(value);
  } else {
    entries_.emplace(std::string(key), std::move(value));
  }
  dirty_ = true;
}

void SettingsStore::remove(std::string_view key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  entries_.erase(it);
  dirty_ = true;
}

std::expected<void, std::string> SettingsStore::flush() {
  if (!dirty_ || path_.empty()) return {};
  const auto fail = [&](const std::filesystem::path& p) {
    return std::unexpected(p.string() + ": " + std::strerror(errno));
  };
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  std::filesystem::path tmp = path_;
  tmp += ".tmp";
  // A stale temporary (or something planted in its place) goes first; the
  // new one is created exclusively, never through a link.
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(tmp);
  const std::string text = serialize(entries_);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      return fail(tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail(tmp);
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail(path_);
  }
  dirty_ = false;
  return {};
}

std::filesystem::path default_settings_path(std::string_view app_id) {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / std::string(app_id) / (std::string("app.") + std::string(kSettingsExtension));
}

std::filesystem::path throwaway_settings_path(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return dir / (std::string(prefix) + "-noprefs-" + std::to_string(::getpid()) + "." + std::string(kSettingsExtension));
}

std::filesystem::path settings_path_for(std::string_view app_id, std::string_view prefix,
                                        const char* no_prefs_variable) {
  if (no_prefs_variable && std::getenv(no_prefs_variable) != nullptr) return throwaway_settings_path(prefix);
  return default_settings_path(app_id);
}

}  // namespace vrell::tk
