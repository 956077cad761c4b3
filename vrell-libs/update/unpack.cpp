/*
 * Unpacks a gzip-compressed tar archive into a staging folder and finds the release inside it. The
 * header scan walks the raw tar blocks and refuses bad sizes and oversized metadata records; the
 * unpack doesn't call it, so a caller who wants those checks runs it first. The unpack inflates on
 * a second thread, passes the bytes through a bounded queue to a libarchive reader, and moves each
 * entry's path below the staging folder before a disk writer creates it. Folders are written last.
 * A failed unpack leaves its partial folder for the caller to remove.
 */
#include "vrell-libs/update/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/child_process.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "vrell_update::install::linux";
constexpr std::size_t kBlock = 512;
constexpr std::size_t kChunk = std::size_t{1} << 16;

// The archive file through a decoder of its first gzip member, ending after
// the allowance. Reads give the bytes read (0 at the end) or an error text.
class GzipStream {
 public:
  GzipStream() = default;
  // A copy would close the descriptor and end the inflater a second time.
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  ~GzipStream() {
    if (inflating_) inflateEnd(&z_);
    if (fd_ >= 0) ::close(fd_);
  }

  // The system's text when the file cannot be opened.
  std::expected<void, std::string> open(const fs::path& path, std::uint64_t allowance) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return std::unexpected(os_error_text(errno));
    // Adding 16 makes zlib accept only a gzip wrapper. If this fails, inflating_ stays false and
    // the destructor just closes the file.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) return std::unexpected(std::string("couldn't start the decoder"));
    inflating_ = true;
    left_ = allowance;
    return {};
  }

  std::expected<std::size_t, std::string> read(char* out, std::size_t size) {
    // The end of the data and a spent allowance both read as 0; allowance_used_up() tells them
    // apart.
    if (ended_ || left_ == 0 || size == 0) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(want, std::numeric_limits<uInt>::max()));
    const auto produced = [&] { return static_cast<std::size_t>(reinterpret_cast<char*>(z_.next_out) - out); };
    for (;;) {
      // zlib keeps its position in the input buffer between calls, so it is refilled only when
      // empty. A file that stops before the gzip end marker is an error, not an end.
      if (z_.avail_in == 0) {
        ssize_t n = 0;
        do n = ::read(fd_, in_.data(), in_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) return std::unexpected(os_error_text(errno));
        if (n == 0) return std::unexpected(std::string("the archive's compressed data ends early"));
        z_.next_in = reinterpret_cast<Bytef*>(in_.data());
        z_.avail_in = static_cast<uInt>(n);
      }
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        ended_ = true;  // later members are not read
        break;
      }
      if (r != Z_OK && r != Z_BUF_ERROR)
        return std::unexpected(z_.msg != nullptr ? std::string(z_.msg) : "the archive isn't valid gzip data");
      // Input can be consumed without any output, for instance by the gzip header. The loop then
      // goes on, since returning 0 would mean the end.
      if (produced() > 0) break;
    }
    const std::size_t got = produced();
    left_ -= got;
    return got;
  }

  // Reads until `size` bytes or the end; an error only when nothing more
  // could be read because of it.
  std::expected<std::size_t, std::string> read_full(char* out, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
      auto n = read(out + have, size - have);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      have += *n;
    }
    return have;
  }

  // Also true when the data ends exactly on the allowance, so a stream has to be shorter than the
  // allowance to stay below it.
  bool allowance_used_up() const { return left_ == 0; }

 private:
  int fd_ = -1;
  z_stream z_{};
  bool inflating_ = false;
  bool ended_ = false;
  std::uint64_t left_ = 0;
  std::array<char, kChunk> in_{};
};

// The size field of a tar header (bytes 124-135).
std::optional<std::uint64_t> header_size(const unsigned char* h) {
  const unsigned char* f = h + 124;
  if ((f[0] & 0x80) != 0) {
    // The high bit marks a big-endian binary number. It is accepted when the first four bytes hold
    // nothing else, so the value fits the eight bytes read below; a negative number is refused
    // here.
    if ((f[0] & 0x7f) != 0 || f[1] != 0 || f[2] != 0 || f[3] != 0) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 4; i < 12; ++i) v = (v << 8) | f[i];
    return v;
  }
  const std::string_view raw(reinterpret_cast<const char*>(f), 12);
  if (utf8_lossy(raw) != raw) return std::nullopt;
  std::size_t b = 0, e = raw.size();
  while (b < e && (raw[b] == ' ' || raw[b] == '\0')) ++b;
  while (e > b && (raw[e - 1] == ' ' || raw[e - 1] == '\0')) --e;
  std::string_view digits = raw.substr(b, e - b);
  // A blank field counts as size 0, but a sign without digits is refused.
  if (digits.empty()) return 0;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // The text form is octal: "00000001750" reads as 1000.
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '7') return std::nullopt;
    if (v > (std::numeric_limits<std::uint64_t>::max() >> 3)) return std::nullopt;
    v = (v << 3) | static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// GNU long link targets and names (K, L) and pax headers (g, x), which describe other entries
// instead of being files themselves.
bool is_metadata_type(unsigned char t) { return t == 'K' || t == 'L' || t == 'g' || t == 'x'; }

// The components of an archive path, without empty and "." ones; none when
// the path is absolute or holds "..".
std::optional<std::vector<std::string_view>> safe_components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // Refused even where the path would stay inside, as in "a/../b", because its meaning on disk
    // changes when "a" is a link.
    if (part == "..") return std::nullopt;
    parts.push_back(part);
  }
  return parts;
}

enum class Lstat { Missing, Link, Folder, Other };

Lstat lstat_kind(const fs::path& p) {
  struct stat st {};
  // Any failure of lstat counts as Missing, not just an absent name.
  if (::lstat(p.c_str(), &st) != 0) return Lstat::Missing;
  if (S_ISLNK(st.st_mode)) return Lstat::Link;
  return S_ISDIR(st.st_mode) ? Lstat::Folder : Lstat::Other;
}

// The path inside `staging`, when no folder on the way to it is a symbolic
// link; a link in its own place is removed (the entry replaces it).
std::optional<fs::path> contained_path(const fs::path& staging, std::string_view archive_path, bool replace_link) {
  const auto parts = safe_components(archive_path);
  if (!parts) return std::nullopt;
  fs::path p = staging;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    p /= std::string((*parts)[i]);
    // The last component is left to the caller or the replacement below. With "a" a link, the
    // entry "a/b" is refused, while an entry "a" may take the link's place.
    if (i + 1 == parts->size()) break;
    const Lstat k = lstat_kind(p);
    if (k == Lstat::Link) return std::nullopt;
    // Nothing can exist below a missing folder, so the remaining components are joined without
    // looking.
    if (k == Lstat::Missing) {
      for (std::size_t j = i + 1; j < parts->size(); ++j) p /= std::string((*parts)[j]);
      return p;
    }
  }
  if (replace_link && !parts->empty() && lstat_kind(p) == Lstat::Link) ::unlink(p.c_str());
  return p;
}

// Readers and writers are the same C type, so the deleter is what ties each to its own free
// function.
struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The decompressed stream for the tar reader, decoded ahead on a thread of
// its own so that inflating and writing files overlap (decoded in line when
// no thread can be started).
class Feed {
 public:
  // Keeps a reference, so the stream must outlive the feed. Between start() and stop() the worker
  // alone may touch it.
  explicit Feed(GzipStream& stream) : stream_(stream) {}
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;
  ~Feed() { stop(); }

  void start() {
    try {
      worker_ = std::thread([this] {
        olv::set_current_thread_name("archive-decode");
        produce();
      });
    } catch (const std::system_error&) {
      in_line_ = true;
    }
  }
  // Ends the decoding; the stream may be looked at afterwards.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock, so the worker can't miss it between testing its condition and going to
      // sleep.
      stopping_ = true;
    }
    changed_.notify_all();
    // The test lets stop() run twice, as it does when unpack_archive calls it and the destructor
    // follows. Joining waits at most for the chunk in work.
    if (worker_.joinable()) worker_.join();
  }

  la_ssize_t read(archive* a, const void** out) {
    if (in_line_) {
      current_.resize(kChunk);
      auto n = stream_.read(current_.data(), current_.size());
      if (!n) return fail(a, n.error());
      *out = current_.data();
      return static_cast<la_ssize_t>(*n);
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || done_; });
    // Queued chunks go out before the error or the end is reported, so the reader gets all that
    // was decoded before a failure.
    if (ready_.empty()) {
      if (error_) return fail(a, *error_);
      return 0;
    }
    // Kept in a member because libarchive goes on using the block after this call returns, until
    // it asks for the next one.
    current_ = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    *out = current_.data();
    return static_cast<la_ssize_t>(current_.size());
  }

 private:
  static constexpr std::size_t kAhead = 8;                      // chunks decoded ahead
  // 256 KiB; eight queued chunks make 2 MiB, beside the one being filled and the one being read.
  static constexpr std::size_t kBigChunk = std::size_t{1} << 18;

  static la_ssize_t fail(archive* a, const std::string& why) {
    // The text goes in through "%s", as it may hold a percent sign itself.
    archive_set_error(a, EIO, "%s", why.c_str());
    return -1;
  }

  void produce() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Only this thread adds chunks, so the room found here is still there after the lock is
        // released and the chunk is filled.
        changed_.wait(lock, [&] { return stopping_ || ready_.size() < kAhead; });
        if (stopping_) break;
      }
      std::vector<char> chunk(kBigChunk);
      std::size_t have = 0;
      std::optional<std::string> error;
      while (have < chunk.size()) {
        auto n = stream_.read(chunk.data() + have, chunk.size() - have);
        if (!n) {
          error = std::move(n.error());
          break;
        }
        if (*n == 0) break;
        have += *n;
      }
      chunk.resize(have);
      // The loop above stops short only at the end or on an error. Data of exactly 256 KiB
      // therefore takes a second round that decodes nothing.
      const bool last = error || have < kBigChunk;
      {
        std::lock_guard lock(mutex_);
        // An empty chunk must not be queued: its size 0 would tell the reader that the data has
        // ended and hide an error.
        if (have > 0) ready_.push_back(std::move(chunk));
        if (last) {
          error_ = std::move(error);
          done_ = true;
        }
      }
      changed_.notify_all();
      if (last) return;
    }
    std::lock_guard lock(mutex_);
    done_ = true;
  }

  GzipStream& stream_;
  std::thread worker_;
  bool in_line_ = false;
  std::vector<char> current_;
  std::mutex mutex_;
  // Serves both directions, a chunk added and a place freed, which is why each side waits with its
  // own condition.
  std::condition_variable changed_;
  std::deque<std::vector<char>> ready_;
  // Set together with done_ under the lock, and looked at once the queue is empty.
  std::optional<std::string> error_;
  bool done_ = false;
  bool stopping_ = false;
};

la_ssize_t feed_read(archive* a, void* data, const void** out) { return static_cast<Feed*>(data)->read(a, out); }

std::string error_of(archive* a) {
  const char* s = archive_error_string(a);
  return s != nullptr ? s : "unknown error";
}

// Points the entry at its place inside the staging folder; false when it
// must be skipped.
bool place_entry(archive_entry* e, const fs::path& staging) {
  const mode_t type = archive_entry_filetype(e);
  if (type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK) return false;
  const char* name = archive_entry_pathname(e);
  if (name == nullptr) return false;
  // A hard link names another archive member, so its target is moved below the staging folder like
  // the entry's own name. A symbolic link keeps its target as written; it is paths leading through
  // it that are refused.
  const char* link = archive_entry_hardlink(e);
  std::optional<fs::path> target;
  if (link != nullptr) {
    target = contained_path(staging, link, false);
    // A hard link to a link would be written through when it has data.
    if (!target || lstat_kind(*target) == Lstat::Link) return false;
  }
  // Comes after the target's checks because it may delete a link in the entry's place, and a
  // refused hard link should change nothing.
  const std::optional<fs::path> where = contained_path(staging, name, true);
  if (!where) return false;
  archive_entry_copy_pathname(e, where->c_str());
  if (target) archive_entry_copy_hardlink(e, target->c_str());
  // Mode 04755 becomes 0755; the sticky bit stays.
  archive_entry_set_perm(e, archive_entry_perm(e) & ~static_cast<mode_t>(S_ISUID | S_ISGID));
  return true;
}

// Writes the entry (and its data from the reader, when given); the writer's
// or the reader's error text.
std::expected<void, std::string> write_entry(archive* writer, archive_entry* e, archive* reader) {
  // libarchive's codes fall as the trouble grows, so this comparison lets warnings pass and stops
  // at failed and fatal results.
  if (archive_write_header(writer, e) < ARCHIVE_WARN) return std::unexpected(error_of(writer));
  if (reader != nullptr && archive_entry_size(e) > 0) {
    for (;;) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(reader, &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) return std::unexpected(error_of(reader));
      // Passing the offset on keeps the gaps of a sparse file in place.
      if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
        return std::unexpected(error_of(writer));
    }
  }
  if (archive_write_finish_entry(writer) < ARCHIVE_WARN) return std::unexpected(error_of(writer));
  return {};
}

}  // namespace

// One object for the whole process; the scan and the unpack read the allowance from it at each
// call, so a change holds for later ones.
UnpackSeams& unpack_seams() {
  static UnpackSeams seams;
  return seams;
}

// The process number keeps two running instances apart: id "app" in process 41 gives
// "app.standalone.41". Calls within one process share the folder.
fs::path staging_folder_path(const fs::path& cache, std::string_view app_id) {
  return cache / (std::string(app_id) + ".standalone." + std::to_string(::getpid()));
}

std::expected<void, std::string> scan_archive_headers(const fs::path& archive) {
  GzipStream stream;
  if (auto opened = stream.open(archive, unpack_seams().stream_allowance); !opened) return opened;
  std::array<char, kChunk> buf{};
  for (;;) {
    auto got = stream.read_full(buf.data(), kBlock);
    if (!got || *got < kBlock) return {};  // the unpack reports damage itself
    const auto* h = reinterpret_cast<const unsigned char*>(buf.data());
    // The scan takes a single block of zeros as the end of the archive.
    if (std::all_of(h, h + kBlock, [](unsigned char c) { return c == 0; })) return {};
    const std::optional<std::uint64_t> size = header_size(h);
    if (!size) return std::unexpected(std::string("invalid tar header"));
    // Byte 156 is the type flag. Only metadata records are limited here; the sizes of entries are
    // summed up in unpack_archive.
    if (is_metadata_type(h[156]) && *size > kArchiveMaxMetadataRecord)
      return std::unexpected(std::string("archive has an oversized metadata record"));
    // File data fills whole blocks, so 1000 bytes take (1000 + 511) / 512 * 512 = 1024. Sizes near
    // the maximum are pinned to it, as the sum would wrap.
    std::uint64_t skip = *size > std::numeric_limits<std::uint64_t>::max() - (kBlock - 1)
                             ? std::numeric_limits<std::uint64_t>::max()
                             : (*size + kBlock - 1) / kBlock * kBlock;
    while (skip > 0) {
      auto n = stream.read(buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(skip, buf.size())));
      if (!n) return std::unexpected(n.error());
      if (*n == 0) return {};
      skip -= *n;
    }
  }
}

std::expected<void, std::string> unpack_archive(const fs::path& archive_path, const fs::path& staging) {
  remove_staging_folder(staging);  // a link there goes itself, unfollowed
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected("couldn't create " + staging.string() + " (" + ec.message() + ")");
  // Entries are written below the real path, so that the writer's link
  // checks never meet a link above the staging folder.
  const fs::path root = fs::canonical(staging, ec);
  if (ec) return std::unexpected("couldn't create " + staging.string() + " (" + ec.message() + ")");

  auto stream = std::make_unique<GzipStream>();
  if (auto opened = stream->open(archive_path, unpack_seams().stream_allowance); !opened) return opened;
  // Declared after the stream and before the reader: the reader goes first,
  // then the decoding thread, then the stream it reads.
  Feed feed(*stream);
  std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
  std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
  if (!reader || !writer) return std::unexpected("invalid tar entry (" + os_error_text(ENOMEM) + ")");
  // Only the tar format is enabled and no decompression, since the feed already delivers inflated
  // bytes.
  archive_read_support_format_tar(reader.get());
  // The two SECURE flags make the writer repeat the link and ".." checks at the moment of writing.
  // Without an owner flag, the files belong to the user running this.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  // Has to come before the first read, which would otherwise wait for a chunk that nobody makes.
  feed.start();
  if (archive_read_open(reader.get(), &feed, nullptr, feed_read, nullptr) != ARCHIVE_OK)
    return std::unexpected("invalid tar entry (" + error_of(reader.get()) + ")");

  std::uint64_t entries = 0, declared = 0, skipped = 0;
  std::vector<std::pair<std::string, std::unique_ptr<archive_entry, EntryFree>>> folders;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(reader.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return std::unexpected("invalid tar entry (" + error_of(reader.get()) + ")");
    if (++entries > kArchiveMaxEntries) return std::unexpected(std::string("archive has too many entries"));
    const la_int64_t size = archive_entry_size_is_set(e) != 0 ? archive_entry_size(e) : 0;
    const std::uint64_t add = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // Pinned at the maximum, so huge sizes can't wrap the sum back below the limit. Folders and
    // entries skipped later count as well, and the check comes before the entry's data is written.
    declared = add > std::numeric_limits<std::uint64_t>::max() - declared ? std::numeric_limits<std::uint64_t>::max()
                                                                          : declared + add;
    if (declared > kArchiveMaxUnpackedSize)
      return std::unexpected(std::string("archive exceeds maximum unpacked size"));
    if (archive_entry_filetype(e) == AE_IFDIR) {
      const char* name = archive_entry_pathname(e);
      // The reader reuses its entry at the next header, so keeping one needs a clone. Files
      // arriving before their folder is written get their parents made by the writer.
      std::unique_ptr<archive_entry, EntryFree> copy(archive_entry_clone(e));
      if (!copy) return std::unexpected("couldn't unpack archive directory (" + os_error_text(ENOMEM) + ")");
      folders.emplace_back(name != nullptr ? name : "", std::move(copy));
      continue;
    }
    if (!place_entry(e, root)) {
      ++skipped;
      continue;
    }
    if (auto w = write_entry(writer.get(), e, reader.get()); !w)
      return std::unexpected("couldn't unpack archive entry (" + w.error() + ")");
  }
  // Deepest first, so that a folder's own mode (read-only, say) comes after
  // everything inside it.
  std::ranges::stable_sort(folders, [](const auto& a, const auto& b) { return a.first > b.first; });
  // In descending order "a/b" comes before "a", as a name sorts after its own prefix. Stable
  // sorting applies a folder listed twice in archive order.
  for (auto& [name, e] : folders) {
    // Placed only now, because entries written since the folder was read may have put a link on
    // its way.
    if (!place_entry(e.get(), root)) {
      ++skipped;
      continue;
    }
    if (auto w = write_entry(writer.get(), e.get(), nullptr); !w)
      return std::unexpected("couldn't unpack archive directory (" + w.error() + ")");
  }
  // The writer puts off some folder modes and times until it is closed, so a failure here counts
  // as a failed unpack.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN)
    return std::unexpected("couldn't unpack archive directory (" + error_of(writer.get()) + ")");
  archive_read_close(reader.get());
  if (skipped > 0)
    update_log(LogLevel::Warning, kLogTarget,
               "skipped " + std::to_string(skipped) +
                   " archive entries that lead outside the staging folder or aren't files, folders or links");
  feed.stop();
  // To the reader a spent allowance looks like the end of the data, so a cut between two entries
  // could pass for a whole archive. The worker changes this counter, hence stop() first.
  if (stream->allowance_used_up()) return std::unexpected(std::string("archive exceeds maximum size"));
  return {};
}

// A single real folder at the top, such as "app-1.2", is the root. With no entry, several entries,
// or a lone file or link, it is the staging folder itself.
std::expected<fs::path, std::string> find_release_root(const fs::path& staging) {
  std::error_code ec;
  fs::directory_iterator it(staging, ec);
  if (ec) return std::unexpected(ec.message());
  std::optional<fs::path> only;
  std::size_t count = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    ++count;
    only = it->path();
    if (count > 1) break;
  }
  if (count == 1 && lstat_kind(*only) == Lstat::Folder) return *only;
  return staging;
}

void remove_staging_folder(const fs::path& staging) {
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (!ec) return;
  if (lstat_kind(staging) == Lstat::Missing) return;
  // The first attempt can fail on folders whose mode forbids listing or deleting. Each is opened
  // up before its children are looked for, since they can't be reached earlier.
  std::vector<fs::path> stack{staging};
  while (!stack.empty()) {
    const fs::path p = std::move(stack.back());
    stack.pop_back();
    // chmod follows links, so anything but a real folder is passed over and nothing outside the
    // tree changes its mode.
    if (lstat_kind(p) != Lstat::Folder) continue;
    ::chmod(p.c_str(), 0700);
    fs::directory_iterator it(p, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code tec;
      if (it->symlink_status(tec).type() == fs::file_type::directory && !tec) stack.push_back(it->path());
    }
  }
  // What still can't be removed stays, and the caller isn't told.
  fs::remove_all(staging, ec);
}

}  // namespace vrell::update
