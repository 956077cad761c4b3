#include "vrell-libs/update/records.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

#include "vrell-libs/update/download.hpp"
#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecordLimit = 4096;
constexpr std::string_view kTarget = "vrell_update::self_update";

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool regular_not_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

fs::path error_record(const fs::path& data) { return data / "logs" / kErrorRecord; }

// An unsigned decimal of up to 64 bits with at most one leading "+".
void write_or_warn(const fs::path& path, std::string_view text, std::string_view what) {
  if (auto w = write_file_durably(path, text); !w)
    update_log(LogLevel::Warning, kTarget, std::string(what) + ": " + w.error());
}

struct Times {
  statx_timestamp modified{};
  std::optional<statx_timestamp> born;
};

std::optional<Times> times_of(const fs::path& p) {
  struct statx sx {};
  if (::statx(AT_FDCWD, p.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return std::nullopt;
  Times t{sx.stx_mtime, std::nullopt};
  if ((sx.stx_mask & STATX_BTIME) != 0) t.born = sx.stx_btime;
  return t;
}

bool later(const statx_timestamp& a, const statx_timestamp& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// An error record older than the running executable was left by a copy
// that has since been replaced.
bool stale_error(const fs::path& error_file) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink(pins_seams().self_exe, ec);
  if (ec) return false;
  const std::optional<Times> err = times_of(error_file);
  const std::optional<Times> bin = times_of(exe);
  if (!err || !bin) return false;
  return later(bin->modified, err->modified) || (bin->born && later(*bin->born, err->modified));
}

}  // namespace

std::optional<std::string> read_record_text(const fs::path& path) {
  if (!regular_not_link(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(kRecordLimit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const bool longer = bytes.size() > kRecordLimit;
  if (longer) bytes.resize(kRecordLimit);
  std::string text = utf8_lossy(bytes);
  if (longer) {
    // The cut may have split a character.
    while (text.ends_with("\xEF\xBF\xBD")) text.resize(text.size() - 3);
    text += "…";
  }
  return text;
}

bool record_download(const fs::path& cache, const ReleaseAsset& asset) {
  const fs::path record = cache / kDownloadRecord;
  if (const std::optional<std::string> old = read_record_text(record)) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = old->find('\n', start);
      std::string line = old->substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (nl != std::string::npos && line.ends_with('\r')) line.pop_back();
      lines.push_back(std::move(line));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    const std::string& old_name = lines[0];
    // A size line that does not read leaves the size unknown.
    std::uint64_t old_size = 0;
    bool sized = false;
    if (lines.size() > 1)
      if (const std::optional<std::uint64_t> n = parse_decimal_u64(lines[1])) old_size = *n, sized = true;
    const bool same = old_name == asset.name && sized && old_size == asset.size;
    if (!same && is_safe_file_name(old_name)) {
      const fs::path old_file = cache / "downloads" / old_name;
      if (sized) remove_download(old_file, old_size);
      else remove_quietly(old_file);
    }
  }
  if (auto w = write_file_durably(record, asset.name + "\n" + std::to_string(asset.size) + "\n"); !w) {
    update_log(LogLevel::Warning, kTarget, "couldn't record the self-update download: " + w.error());
    return false;
  }
  return true;
}

void discard_download(const fs::path& cache, const fs::path& downloaded, bool record_written,
                      bool install_succeeded) {
  if (record_written && !install_succeeded) return;
  remove_quietly(downloaded);
  remove_quietly(cache / kDownloadRecord);
}

std::string release_label(const Release& release) {
  return release.version ? to_string(*release.version) : release.tag_name;
}

void record_update_start(const fs::path& data, const Release& release) {
  remove_quietly(error_record(data));
  remove_quietly(data / kDoneRecord);
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
  write_or_warn(data / kStartRecord,
                release.tag_name + "\n" + std::to_string(seconds) + "\n" + release_label(release) + "\n",
                "couldn't record the self-update");
}

std::expected<RestartAction, std::string> drop_start_record_on_failure(const fs::path& data,
                                                                        std::expected<RestartAction, std::string> result) {
  if (!result) remove_quietly(data / kStartRecord);
  return result;
}

void record_finished_update(const fs::path& data, std::string_view label) {
  write_or_warn(data / kDoneRecord, label, "couldn't record the finished self-update");
}

std::optional<std::string> take_update_error(const fs::path& data) {
  const fs::path p = error_record(data);
  std::optional<std::string> text = read_record_text(p);
  if (regular_not_link(p)) remove_quietly(p);
  return text;
}

std::optional<FinishedUpdate> startup_update_outcome(const fs::path& data, std::string_view built_in) {
  const bool stale = stale_error(error_record(data));
  std::optional<std::string> error = take_update_error(data);
  if (stale) error.reset();
  const std::optional<std::string> done = read_record_text(data / kDoneRecord);
  remove_quietly(data / kDoneRecord);
  if (error) {
    std::string reason = trim_space(*error);
    if (reason.empty()) reason = "no reason was recorded";
    return FinishedUpdate{FinishedUpdate::Failed{std::move(reason)}};
  }
  if (!done) return std::nullopt;
  const std::optional<SemanticVersion> recorded = parse_version(trim_space(*done));
  const std::optional<SemanticVersion> running = parse_version(built_in);
  if (!recorded || !running || *recorded != *running) return std::nullopt;
  return FinishedUpdate{FinishedUpdate::Updated{*recorded}};
}

std::expected<fs::path, std::string> stage_copy(const fs::path& source, const fs::path& destination, unsigned mode) {
  if (!destination.has_filename() || destination.parent_path().empty())
    return std::unexpected(destination.string() + " isn't in a folder");
  const fs::path folder = destination.parent_path();
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  int out = -1;
  fs::path staged;
  for (int tries = 0; tries < 64 && out < 0; ++tries) {
    std::string name = ".staged-";
    for (int i = 0; i < 6; ++i) name += kChars[gen() % (sizeof kChars - 1)];
    name += ".update";
    staged = folder / name;
    out = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0)
    return std::unexpected("couldn't write next to " + destination.string() + " (" + std::strerror(errno) + ")");
  const auto fail = [&](std::string text) -> std::unexpected<std::string> {
    ::close(out);
    remove_quietly(staged);
    return std::unexpected(std::move(text));
  };
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("couldn't read " + source.string() + " (" + std::strerror(errno) + ")");
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(in);
      return fail("couldn't write next to " + destination.string() + " (" + std::strerror(err) + ")");
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = ::write(out, buf + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int err = errno;
        ::close(in);
        return fail("couldn't write next to " + destination.string() + " (" + std::strerror(err) + ")");
      }
      off += w;
    }
  }
  ::close(in);
  while (::fchmod(out, static_cast<mode_t>(mode)) != 0) {
    if (errno != EINTR) return fail(std::strerror(errno));
  }
  ::close(out);
  return staged;
}

}  // namespace vrell::update
