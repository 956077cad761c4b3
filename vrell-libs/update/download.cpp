/*
 * Fetches one file into a partial file, checks its SHA-256 digest and renames it to the
 * destination only when the digest matches. download_file owns the loop: it measures the partial
 * file, waits after a failed attempt and gives each request to a new AttemptRun, which answers
 * Complete, Retry or Final. The body reaches AttemptRun through a callback while UpdateHttp::get
 * is still running, so the headers are judged and the file is opened at the first chunk. The bytes
 * already fetched carry over between attempts, and between calls, only as the partial file on
 * disk.
 */
#include "vrell-libs/update/download.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "vrell_update::http";
// The body arrives in chunks of at most this, each written as it comes.
constexpr std::size_t kBufferSize = 262144;
// Ceiling for a body whose size neither the release nor the server gives: 16 shifted left by 30 is
// 17179869184 bytes.
constexpr std::uint64_t kUnknownSizeLimit = std::uint64_t{16} << 30;
constexpr std::string_view kChecksumMismatch =
    "the download doesn't match its published checksum, so it wasn't installed";

// Accepts exactly 64 hexadecimal digits, the 32 bytes of a SHA-256 digest at two digits each, in
// either case.
bool hex_digest(std::string_view d) {
  return d.size() == 64 && std::ranges::all_of(d, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Ignores ASCII case because a published digest may be in capitals, while sha256_file_hex writes
// lower case.
bool same_digest(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

bool equals_ascii_ci(std::string_view a, std::string_view b) { return same_digest(a, b); }

// Empty when the file can't be examined, a missing file included; download_file then starts from
// byte 0.
std::optional<std::uint64_t> length_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Sleeps in slices of at most 100 ms up to a deadline on the steady clock, so setting the system
// time doesn't change the wait. A replaced sleep takes over the whole wait.
void wait_for(std::chrono::milliseconds d) {
  if (download_seams().sleep) return download_seams().sleep(d);
  const auto until = std::chrono::steady_clock::now() + d;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), until - now));
}

struct Complete {};
// A failure that another request may cure; its message goes to the log and not to the caller.
struct Retry {
  std::string message;
  // True when the attempt wrote at least one byte; download_file then sets its failure count back
  // to 1 instead of raising it.
  bool progressed = false;
};
// A failure that ends download_file, which returns the message to its caller.
struct Final {
  std::string message;
};
using Attempt = std::variant<Complete, Retry, Final>;

// One request and what became of it. The partial file is open only while
// the body is written.
class AttemptRun {
 public:
  // Keeps references to the path and the progress function, so both must outlive the object.
  // `partial_length` must be the file's present length, because it becomes the resume offset.
  AttemptRun(const fs::path& partial, std::uint64_t partial_length, std::uint64_t expected,
             const DownloadProgressFn& progress)
      : partial_(partial), partial_length_(partial_length), expected_(expected), progress_(progress) {}
  ~AttemptRun() { close_file(); }

  // The order of the checks matters: a transport failure first, then an outcome set by the
  // callback, which ended the body early and would otherwise pass for a normal answer, and only
  // then the status.
  Attempt run(const UpdateHttp& http, std::string_view url) {
    // Identity encoding keeps offsets and byte counts those of the file itself, which resuming and
    // the size checks rely on.
    HttpRequest req{.url = std::string(url), .headers = {{"Accept-Encoding", "identity"}}, .body_cap = 0, .on_body = {},
                    .buffer_size = kBufferSize};
    // With 1000 bytes on disk this asks for "bytes=1000-", the first missing byte onwards.
    if (partial_length_ > 0) req.headers.push_back({"Range", "bytes=" + std::to_string(partial_length_) + "-"});
    req.on_body = [this](const HttpResponse& head, std::string_view chunk) { return body(head, chunk); };
    const HttpAgent agent = is_local_test_url(url) ? HttpAgent::LocalDownload : HttpAgent::Download;
    auto r = http.get(agent, req);
    if (!r) {
      close_file();
      if (r.error().https_only)
        return Final{"the download led to plain HTTP at " + std::string(display_host(r.error().url)) +
                     ", so it wasn't fetched"};
      return Retry{"couldn't connect: " + r.error().detail, wrote_};
    }
    if (outcome_) {
      close_file();
      return *outcome_;
    }
    const long status = r->status;
    if (status == 200 || status == 206) {
      // An empty body never reaches the callback, so the head is judged here; the fsync below
      // needs the file that decide opens.
      if (!decided_ && !decide(*r)) {
        close_file();
        return *outcome_;
      }
      // The bytes that came before the break stay in the file, and the next attempt resumes after
      // them.
      if (r->body_error) {
        ::fsync(fd_);
        close_file();
        return Retry{"the connection dropped: " + *r->body_error, wrote_};
      }
      if (::fsync(fd_) != 0) {
        // Saved first, because closing the file may overwrite errno.
        const int err = errno;
        close_file();
        return Final{"couldn't save the download (" + os_error_text(err) + ")"};
      }
      close_file();
      // Without a known total this check is skipped and the digest alone decides.
      if (total_ != 0 && done_ < total_)
        return Retry{"the connection closed early (" + std::to_string(done_) + " of " + std::to_string(total_) +
                         " bytes)",
                     wrote_};
      return Complete{};
    }
    if (status == 401 || status == 403) return Retry{"the server refused the download (HTTP " + std::to_string(status) + ")"};
    if (status == 404 || status == 410) return Final{"the file is no longer on the release page"};
    // The server has nothing from that offset on. Complete only means that no further request is
    // needed; download_file still compares the digest.
    if (status == 416 && partial_length_ > 0) return Complete{};
    return Retry{"HTTP " + std::to_string(status)};
  }

 private:
  // Returning false makes UpdateHttp::get stop reading; outcome_ then holds the reason for run.
  bool body(const HttpResponse& head, std::string_view chunk) {
    if (head.status != 200 && head.status != 206) return true;  // not ours to keep
    if (!decided_ && !decide(head)) return false;
    // Compares with the room left instead of adding, so nothing can wrap. With a limit of 100 and
    // 90 done, 10 more bytes pass, while 11 are refused before any is written.
    if (chunk.size() > limit_ - std::min(limit_, done_)) {
      outcome_ = Final{"the server sent more than the permitted size of " + std::to_string(limit_) + " bytes"};
      return false;
    }
    for (std::size_t off = 0; off < chunk.size();) {
      // write may take only part of the chunk, so the loop goes on from the offset reached.
      const ssize_t w = ::write(fd_, chunk.data() + off, chunk.size() - off);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        outcome_ = Final{"couldn't save the download (" + os_error_text(errno) + "). Is the disk full?"};
        return false;
      }
      off += static_cast<std::size_t>(w);
    }
    done_ += chunk.size();
    wrote_ = wrote_ || !chunk.empty();
    if (progress_) progress_({DownloadProgress::Phase::Receiving, done_, total_});
    return true;
  }

  // Reads the total and start from the head and opens the partial file;
  // false with the outcome set when the answer cannot be used.
  bool decide(const HttpResponse& head) {
    decided_ = true;
    std::uint64_t start = 0;
    std::optional<std::uint64_t> offered;
    if (head.status == 200) {
      if (auto len = head.header("content-length"))
        if (auto n = parse_decimal_u64(*len); n && *n > 0) offered = *n;
    } else {
      const auto unreadable = [this] {
        outcome_ = Retry{"the server sent an unreadable partial response"};
        return false;
      };
      // "bytes 500-999/2000" gives start 500 and size 2000. The end position isn't read, and "*"
      // as the size leaves `offered` empty.
      const auto range = head.header("content-range");
      if (!range) return unreadable();
      std::string text = trim_space(*range);
      if (!std::string_view(text).starts_with("bytes ")) return unreadable();
      const std::string_view rest = std::string_view(text).substr(6);
      const std::size_t slash = rest.find('/');
      if (slash == std::string_view::npos) return unreadable();
      const std::string_view span = rest.substr(0, slash);
      const std::size_t dash = span.find('-');
      if (dash == std::string_view::npos) return unreadable();
      const auto first = parse_decimal_u64(trim_space(span.substr(0, dash)));
      if (!first) return unreadable();
      start = *first;
      const std::string size_text = trim_space(rest.substr(slash + 1));
      if (size_text != "*") {
        const auto n = parse_decimal_u64(size_text);
        if (!n) return unreadable();
        offered = *n;
      }
    }
    // The release's size comes first, the server's fills in when the release lists none (0), and a
    // disagreement between the two is final.
    total_ = expected_;
    if (offered) {
      if (expected_ != 0 && *offered != expected_) {
        outcome_ = Final{"the server offered " + std::to_string(*offered) + " bytes, but the release lists " +
                         std::to_string(expected_)};
        return false;
      }
      total_ = *offered;
    }
    if (auto enc = head.header("content-encoding"); enc && !equals_ascii_ci(*enc, "identity")) {
      outcome_ = Final{"unexpected Content-Encoding '" + std::string(*enc) + "' on binary artifact download"};
      return false;
    }
    limit_ = total_ != 0 ? total_ : kUnknownSizeLimit;
    // A 206 that starts where the partial file ends is appended. A 200 carries the whole file, so
    // the old bytes must be cut away or they would stay in front of the new copy.
    if (head.status == 206 && start == partial_length_) {
      if (partial_length_ > limit_) {
        outcome_ = Final{"the download exceeds the permitted size of " + std::to_string(limit_) + " bytes"};
        return false;
      }
      fd_ = ::open(partial_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      done_ = partial_length_;
    } else {
      fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      done_ = 0;
    }
    if (fd_ < 0) {
      outcome_ = Final{"couldn't save the download (" + os_error_text(errno) + ")"};
      return false;
    }
    if (progress_) progress_({DownloadProgress::Phase::Receiving, start, total_});
    return true;
  }

  // Setting the descriptor to -1 lets run close early and the destructor call this again without
  // closing twice.
  void close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const fs::path& partial_;
  std::uint64_t partial_length_, expected_;
  const DownloadProgressFn& progress_;
  // decide runs once per attempt, at the first body chunk or, for an empty body, in run.
  bool decided_ = false, wrote_ = false;
  std::uint64_t total_ = 0, limit_ = kUnknownSizeLimit, done_ = 0;
  int fd_ = -1;
  std::optional<Attempt> outcome_;
};

}  // namespace

DownloadSeams& download_seams() {
  static DownloadSeams seams;
  return seams;
}

// The size in the name keeps a file published again at another size from resuming on the old
// bytes: app.bin at 1000 bytes gives app.bin.1000.part.
fs::path partial_download_path(const fs::path& destination, std::uint64_t expected_size) {
  return destination.parent_path() /
         (destination.filename().string() + "." + std::to_string(expected_size) + ".part");
}

void remove_download(const fs::path& destination, std::uint64_t expected_size) {
  std::error_code ec;
  fs::remove(partial_download_path(destination, expected_size), ec);
  fs::remove(destination, ec);
}

std::expected<std::string, std::string> sha256_file_hex(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The context frees itself but the descriptor doesn't, so each return after the open closes it
  // by hand.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    return std::unexpected(std::string("the digest could not be started"));
  }
  unsigned char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(os_error_text(err));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    // The high half of the byte goes first: 0xA7 becomes "a7".
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

std::expected<void, std::string> download_file(const UpdateHttp& http, std::string_view url,
                                               const fs::path& destination, std::uint64_t expected,
                                               std::string_view digest, const DownloadProgressFn& progress) {
  if (!hex_digest(digest))
    return std::unexpected(std::string("the release publishes no valid checksum for this file, so it wasn't downloaded"));
  if (destination.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return std::unexpected("couldn't create " + destination.parent_path().string() + " (" + ec.message() + ")");
  }
  const std::string host(display_host(url));

  // Already here: keep it, marked as just used.
  if (struct stat st {}; ::stat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // If the file can't be opened for writing or its time can't be set, the kept copy isn't used
    // and the download goes ahead. UTIME_OMIT leaves the access time alone.
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
    bool touched = false;
    if (fd >= 0) {
      const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
      touched = ::futimens(fd, times) == 0;
      touched = ::close(fd) == 0 && touched;
    }
    if (touched) {
      if (auto d = sha256_file_hex(destination); d && same_digest(*d, digest)) {
        if (progress) progress({DownloadProgress::Phase::Receiving, expected, expected});
        return {};
      }
    }
  }

  const fs::path partial = partial_download_path(destination, expected);
  const auto fail = [&](std::string message) -> std::unexpected<std::string> {
    update_log(LogLevel::Warning, kTarget, "download of " + host + " failed: " + message);
    return std::unexpected(std::move(message));
  };
  // Failures in a row, counted afresh from 1 after an attempt that wrote something.
  std::uint32_t attempts = 0;
  bool retried_checksum = false;
  for (;;) {
    const std::uint64_t have = length_of(partial).value_or(0);
    if (attempts > 7) {
      update_log(LogLevel::Warning, kTarget,
                 host + ": no progress after " + std::to_string(attempts) + " attempts; pausing");
      return std::unexpected(std::string("paused"));
    }
    if (attempts >= 1) {
      if (progress) progress({DownloadProgress::Phase::Waiting, have, expected});
      // The waits run 1, 2, 4, 8 and 16 seconds, then 30 for the sixth and seventh failures, since
      // 1 << 5 is 32 and the cap is 30.
      const std::uint32_t exponent = std::min<std::uint32_t>(attempts - 1, 5);
      wait_for(std::chrono::seconds(std::min<std::uint32_t>(1u << exponent, 30)));
    }
    // A full partial file goes straight to the digest without a request, as after a stop between
    // the last byte and the rename.
    bool complete = expected != 0 && have == expected;
    if (expected != 0 && have > expected) {
      std::error_code ec;
      fs::remove(partial, ec);
      // Must end the call, because `continue` would meet the same oversized file again.
      if (ec) return fail("couldn't save the download (" + ec.message() + ")");
      continue;
    }
    if (!complete) {
      AttemptRun attempt(partial, have, expected, progress);
      Attempt a = attempt.run(http, url);
      if (auto* f = std::get_if<Final>(&a)) return fail(std::move(f->message));
      if (auto* r = std::get_if<Retry>(&a)) {
        update_log(LogLevel::Info, kTarget, host + ": " + r->message + "; retrying");
        // One and not zero after progress, so a connection that keeps dropping still waits a
        // second before each new request.
        attempts = r->progressed ? 1 : attempts + 1;
        continue;
      }
    }
    if (auto d = sha256_file_hex(partial); d && same_digest(*d, digest)) {
      std::error_code ec;
      fs::rename(partial, destination, ec);
      if (ec) return fail("couldn't save the download (" + ec.message() + ")");
      return {};
    }
    std::error_code ec;
    // Resuming would keep the wrong bytes, so the file goes. One full new download is allowed; a
    // second mismatch ends the call.
    fs::remove(partial, ec);
    if (retried_checksum) return std::unexpected(std::string(kChecksumMismatch));
    retried_checksum = true;
    update_log(LogLevel::Warning, kTarget, "checksum mismatch for " + host + "; downloading again from the start");
    attempts = 0;
  }
}

}  // namespace vrell::update
