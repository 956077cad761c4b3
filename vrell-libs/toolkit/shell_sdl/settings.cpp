#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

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
  // The text read so far of a quoted text the file ends in.
  std::optional<std::string> cut;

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
      if (i >= s.size()) {
        cut = std::move(out);
        return fail("unterminated text");
      }
      const char c = s[i++];
      if (c == '"') return out;
      if (c == '\n') ++line;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= s.size()) {
        cut = std::move(out);
        return fail("unterminated text");
      }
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

std::string SettingsStore::serialize(const SettingsEntries& entries) {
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

namespace {

// Reads entries until the closing brace or the first damage; the damage
// is noted in `lost` and what was read stays. The later texts of a
// repeated key go to `repeats` (when given), with the lines of the key's
// first text and of each later one.
SettingsEntries parse_entries(std::string_view text, std::vector<std::string>& lost,
                              SettingsRepeats* repeats = nullptr) {
  Reader r;
  r.s = text;
  SettingsEntries out;
  std::map<std::string, int, std::less<>> first_lines;
  const auto damaged = [&](std::unexpected<std::string> e) {
    const std::string& m = e.error();
    const std::size_t colon = m.find(": ");
    lost.push_back("the settings file from " + m.substr(0, colon) + " on: " + m.substr(colon + 2));
    return out;
  };
  r.skip_space();
  if (r.i >= text.size() || text[r.i] != '{') {
    // An empty file and a binary one are the same loss.
    lost.push_back("the settings file: empty or not a settings text; everything in it");
    return out;
  }
  ++r.i;
  while (true) {
    r.skip_space();
    if (r.i < text.size() && text[r.i] == '}') {
      ++r.i;
      break;
    }
    const int key_line = (r.skip_space(), r.line);
    auto key = r.string();
    if (!key) return damaged(std::unexpected(key.error()));
    r.skip_space();
    if (r.i >= text.size() || text[r.i] != ':') return damaged(r.fail("expected `:`"));
    ++r.i;
    r.skip_space();
    auto value = r.string();
    if (!value) {
      // A file cut inside a value keeps the value up to the cut; its own
      // reader makes what it can of that.
      if (r.cut && !out.contains(*key)) {
        lost.push_back("\"" + *key + "\": cut short at " + value.error().substr(0, value.error().find(':')));
        out.emplace(std::move(*key), std::move(*r.cut));
        return out;
      }
      return damaged(std::unexpected(value.error()));
    }
    if (out.contains(*key)) {
      // The first stays, unless its reader finds it damaged and a later one
      // complete (`SettingsStore::settle_repeated`).
      if (repeats != nullptr) {
        SettingsRepeat& rep = (*repeats)[*key];
        rep.first_line = first_lines[*key];
        rep.later.push_back({key_line, std::move(*value), lost.size()});
      }
      lost.push_back("\"" + *key + "\" given again at line " + std::to_string(key_line));
    } else {
      first_lines[*key] = key_line;
      out.emplace(std::move(*key), std::move(*value));
    }
    r.skip_space();
    if (r.i < text.size() && text[r.i] == ',') {
      ++r.i;
    } else if (r.i >= text.size() || text[r.i] != '}') {
      return damaged(r.fail("expected `,` or `}`"));
    }
  }
  r.skip_space();
  if (r.i != text.size()) return damaged(r.fail("text after the closing `}`"));
  return out;
}

std::string errno_text() { return std::strerror(errno); }

// What stands at a path that is not a regular file.
std::string_view kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

SettingsEntries SettingsStore::parse_lenient(std::string_view text, std::vector<std::string>& lost,
                                             SettingsRepeats* repeats) {
  return parse_entries(text, lost, repeats);
}

SettingsStore SettingsStore::load(std::filesystem::path path) {
  SettingsStore store;
  store.path_ = std::move(path);
  const auto refuse = [&](std::string why) {
    store.refused_ = store.path_.string() + ": " + std::move(why) + "; it is neither read nor replaced";
    return std::move(store);
  };
  // Never blocks on a FIFO; a link is followed to what it names.
  const int fd = ::open(store.path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      // A link to nothing is written through later; a missing file is empty.
      return store;
    }
    return refuse(errno_text());
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const std::string why = errno_text();
    ::close(fd);
    return refuse(why);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(std::string(kind_of(st.st_mode)));
  }
  std::string text;
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), kMaxSettingsFileBytes) + 1);
  std::size_t got = 0;
  // The size may change under the reader; no more than the bound is taken.
  while (got < kMaxSettingsFileBytes) {
    if (got == text.size()) text.resize(std::min(text.size() * 2, kMaxSettingsFileBytes + 1));
    const ssize_t n = ::read(fd, text.data() + got, std::min(text.size(), kMaxSettingsFileBytes + 1) - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = errno_text();
      ::close(fd);
      return refuse(why);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const bool too_long = got > kMaxSettingsFileBytes;
  text.resize(std::min(got, kMaxSettingsFileBytes));
  if (too_long)
    store.problems_.push_back("the settings file: longer than " + std::to_string(kMaxSettingsFileBytes >> 20) +
                              " MiB; only its beginning was read");
  store.entries_ = parse_lenient(text, store.problems_, &store.repeats_);
  return store;
}

std::optional<std::string> SettingsStore::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void SettingsStore::settle_repeated(std::string_view key, const std::function<bool(std::string_view)>& complete) {
  auto rep = repeats_.find(key);
  if (rep == repeats_.end()) return;
  auto entry = entries_.find(key);
  if (entry == entries_.end() || complete(entry->second)) return;
  for (SettingsRepeatedText& later : rep->second.later) {
    if (!complete(later.text)) continue;
    entry->second = std::move(later.text);
    problems_[later.problem] = "\"" + std::string(key) + "\" at line " + std::to_string(rep->second.first_line) +
                               ": damaged; the one given again at line " + std::to_string(later.line) + " is used";
    break;
  }
  repeats_.erase(rep);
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

namespace {

// The file a settings path stands for: the path itself, or what the
// symbolic links of this user it goes through name; a link of another
// user is not followed (its place is not this program's to write).
std::expected<std::filesystem::path, std::string> write_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0; hops < 16; ++hops) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return at;
      return std::unexpected(at.string() + ": " + errno_text());
    }
    if (S_ISREG(st.st_mode)) return at;
    if (!S_ISLNK(st.st_mode)) return std::unexpected(at.string() + ": " + std::string(kind_of(st.st_mode)) + ", not replaced");
    if (st.st_uid != ::geteuid())
      return std::unexpected(at.string() + ": a symbolic link of another user, not written through");
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
    if (ec) return std::unexpected(at.string() + ": " + ec.message());
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return std::unexpected(path.string() + ": too many levels of symbolic links");
}

// Sixteen hexadecimal digits of the system's random source (of the clock
// and the address space where that cannot be read).
std::string random_hex16() {
  std::uint64_t v = 0;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::read(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v))
    v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&v);
  if (fd >= 0) ::close(fd);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Syncs the folder a file was renamed into; 0 or the error. File systems
// that cannot sync a folder say so with EINVAL, which is no failure.
int sync_folder_of(const std::filesystem::path& file) {
  const std::filesystem::path parent = file.parent_path();
  const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int e = 0;
  if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) e = errno;
  ::close(dir);
  return e;
}

}  // namespace

std::expected<void, std::string> SettingsStore::flush() {
  if (!dirty_ || path_.empty()) return {};
  // Said once, when the store was loaded.
  if (refused_) return {};
  const auto fail = [&](const std::filesystem::path& p) {
    return std::unexpected(p.string() + ": " + std::strerror(errno));
  };
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  auto target = write_target(path_);
  if (!target) return std::unexpected(target.error());
  const std::filesystem::path& file = *target;
  if (file != path_ && file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // The file keeps the permissions it had (a new one is this user's alone).
  mode_t mode = 0600;
  if (struct stat st{}; ::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The temporary is this process's own ("{file}.{pid}.{16 hex}.tmp"): two
  // programs sharing one settings file never remove each other's. A stale
  // one of the same name (or something planted there) goes first; the new
  // one is created exclusively, never through a link.
  std::filesystem::path tmp = file;
  tmp += "." + std::to_string(::getpid()) + "." + random_hex16() + ".tmp";
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(tmp);
  if (mode != 0600) (void)::fchmod(fd, mode);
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
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail(file);
  }
  // The new text is in place; until its folder is synced a power cut may
  // bring the old one back.
  dirty_ = false;
  if (const int e = sync_folder_of(file); e != 0)
    return std::unexpected(file.string() + ": written, but its folder could not be synced (" + std::strerror(e) +
                           "); a power cut may bring back the settings before this save");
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
