// The application's native file dialogs: queue, start, collect, apply.
#include "gui/shell/file_dialogs.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/text.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/package_paths.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/files/atomic_write.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/files.hpp"
#include "vrell-libs/dialogs/native_dialogs.hpp"

namespace olv::gui {

namespace {

// Shown when an answer arrives for a graph or package that is no longer the active one. The text
// is also what is handed to `tr`, so a change of wording changes the phrase to translate.
constexpr std::string_view kNotApplied =
    "Not applied: the active graph or package changed while the file dialog was open";

// Compares the id a purpose recorded with the package open now. The user can switch packages while
// a dialog is up, and the answer must not land in another document.
bool active_document_is(const OlvenicApp& app, std::uint64_t document) {
  return app.session.package_open && app.session.package.document_id == document;
}

// The active graph's path, empty when the active index names no graph.
std::string active_graph_path(const OlvenicApp& app) {
  // The index is checked against the graph list, so a package without graphs gives an empty path
  // instead of an access past the end.
  const PackageState& p = app.session.package;
  if (!app.session.package_open || p.active_graph >= p.document.graphs.size()) return {};
  return p.document.graphs[p.active_graph].path();
}

// The shell's flag is a copy, so this has to run after each change to the runner or the path
// window. It is true while either of them is in use.
void sync_busy(OlvenicApp& app) { app.shell.file_dialog_busy = app.file_dialog.is_busy() || app.path_dialog; }

// The path goes into the working copy, which is made from the stored settings if there is none
// yet; the stored settings do not change here. The "from graph" and batch tabs share one
// destination.
void apply_export_destination(OlvenicApp& app, ExportTab tab, const std::string& path) {
  std::optional<ExportSettings>& copy = app.shell.export_working_copy;
  if (!copy) copy = app.ui_state.export_settings;
  switch (tab) {
    case ExportTab::FromGraph:
    case ExportTab::Batch: copy->destination = path; break;
    case ExportTab::MaterialX: copy->material.folder = path; break;
    case ExportTab::Olvmat: copy->material.archive = path; break;
  }
}

void apply_save_image(OlvenicApp& app, const FileDialogPurpose::SaveImage& p, const std::string& path) {
  // A purpose without an image is dropped without a toast.
  if (!p.image) return;
  // The extension picks the encoding: "out.EXR" gives "exr" with float samples, "out.tga" gives 8
  // bits, and "out" is encoded as PNG while the file keeps the name "out".
  const std::string format = save_image_format(path);
  const ExportSampleBits bits = format == "exr" ? ExportSampleBits::Float : ExportSampleBits::Eight;
  // Encoding finishes before anything is written, so an unsupported format or a failed encode
  // leaves an existing file untouched.
  auto bytes = encode_export_image(*p.image, format, bits, p.color);
  if (!bytes) {
    push_toast(app.messages, app.session, "image: " + bytes.error(), true);
    return;
  }
  if (auto w = write_file_atomically(std::filesystem::path(path), std::span<const std::uint8_t>(*bytes)); !w) {
    push_toast(app.messages, app.session, "I/O: " + w.error(), true);
    return;
  }
  push_toast(app.messages, app.session, std::string(tr("Saved")) + " " + path, false);
}

void apply_bind_graph_input(OlvenicApp& app, const FileDialogPurpose::BindGraphInput& p, const std::string& path) {
  // The index alone is not enough: if graph 2 is deleted while the dialog is open, index 2 may
  // name the graph that followed it. Document, index and path must all still match.
  if (!active_document_is(app, p.document) || app.session.package.active_graph != p.graph ||
      active_graph_path(app) != p.graph_path) {
    push_toast_str(app.messages, app.session, tr(kNotApplied), true);
    return;
  }
  // Arguments that are not an object are replaced by an empty one, so `if_object` on the next line
  // cannot give null. The chosen path overwrites any "path" already there.
  Json args = p.args.is_object() ? p.args : Json(JsonObject{});
  args.if_object()->insert_or_assign("path", Json(path));
  (void)run_document_command(app.shell, "graph.input.bind", std::move(args));
}

// Kinds that depend on the active document compare it before they act. A kind without a branch of
// its own falls to `apply_file_answer`, which gets the whole purpose.
void apply_chosen_path(OlvenicApp& app, const FileDialogPurpose& purpose, const std::string& path) {
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, FileDialogPurpose::ExportDestination>) {
          apply_export_destination(app, p.tab, path);
        } else if constexpr (std::is_same_v<P, FileDialogPurpose::LoadMesh>) {
          if (active_document_is(app, p.document))
            (void)run_document_command(app.shell, "view.3d.loadMesh",
                                       Json(JsonObject::from_sorted_entries({{"path", Json(path)}})));
          else
            push_toast_str(app.messages, app.session, tr(kNotApplied), true);
        } else if constexpr (std::is_same_v<P, FileDialogPurpose::SaveImage>) {
          apply_save_image(app, p, path);
        } else if constexpr (std::is_same_v<P, FileDialogPurpose::BindGraphInput>) {
          apply_bind_graph_input(app, p, path);
        } else {
          apply_file_answer(app, purpose, path);
        }
      },
      purpose.kind);
}

// The home folder ($HOME), else the working folder.
std::filesystem::path home_folder() {
  // Only an absolute $HOME counts; an empty or relative one falls through to the working folder.
  // The `error_code` form does not throw and gives an empty path on failure.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

// The path window of a dialog that could not be shown.
PathDialog path_dialog_for(const OlvenicApp& app, QueuedFileDialog queued, std::string why) {
  PathDialog d;
  d.kind = queued.request.kind;
  d.title = std::string(tr(path_dialog_title(queued.purpose)));
  d.why = std::move(why);
  d.home = home_folder();
  // The starting folder is the request's own if absolute, else the folder of the open package if
  // that is a local absolute path, else home. With "/work/wood.sbs" open and "wood.png" suggested,
  // the field starts as "/work/wood.png".
  const std::optional<std::string>& package = app.session.package.path;
  if (queued.request.directory && queued.request.directory->is_absolute())
    d.base = *queued.request.directory;
  else if (app.session.package_open && package && !is_url_reference(*package) && package->starts_with('/'))
    d.base = std::filesystem::path(*package).parent_path();
  else
    d.base = d.home;
  d.path = path_text(d.base);
  // The slash lets a name be typed straight after the folder; the root "/" already ends in one and
  // gets no second.
  if (!d.path.ends_with('/')) d.path += '/';
  if (queued.request.file_name) d.path += *queued.request.file_name;
  // Moved last, because the title above is still read from it.
  d.purpose = std::move(queued.purpose);
  return d;
}

// True for a Save As on which a pending guard waits. If such a dialog ends without a path, the
// guard must be dropped, or it would go on waiting for a save that never comes.
bool continues_guard(const FileDialogPurpose& purpose) {
  const auto* save = std::get_if<FileDialogPurpose::SaveAs>(&purpose.kind);
  return save != nullptr && save->cont;
}

void drop_guard(OlvenicApp& app) {
  if (app.file_dialog_hooks.drop_pending_guard) app.file_dialog_hooks.drop_pending_guard(app);
}

}  // namespace

// Called every frame, but only the first handle is kept. The lock allows `wake` to be called from
// a different thread than the one that draws.
void DialogWake::set(const vrell::tk::RepaintHandle& handle) {
  std::lock_guard lock(mutex_);
  if (!handle_) handle_ = handle;
}

// Before the first frame has set a handle there is nothing to repaint, and the call does nothing.
void DialogWake::wake() const {
  std::lock_guard lock(mutex_);
  if (handle_) handle_->request_repaint();
}

FileDialogRunner make_file_dialog_runner(std::shared_ptr<DialogWake> wake,
                                         std::shared_ptr<vrell::DialogPlatform> platform) {
  // The callback shares ownership of the wake object and refers to nothing in the application, so
  // it stays valid as long as the runner keeps it.
  auto waker = std::make_shared<const std::function<void()>>([wake = std::move(wake)] { wake->wake(); });
  return FileDialogRunner(std::move(waker), std::move(platform));
}

// While a dialog or the path window is open, a further request is dropped without notice.
// `queue_file_dialog` skips this test, for callers whose dialog has to come up in any case.
void request_file_dialog(OlvenicApp& app, vrell::FileDialogRequest options, FileDialogPurpose purpose) {
  if (app.file_dialog.is_busy() || app.path_dialog) return;
  queue_file_dialog(app, std::move(options), std::move(purpose));
}

void queue_file_dialog(OlvenicApp& app, vrell::FileDialogRequest options, FileDialogPurpose purpose) {
  // The options are copied here and moved on the next line, in that order. The copy travels with
  // the purpose, so that `path_dialog_for` still knows the kind, folder and file name if no dialog
  // can be shown.
  QueuedFileDialog queued{std::move(purpose), options};
  app.file_dialog.push(std::move(options), std::move(queued));
  sync_busy(app);
}

void start_queued_file_dialog(OlvenicApp& app) {
  // No parent window: the toolkit does not hand out the main window's
  // native handles, so the dialog is not attached to it.
  app.file_dialog.start_next(vrell::MainWindowHandles{});
  sync_busy(app);
}

void poll_file_dialog(FileDialogRunner& runner) { runner.poll(); }

void update_file_dialogs(OlvenicApp& app, vrell::tk::Context& ctx) {
  // The handle is set before polling so that a dialog finishing later can wake the application.
  // Answers collected by the poll are applied in the same frame, and the busy flag is refreshed
  // last.
  app.dialog_wake->set(ctx.repaint_handle());
  poll_file_dialog(app.file_dialog);
  apply_file_dialog_answers(app);
  sync_busy(app);
}

void apply_file_dialog_answers(OlvenicApp& app) {
  for (auto& [queued, answer] : app.file_dialog.take_answers()) {
    // No program can show a dialog: the path is typed instead (one window
    // at a time; the prompt's Save As may come past a busy queue).
    if (answer.kind == vrell::DialogAnswer::Kind::Error && answer.error == vrell::kNoDialogProgram &&
        !app.path_dialog) {
      // Logged before the next line moves the error text into the path window. If a path window is
      // already open, the same error goes to `apply_file_dialog_answer` and becomes a toast.
      console_append(app.session, std::string(tr("The file dialog could not be shown")) + ": " + answer.error);
      app.path_dialog = path_dialog_for(app, std::move(queued), std::move(answer.error));
      continue;
    }
    apply_file_dialog_answer(app, queued.purpose, answer);
  }
  sync_busy(app);
}

// Whatever the outcome, a waiting guard is settled: an error or an empty answer drops it here, and
// a chosen path goes on to the purpose.
void apply_file_dialog_answer(OlvenicApp& app, const FileDialogPurpose& purpose, const vrell::DialogAnswer& answer) {
  if (answer.kind == vrell::DialogAnswer::Kind::Error) {
    push_toast(app.messages, app.session,
               std::string(tr("The file dialog could not be shown")) + ": " + answer.error, true);
    if (continues_guard(purpose)) drop_guard(app);
    return;
  }
  if (answer.kind == vrell::DialogAnswer::Kind::None || answer.paths.empty()) {
    if (continues_guard(purpose)) drop_guard(app);
    return;
  }
  // One path is used, even if the answer holds several.
  apply_chosen_path(app, purpose, path_text(answer.paths.front()));
}

// Called with what the user did in the path window. Cancel wins if both flags are set, and a path
// that fails a check leaves the window open with the reason in `problem`.
void finish_path_dialog(OlvenicApp& app, bool commit, bool cancel) {
  if (!app.path_dialog || (!commit && !cancel)) return;
  PathDialog& dialog = *app.path_dialog;
  vrell::DialogAnswer answer;
  if (!cancel) {
    auto chosen = typed_dialog_path(dialog.kind, dialog.path, dialog.base, dialog.home);
    if (!chosen) {
      dialog.problem = std::move(chosen.error());
      return;
    }
    if (dialog.kind == vrell::FileDialogKind::SaveFile) {
      // What the save writes: a package file gets its extension first.
      const bool package = std::holds_alternative<FileDialogPurpose::SaveAs>(dialog.purpose.kind);
      // The test for an existing file must look at the name that will be written: typing "wood"
      // for a package has to find "wood.sbs".
      const std::string written = package ? with_sbs_extension(path_text(*chosen)) : path_text(*chosen);
      std::error_code ec;
      // `symlink_status` does not follow links, so a link that points nowhere still counts as
      // taken.
      const bool taken = std::filesystem::symlink_status(std::filesystem::path(written), ec).type() !=
                         std::filesystem::file_type::not_found;
      // The first attempt on an existing path records it and asks; a second attempt on the same
      // path passes. Typing another existing path asks again, because the confirmation holds for
      // one exact name. If the lookup itself fails, no question is asked.
      if (taken && !ec && dialog.replace_confirmed != written) {
        dialog.replace_confirmed = written;
        dialog.problem = written + " exists: save again to replace it";
        return;
      }
    }
    answer = vrell::DialogAnswer::chosen({std::move(*chosen)});
  }
  // `dialog` refers into `app.path_dialog`, so the purpose is moved out before the reset destroys
  // it. The window closes before the answer is applied, because a dialog requested meanwhile would
  // otherwise be refused.
  const FileDialogPurpose purpose = std::move(dialog.purpose);
  app.path_dialog.reset();
  sync_busy(app);
  apply_file_dialog_answer(app, purpose, answer);
}

// Returns untranslated literals, which outlive the purpose; `path_dialog_for` translates them. A
// kind without a branch of its own gets the last title.
std::string_view path_dialog_title(const FileDialogPurpose& purpose) {
  return std::visit(
      [](const auto& p) -> std::string_view {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, FileDialogPurpose::OpenPackage>) return "Open package";
        else if constexpr (std::is_same_v<P, FileDialogPurpose::SaveAs>) return p.copy ? "Save a copy as" : "Save package as";
        else if constexpr (std::is_same_v<P, FileDialogPurpose::ImportBitmapToGraph> ||
                           std::is_same_v<P, FileDialogPurpose::ImportResource>)
          return "Import file";
        else if constexpr (std::is_same_v<P, FileDialogPurpose::ExportDestination>) return "Export destination";
        else if constexpr (std::is_same_v<P, FileDialogPurpose::LoadMesh>) return "Load mesh";
        else if constexpr (std::is_same_v<P, FileDialogPurpose::SaveImage>) return "Save image as";
        else return "Choose an image";
      },
      purpose.kind);
}

// Gives an absolute, normalised path that suits `kind`, or the sentence to show under the field.
// It only looks at the disk and creates nothing.
std::expected<std::filesystem::path, std::string> typed_dialog_path(vrell::FileDialogKind kind, std::string_view typed,
                                                                    const std::filesystem::path& base,
                                                                    const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  const std::string_view text = trim_unicode(typed);
  if (text.empty()) return std::unexpected(std::string("Type a path"));
  fs::path path;
  // Only "~" and "~/..." are expanded. Something like "~bob/x" counts as a relative path and lands
  // below `base`.
  if (text == "~") path = home;
  else if (text.starts_with("~/")) path = home / std::string(text.substr(2));
  else path = fs::path(std::string(text));
  if (path.is_relative()) path = base / path;
  // Works on the text alone: "/a/b/../c" becomes "/a/c" even if "b" is a link to somewhere else.
  path = path.lexically_normal();
  // "/folder/" names the folder itself.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  const std::string shown = path_text(path);
  std::error_code ec;
  // An error while looking counts as "not a folder", so a folder that cannot be read is refused by
  // the checks below instead of throwing.
  const bool folder = fs::is_directory(path, ec);
  const std::string is_folder = shown + " is a folder: type the path of a file";
  switch (kind) {
    case vrell::FileDialogKind::OpenFile:
    case vrell::FileDialogKind::OpenFiles:
      if (folder) return std::unexpected(is_folder);
      if (!fs::exists(path, ec)) return std::unexpected("There is no file " + shown);
      break;
    case vrell::FileDialogKind::PickFolder:
      if (!folder) return std::unexpected("There is no folder " + shown);
      break;
    case vrell::FileDialogKind::SaveFile:
      if (folder) return std::unexpected(is_folder);
      // Only the parent folder has to exist. An existing file is accepted here, and
      // `finish_path_dialog` asks about replacing it.
      if (!fs::is_directory(path.parent_path(), ec))
        return std::unexpected("There is no folder " + path_text(path.parent_path()));
      break;
  }
  return path;
}

std::string save_image_format(std::string_view path) {
  // The folder part is cut off first, so the dot in "/v1.2/out" is not taken for an extension and
  // the result is "png".
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // No dot, a leading dot that is the only one, and ".." have no extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return "png";
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || !is_valid_utf8(ext)) return "png";
  // The extension is returned without a check against known formats: "a.xyz" gives "xyz", and it
  // is left to the encoder to accept or refuse it.
  return ascii_lower(ext);
}

}  // namespace olv::gui
