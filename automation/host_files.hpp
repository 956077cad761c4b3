#pragma once
// How the headless backend may touch host files, and the path rules of
// automation clients.
//
// `FileAccess` is one of:
//   Denied  automation without roots: every read and write is refused;
//   Host    the one-shot command line: host paths used as given;
//   Rooted  automation with `--read-root` and/or `--write-root`: paths are
//           forward-slash paths relative to a root, checked by
//           validate_automation_path, and every access resolves beneath the
//           root's directory handle, never leaving it (symbolic links
//           included).
//
// Files beneath the write root are replaced atomically through a temporary
// sibling ".{name}.{pid}.tmp" and one rename; package resources are created
// once and never changed (writing the same bytes again is fine).
//
// Texts marked (Request) below are AutomationError::Request, (I/O) are
// AutomationError::Io ("I/O: " in front when shown).
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation_error.hpp"
#include "automation/cli_args.hpp"
#include "core/file_descriptor.hpp"
#include "engine/file_stamp.hpp"

namespace olv {

class Json;

// A directory opened once (path-only) and closed with its last holder.
class RootHandle {
 public:
  explicit RootHandle(int fd) noexcept : fd_(fd) {}
  ~RootHandle();
  RootHandle(const RootHandle&) = delete;
  RootHandle& operator=(const RootHandle&) = delete;
  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

struct AutomationRoots {
  std::shared_ptr<const RootHandle> read;
  std::shared_ptr<const RootHandle> write;
};

class FileAccess {
 public:
  enum class Kind : std::uint8_t { Denied, Host, Rooted };

  static FileAccess denied() { return FileAccess(Kind::Denied, {}); }
  static FileAccess host() { return FileAccess(Kind::Host, {}); }
  static FileAccess rooted(AutomationRoots roots) { return FileAccess(Kind::Rooted, std::move(roots)); }

  Kind kind() const noexcept { return kind_; }
  const AutomationRoots& roots() const noexcept { return roots_; }

  // The whole file. Denied: "file access is not granted: start the server
  // with --read-root <dir>" (Request); Host: "cannot read {path}: {error}"
  // (I/O); Rooted: read_file_beneath with the read root.
  std::expected<std::vector<std::uint8_t>, AutomationError> read(std::string_view path) const;

 private:
  FileAccess(Kind kind, AutomationRoots roots) : kind_(kind), roots_(std::move(roots)) {}
  Kind kind_;
  AutomationRoots roots_;
};

// The path as given, or "path rejected ({reason}): `{path}`; use a
// forward-slash path relative to the workspace root" (Request).
std::expected<std::string_view, AutomationError> validate_automation_path(std::string_view path);

// No path: no handle. "the automation {kind} root is empty" (Request);
// "cannot open {kind} root `{path}`: {error}" (I/O).
std::expected<std::shared_ptr<const RootHandle>, AutomationError> open_automation_root(
    std::optional<std::string_view> path, std::string_view kind);
// The read root, then the write root.
std::expected<AutomationRoots, AutomationError> open_automation_roots(std::optional<std::string_view> read,
                                                                      std::optional<std::string_view> write);
// The access of `serve` and of `mcp` without a bridge: Denied without
// `--read-root` and `--write-root`, else Rooted.
std::expected<FileAccess, AutomationError> roots_from_options(const std::vector<CliOption>& options);

// "read `{path}` failed: {error}" (I/O).
AutomationError read_failed_error(std::string_view path, int error);

// Operations beneath the roots. A missing root: "file access is not
// granted: no {kind} root (start the server with --{kind}-root <dir>)"
// (Request).
std::expected<std::vector<std::uint8_t>, AutomationError> read_file_beneath(const RootHandle* read_root,
                                                                            std::string_view path);
// Atomic replacement; the target's folder must exist. "write `{path}`
// failed: {error}" (I/O), with the temporary removed. `written`, when
// given, receives the status of the file put in place.
std::expected<void, AutomationError> write_file_beneath(const AutomationRoots& roots, std::string_view path,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::optional<struct stat>* written = nullptr);
// The folder beneath the write root that a write of `path` goes to, as a
// path-only handle, and the file's name in it; "write `{path}` failed:
// {error}" (I/O).
std::expected<Fd, AutomationError> open_write_folder_beneath(const AutomationRoots& roots, std::string_view path,
                                                            std::string& name);
// Removes the temporaries that ended writers of `path` left beside it
// (remove_orphan_temporaries); nothing when the folder cannot be reached.
void remove_orphan_temporaries_beneath(const AutomationRoots& roots, std::string_view path);
// The stamp of the regular file `path` beneath the root; none when there is
// none or it cannot be reached.
std::optional<FileStamp> file_stamp_beneath(const RootHandle* root, std::string_view path);
// A folder and its missing parents; "create `{path}` failed: {error}" (I/O).
std::expected<void, AutomationError> create_dir_beneath(const AutomationRoots& roots, std::string_view path);

// Refuses engine commands that would touch host paths for automation
// clients: args carrying a non-null "path" or "dir", and every "file.*"
// command but file.new, file.newPackage and file.newAtomicSample.
std::expected<void, AutomationError> check_host_path_command(std::string_view id, const Json& args);

// Resolution beneath a root uses the kernel's openat2 (RESOLVE_BENEATH) when
// it is there, else a walk that refuses every symbolic link. Tests turn the
// kernel facility off to cover the walk.
extern std::atomic<bool> g_beneath_openat2;

}  // namespace olv
