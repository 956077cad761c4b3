// File dialog requests, filters, replies and workers.
#include "vrell-libs/dialogs/file_dialog.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "core/child_process.hpp"
#include "core/text.hpp"

namespace vrell {

namespace {

// UTF-16 of UTF-8 text; invalid bytes become U+FFFD.
std::u16string to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const olv::Utf8Char d = olv::decode_utf8(s, i);
    const char32_t c = d.length == 0 ? 0xFFFD : d.code;
    // A byte that can't be decoded still moves the index by one, otherwise the loop would never
    // end.
    i += d.length == 0 ? 1 : d.length;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Code points above U+FFFF need a surrogate pair. U+1F600 leaves 0xF600 after the
      // subtraction; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    olv::append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

// Full Unicode case mapping (root locale) of UTF-16 text.
std::u16string map_case(const std::u16string& s, bool upper) {
  // Case mapping can lengthen text ("ß" becomes "SS"), by up to three units for one. The extra
  // four keep the buffer non-empty for empty input.
  std::u16string out(s.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const auto* src = reinterpret_cast<const UChar*>(s.data());
  auto* dst = reinterpret_cast<UChar*>(out.data());
  const int32_t cap = static_cast<int32_t>(out.size());
  const int32_t n = static_cast<int32_t>(s.size());
  const int32_t len = upper ? u_strToUpper(dst, cap, src, n, "", &status) : u_strToLower(dst, cap, src, n, "", &status);
  // A failed mapping gives the text back unchanged, so callers get a usable extension either way.
  if (U_FAILURE(status) || len > cap) return s;
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// Tells whether a case-blind pattern is worth building: true for "7z", false for "001" and for
// empty text.
bool has_alphabetic(const std::u16string& s) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  }
  return false;
}

// Keeps the first of equal entries and their order; empty ones are dropped here, so callers need
// not test for them.
void append_unique(std::vector<std::string>& out, std::string entry) {
  if (!entry.empty() && std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(std::move(entry));
}

}  // namespace

// Works on its own copy and returns it, so calls can be chained.
FileDialogRequest file_dialog_add_filter(FileDialogRequest request, std::string_view name,
                                         const std::vector<std::string>& extensions) {
  request.filters.push_back(FileFilter{std::string(name), extensions});
  return request;
}

// "JPG" gives "jpg", "JPG" and "[jJ][pP][gG]"; "7z" gives "7z", "7Z" and "7[zZ]"; "001" gives just
// itself, since both cases are equal and it has no letter.
std::vector<std::string> dialog_file_filters(const FileFilter& filter) {
  std::vector<std::string> out;
  for (std::string_view e : filter.extensions) {
    while (!e.empty() && e.front() == '.') e.remove_prefix(1);
    const std::u16string lower = map_case(to_utf16(e), false);
    const std::u16string upper = map_case(lower, true);
    append_unique(out, to_utf8(lower));
    append_unique(out, to_utf8(upper));
    // An extension with glob characters of its own is left without the pattern, because they would
    // mix with the brackets added below.
    if (!has_alphabetic(lower) || lower.find_first_of(u"*?[\\]") != std::u16string::npos) continue;
    std::string pattern;
    for (std::size_t i = 0; i < lower.size();) {
      const std::size_t start = i;
      UChar32 c;
      U16_NEXT(lower.data(), i, lower.size(), c);
      const std::u16string one = lower.substr(start, i - start);
      const std::u16string up = map_case(one, true);
      UChar32 u = 0;
      std::size_t j = 0;
      if (!up.empty()) U16_NEXT(up.data(), j, up.size(), u);
      // Brackets match one character, so they are used only when the upper case is a single,
      // different code point. "ß" maps to two and a digit maps to itself; both stay as they are.
      if (!up.empty() && j == up.size() && u != c) {
        pattern += '[';
        olv::append_utf8(pattern, static_cast<char32_t>(c));
        olv::append_utf8(pattern, static_cast<char32_t>(u));
        pattern += ']';
      } else {
        olv::append_utf8(pattern, static_cast<char32_t>(c));
      }
    }
    append_unique(out, std::move(pattern));
  }
  return out;
}

PlatformDialogOptions platform_dialog_options(const FileDialogRequest& request,
                                              const std::optional<DialogParent>& parent) {
  PlatformDialogOptions o;
  o.parent = parent;
  o.title = request.title;
  // An empty folder is dropped here, which keeps the promise that a directory in the options is
  // never empty.
  if (request.directory && !request.directory->empty()) o.directory = request.directory;
  o.file_name = request.file_name;
  for (const FileFilter& f : request.filters) o.filters.push_back(PlatformFilter{f.name, dialog_file_filters(f)});
  return o;
}

bool DialogPlatform::start_thread(std::string_view name, std::move_only_function<void()>& body) {
  return olv::start_detached_thread(name, body);
}

std::optional<olv::Sender<DialogJob>> DialogWorker::spawn(DialogReply reply, DialogPlatform& platform) {
  auto [job_tx, job_rx] = olv::make_channel<DialogJob>();
  std::move_only_function<void()> body = [rx = std::move(job_rx), reply = std::move(reply)]() mutable {
    // The reply moves into a local so that it is released when this run ends, on whichever path,
    // and not when the thread gets round to destroying the closure.
    DialogReply mine = std::move(reply);
    std::optional<DialogJob> job = rx.recv();
    if (!job) return;  // no job: the reply is released, closing the answer channel
    DialogAnswer answer;
    try {
      answer = (*job)();
    } catch (...) {
      return;  // a fault in the job: released without an answer
    }
    // The job and what it holds are destroyed before the answer goes out and the GUI is woken.
    job.reset();
    std::move(mine).send(std::move(answer));
  };
  if (!platform.start_thread("vrell-dialogs", body)) return std::nullopt;  // `body` releases the reply
  return std::move(job_tx);
}

}  // namespace vrell
