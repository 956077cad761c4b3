/*
 * Wraps libzip for reading an archive held in memory and for building one in memory, with failures
 * returned as texts instead of libzip's codes. A ZipReader owns the archive handle and hands out
 * entry readers that pull data through it, so it must stay open while they are in use. A ZipWriter
 * collects directories and files; nothing is compressed or laid out until finish closes the
 * archive, after which the result is read back from the source the writer kept. Byte spans are not
 * copied on the way in: the caller's memory must last as long as the reader, or until finish
 * returns.
 */
#include "formats/archive/zip.hpp"

#include <zip.h>

#include <new>
#include <utility>

namespace olv {

namespace {

std::string strerror_of(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? std::string(text) : std::string("unknown error");
}

// The text shown for a ZIP reader or writer failure.
std::string zip_text(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC:
      return "Invalid checksum";
    case ZIP_ER_NOENT:
      return "specified file not found in archive";
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "provided password is incorrect";
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_CLOSE:
    case ZIP_ER_OPEN:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_REMOVE:
    case ZIP_ER_RENAME:
      return "i/o error";
    case ZIP_ER_MEMORY:
      return "out of memory";
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_OPNOTSUPP:
      return "unsupported Zip archive: " + strerror_of(error);
    // Codes not listed, such as ZIP_ER_NOZIP and ZIP_ER_INCONS, are taken as a malformed archive,
    // with libzip's own text added to tell them apart.
    default:
      return "invalid Zip archive: " + strerror_of(error);
  }
}

std::string zip_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_text(&error);
  zip_error_fini(&error);
  return text;
}

// Unix file type bits of a mode.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kSymlinkType = 0120000;

}  // namespace

// Discarding closes the archive without writing anything, which is all that a read-only one needs.
void ZipReader::Close::operator()(zip* archive) const noexcept { zip_discard(archive); }
void ZipEntryReader::Close::operator()(zip_file* file) const noexcept { zip_fclose(file); }

ZipReader::~ZipReader() = default;
ZipEntryReader::~ZipEntryReader() = default;

std::expected<ZipReader, std::string> ZipReader::open(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it reads straight from `bytes` for as long as the
  // archive is open.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = zip_text(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  // ZIP_CHECKCONS makes libzip run additional consistency checks on the archive's structure and
  // refuse it when they fail.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    // libzip takes over the source only when opening succeeds, so after a failure it has to be
    // freed here; freeing it after a success would release it twice.
    zip_source_free(source);
    std::string text = zip_text(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  zip_error_fini(&error);
  return ZipReader(archive);
}

std::uint64_t ZipReader::entry_count() const noexcept {
  const zip_int64_t n = zip_get_num_entries(archive_.get(), 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::expected<ZipEntryInfo, std::string> ZipReader::entry(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_.get(), index, 0, &st) != 0)
    return std::unexpected(zip_text(zip_get_error(archive_.get())));
  ZipEntryInfo info;
  // libzip marks which fields it could fill; the others keep the defaults of ZipEntryInfo.
  if (st.valid & ZIP_STAT_NAME) info.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
  if (st.valid & ZIP_STAT_COMP_METHOD) info.method = st.comp_method;
  info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  // The upper 16 bits hold a Unix mode only when the entry says it was made on Unix. Attributes
  // 0xA1FF0000 give the mode 0120777, whose type bits 0120000 mean a symbolic link.
  if (zip_file_get_external_attributes(archive_.get(), index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
    info.symlink = ((attributes >> 16) & kTypeMask) == kSymlinkType;
  return info;
}

std::expected<std::uint64_t, std::string> ZipReader::locate(std::string_view name) const {
  const std::string z(name);
  // libzip takes a C string, so a name with a NUL inside would be cut there and could match a
  // different, shorter entry.
  if (z.size() != name.size() || z.find('\0') != std::string::npos) return std::unexpected(zip_text(ZIP_ER_NOENT));
  const zip_int64_t index = zip_name_locate(archive_.get(), z.c_str(), 0);
  if (index < 0) return std::unexpected(zip_text(ZIP_ER_NOENT));
  return static_cast<std::uint64_t>(index);
}

std::expected<ZipEntryReader, std::string> ZipReader::open_entry(std::uint64_t index) const {
  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (!file) return std::unexpected(zip_text(zip_get_error(archive_.get())));
  return ZipEntryReader(file);
}

std::expected<std::size_t, std::string> ZipEntryReader::read(std::span<std::uint8_t> out) {
  // May deliver fewer bytes than asked for; 0 means the end of the entry, so callers read on until
  // they see it.
  const zip_int64_t n = zip_fread(file_.get(), out.data(), out.size());
  if (n < 0) return std::unexpected(zip_text(zip_file_get_error(file_.get())));
  return static_cast<std::size_t>(n);
}

// Owns both handles until finish or destruction. An archive still open here was never closed
// successfully, and discarding it also drops its own reference to the source; the second reference
// is released separately.
struct ZipWriter::State {
  zip_source_t* source = nullptr;  // the archive's bytes, kept past closing
  zip_t* archive = nullptr;
  ~State() {
    if (archive) zip_discard(archive);
    if (source) zip_source_free(source);
  }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, std::string> ZipWriter::create() {
  auto state = std::make_unique<State>();
  zip_error_t error;
  zip_error_init(&error);
  state->source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (state->source) {
    // Closing or discarding the archive releases its reference to the source. Without this extra
    // one the finished bytes would be gone before finish could read them.
    zip_source_keep(state->source);  // one reference for the archive, one for us
    // ZIP_TRUNCATE starts a new archive without looking at the buffer's present, empty contents.
    state->archive = zip_open_from_source(state->source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!state->archive) zip_source_free(state->source);  // the archive's reference
  }
  if (!state->archive) {
    std::string text = zip_text(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  zip_error_fini(&error);
  return ZipWriter(std::move(state));
}

namespace {

std::expected<void, std::string> finish_entry(zip_t* archive, zip_int64_t index, std::uint32_t mode, bool deflate) {
  // The chain stops at the first call that fails, so the error fetched from the archive belongs to
  // that call. The mode goes into the upper 16 bits, where ZipReader::entry looks for it. The date
  // 0x0021 packs year 0 (1980), month 1 and day 1, and with time 0 it keeps the clock out of the
  // output.
  const bool ok =
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               deflate ? 6 : 0) == 0 &&
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16) == 0 &&
      zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), 0, 0x0021, 0) == 0;
  if (!ok) return std::unexpected(zip_text(zip_get_error(archive)));
  return {};
}

}  // namespace

std::expected<void, std::string> ZipWriter::add_directory(std::string_view name) {
  const std::string z(name);
  const zip_int64_t index = zip_dir_add(state_->archive, z.c_str(), ZIP_FL_ENC_UTF_8);
  if (index < 0) return std::unexpected(zip_text(zip_get_error(state_->archive)));
  return finish_entry(state_->archive, index, 040755, false);
}

std::expected<void, std::string> ZipWriter::add_file(std::string_view name, std::span<const std::uint8_t> bytes,
                                                     bool deflate) {
  const std::string z(name);
  // Only the address is stored; the bytes are read when finish closes the archive.
  zip_source_t* data = zip_source_buffer(state_->archive, bytes.data(), bytes.size(), 0);
  if (!data) return std::unexpected(zip_text(zip_get_error(state_->archive)));
  const zip_int64_t index = zip_file_add(state_->archive, z.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive owns the source only once the entry has been added; after a failure it is still
    // ours to free.
    zip_source_free(data);
    return std::unexpected(zip_text(zip_get_error(state_->archive)));
  }
  return finish_entry(state_->archive, index, 0100644, deflate);
}

std::expected<std::vector<std::uint8_t>, std::string> ZipWriter::finish() && {
  State& s = *state_;
  // The entries are compressed and written here. A failed close leaves the archive open, and State
  // then discards it; a successful one frees the handle, so the pointer is cleared to keep State
  // from touching it again.
  if (zip_close(s.archive) != 0) return std::unexpected(zip_text(zip_get_error(s.archive)));
  s.archive = nullptr;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_open(s.source) != 0) return std::unexpected(zip_text(zip_source_error(s.source)));
  std::expected<std::vector<std::uint8_t>, std::string> out;
  try {
    if (zip_source_stat(s.source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      out = std::unexpected(zip_text(zip_source_error(s.source)));
    } else {
      out->resize(st.size);
      const zip_int64_t n = zip_source_read(s.source, out->data(), out->size());
      // A short read counts as a failure, so a truncated archive is never returned.
      if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) out = std::unexpected(zip_text(ZIP_ER_READ));
    }
  } catch (const std::bad_alloc&) {
    // Catching this here, rather than letting it pass, means the source is closed on every path
    // once it has been opened.
    out = std::unexpected(zip_text(ZIP_ER_MEMORY));
  }
  zip_source_close(s.source);
  return out;
}

}  // namespace olv
