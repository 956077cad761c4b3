#pragma once
// Replacing a file's contents so that readers never see a half-written file:
// the bytes go to a temporary beside the target, which is then renamed over
// it in one step.
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace olv {

// A temporary a write of `target` may go through, in the same directory:
// the target's name (its first 200 bytes), the process id, the 16 hex digits
// of `nonce` and ".tmp", as in "wood.png.4711.00c0ffee00c0ffee.tmp".
std::filesystem::path atomic_write_temporary(const std::filesystem::path& target, std::uint64_t nonce);

// Removes the temporaries of `target` named as above by processes that no
// longer run (a write killed midway); the number removed. Temporaries of
// running processes, of this one and other names stay.
std::size_t remove_orphan_temporaries(const std::filesystem::path& target);

// The same in the open folder `dir_fd` (never through a symbolic link), for
// every target name `whose` accepts.
std::size_t remove_orphan_temporaries_at(int dir_fd, const std::function<bool(std::string_view target)>& whose);
// The same for the target named `name` in the open folder `dir_fd`.
std::size_t remove_orphan_temporaries_at(int dir_fd, std::string_view name);

// Writes `bytes` to a temporary of its own (a random name as above, created
// exclusively, so a file of anyone else is never opened, replaced or
// removed; never through a symlink; flushed to storage) and renames it over
// `target`. On failure the target keeps its contents, no temporary remains,
// and the error reads "{target}: {system error} (os error {code})".
// An existing target that is not a regular file or a folder (a device, a
// FIFO, a socket, or /dev/stdout and its kind) is written through instead,
// never replaced. A replaced file's permission bits and owner carry over to
// the new one; a file the caller may not write, or one marked read-only for
// everyone, is refused ("Permission denied") and stays as it is.
// `written`, when given, receives the status of the file put in place (its
// bytes flushed; the rename keeps it), so that a caller can tell it from a
// file another program puts there a moment later; it stays empty when the
// target was written through.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes,
                                                       std::optional<struct stat>* written = nullptr);
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
// The same for the entry `name` (a plain name) of the open folder `dir_fd`,
// always replaced, never written through; messages name `shown`.
std::expected<void, std::string> write_file_atomically_at(int dir_fd, const std::string& name,
                                                          const std::filesystem::path& shown,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::optional<struct stat>* written = nullptr);
// The same, giving the system's error code (0 once written) to callers that
// word their own messages; with AT_FDCWD, `name` is a path.
int replace_file_at(int dir_fd, const std::string& name, std::span<const std::uint8_t> bytes,
                    std::optional<struct stat>* written = nullptr);

// The same through such a temporary, but never replacing anything: the
// temporary moves in only while no entry of the target's name exists (one
// appearing after any check of the caller's included). False, with nothing
// written and no temporary left, when the name is taken.
std::expected<bool, std::string> write_new_file_atomically(const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> bytes);
// The same for the entry `name` of the open folder `dir_fd` (`name` a plain
// name, so no symbolic link is followed); messages name `shown`. `written`,
// when given, runs once the temporary holds the bytes, before it moves in.
std::expected<bool, std::string> write_new_file_atomically_at(int dir_fd, const std::string& name,
                                                              const std::filesystem::path& shown,
                                                              std::span<const std::uint8_t> bytes,
                                                              const std::function<void()>& written = {});

// Makes a write past the process's file-size limit fail with "File too
// large" instead of ending the program (with every unsaved change) on
// SIGXFSZ. The programs call it once at start.
void fail_writes_past_the_file_size_limit();

// A path as text for messages: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The system's description of an error code followed by " (os error {code})".
std::string os_error_text(int code);

}  // namespace olv
