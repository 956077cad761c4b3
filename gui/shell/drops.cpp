/*
 * Turns files dropped on the application's windows into opened packages, preview meshes or
 * imported bitmaps. `handle_dropped_files` gathers a frame's drops and passes them one by one to
 * `handle_dropped_file`, which opens a package by its path or reads the bytes and lets
 * `route_file_bytes` choose by extension. The helpers that take a name and bytes do not touch the
 * dropped path, so they work for content from any source. Failures end as an important toast and
 * do not stop the files that follow.
 */
#include "gui/shell/drops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "core/text.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/preview_mesh_file.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/library/library_import.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/files.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

// `suffix` must be given in lower case, because only the letters of `text` are folded: "Wood.SBS"
// matches ".sbs", but no name would match ".SBS".
bool drop_ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// `stat` follows symbolic links, so a link to a package file counts as a regular file.
bool drop_is_regular_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void drop_failed(OlvenicApp& app, std::string_view verb, std::string_view name, std::string_view error) {
  push_toast(app.messages, app.session, std::string(tr(verb)) + " " + std::string(name) + ": " + std::string(error),
             true);
}

}  // namespace

// "/tmp/rock.obj" gives "rock.obj". A path that ends in a slash leaves nothing after it and gives
// "dropped", as does a name that is not valid UTF-8, so the result can go straight into a toast.
std::string dropped_file_name(std::string_view path) {
  std::string_view last = path;
  if (const std::size_t slash = last.find_last_of('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  if (last.empty() || last == "." || last == ".." || !is_valid_utf8(last)) return "dropped";
  return std::string(last);
}

// "a.tar.GZ" gives "gz", ".png" gives "png", and "name." gives an empty string, just like a name
// without a dot.
std::string drop_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

DropRoute drop_route(std::string_view name) {
  static constexpr std::string_view kMeshes[] = {"gltf", "obj", "glb"};
  static constexpr std::string_view kImages[] = {"webp", "jpeg", "tiff", "targa", "svg", "dds", "gif", "hdr", "exr",
                                                 "jpg",  "jif",  "jpe",  "pgm",   "png", "tif", "tga", "bmp"};
  const std::string ext = drop_extension(name);
  for (std::string_view e : kMeshes)
    if (ext == e) return DropRoute::Mesh;
  for (std::string_view e : kImages)
    if (ext == e) return DropRoute::Image;
  return DropRoute::Package;
}

std::expected<std::vector<std::uint8_t>, std::string> read_dropped_file(const std::string& path) {
  // Not blocking on a pipe that nobody writes to; only regular files have
  // an end to read up to.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the path is replaced meanwhile. A folder can be opened read-only, so it has to be
  // turned away here.
  struct stat st {};
  std::string error;
  if (::fstat(fd, &st) != 0) error = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) error = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode)) error = "not a regular file";
  std::vector<std::uint8_t> bytes;
  try {
    // The size is only a hint that spares reallocations. The loop reads until `read` returns 0, so
    // a file that grows or shrinks meanwhile is taken as it is found.
    if (error.empty()) bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[65536];
    while (error.empty()) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = std::strerror(errno);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    // A file larger than the memory left is an error of this drop only.
    error = "out of memory";
  } catch (const std::length_error&) {
    // `reserve` throws this when the reported size exceeds what a vector can ever hold. Catching
    // both exceptions also makes sure the descriptor is closed below.
    error = "out of memory";
  }
  ::close(fd);
  if (!error.empty()) return std::unexpected(std::move(error));
  return bytes;
}

void handle_dropped_files(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  // Files dropped on native panel windows count as dropped on this one.
  std::vector<tk::DroppedFile> from_windows = std::exchange(app.native_drops, {});
  // The native drops have already been taken out of the application, so a closed gate discards
  // them instead of leaving them for a later frame. The gate is read once and covers all files of
  // the frame.
  const std::vector<tk::DroppedFile>& files = frame.dropped_files();
  if ((files.empty() && from_windows.empty()) || action_gate(app.shell, ctx) != 255) return;
  for (const tk::DroppedFile& file : files) handle_dropped_file(app, file);
  for (const tk::DroppedFile& file : from_windows) handle_dropped_file(app, file);
}

void handle_dropped_file(OlvenicApp& app, const tk::DroppedFile& file) {
  const std::string name = dropped_file_name(file.path);
  // A folder or pipe named "x.sbs" fails the second test and goes on to the read below, which
  // reports why it cannot be opened.
  if ((drop_ends_with_ci(name, ".sbs") || drop_ends_with_ci(name, ".olvx")) && drop_is_regular_file(file.path)) {
    open_recent_package(app, file.path);
    return;
  }
  auto bytes = file.path.empty() ? std::unexpected(std::string("the drop carries no file path"))
                                 : read_dropped_file(file.path);
  if (!bytes) {
    drop_failed(app, "Couldn't open", name, bytes.error());
    return;
  }
  route_file_bytes(app, name, std::move(*bytes));
}

void route_file_bytes(OlvenicApp& app, const std::string& name, std::vector<std::uint8_t> bytes) {
  // The image import is given the bytes by move; the other two only read them.
  switch (drop_route(name)) {
    case DropRoute::Mesh: show_mesh_bytes(app, name, bytes); break;
    case DropRoute::Image: import_bitmap_bytes(app, name, std::move(bytes)); break;
    case DropRoute::Package: open_package_bytes(app, name, bytes); break;
  }
}

void show_mesh_bytes(OlvenicApp& app, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (auto loaded = load_preview_mesh(app.session, name, bytes); !loaded) {
    drop_failed(app, "Couldn't load", name, loaded.error().text());
    return;
  }
  push_toast(app.messages, app.session, std::string(tr("Showing")) + " " + name, false);
}

void open_package_bytes(OlvenicApp& app, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // Opening clears the pending edits, so a rename still being typed is committed to the old
  // package first. It stays committed even if the open fails.
  commit_attribute_edit(app.shell);
  // "wood_sbs.zip" has 12 characters; without the last 8 it is "wood", opened as "wood.sbs". This
  // match is case-sensitive.
  constexpr std::string_view kZipped = "_sbs.zip";
  const std::string opened_as =
      name.ends_with(kZipped) ? name.substr(0, name.size() - kZipped.size()) + ".sbs" : name;
  if (auto opened = open_package_bytes_named(app.session, bytes, opened_as); !opened) {
    drop_failed(app, "Couldn't open", name, opened.error().text());
    return;
  }
  // The package was opened without `run_document_command`, so the follow-ups are requested here
  // under the id that stands for a replaced package.
  app.after_document_command("file.open");
  app.ui_state.transient.frame_whole_graph = true;
  push_toast(app.messages, app.session, std::string(tr("Opened")) + " " + name, false);
  report_open_warnings(app);
}

}  // namespace olv::gui
