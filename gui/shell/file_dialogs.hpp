#pragma once
// Native file dialogs of the application: every panel that needs a file or
// folder asks for a dialog with `request_file_dialog`, giving the dialog
// request and a `FileDialogPurpose` that says what to do with the answer,
// and never waits. After each drawn frame `start_queued_file_dialog` shows
// the queued request on the dialog worker; its answer comes back over a
// channel, the next frame update collects it (`poll_file_dialog`) and
// applies it by purpose (`apply_file_dialog_answers`). At most one dialog is
// in flight; a request made while one is in flight or queued, or while the
// path window is open, is dropped without a message.
//
// Where neither the desktop's portal nor zenity can show a dialog (the
// answer is the error `vrell::kNoDialogProgram`), the path window takes its
// place: a modal window titled by the purpose (`path_dialog_title`) that says
// what to install and takes a typed path (`typed_dialog_path`). The line
// "The file dialog could not be shown: {why}" goes to the console. The field
// starts with the request's folder, else the active package's folder, else
// the home folder ($HOME, else the working folder), followed by "/" and the
// proposed file name. Enter or the
// button named by the kind ("Open", "Save", "Choose") applies the typed path
// as the dialog's answer; a path that does not do is refused inside the
// window, which stays. Escape, "Cancel" and the close button answer no
// selection.
//
// Applying an answer:
// - no selection (or an empty path list): nothing, except that a `SaveAs`
//   marked to continue drops the guarded action waiting for it;
// - an error e: the important toast "The file dialog could not be shown: e"
//   (a worker that ended without answering gives e = "the dialog stopped
//   without an answer"); a `SaveAs` marked to continue drops its guarded
//   action too;
// - paths: only the first is used, as UTF-8 text (lossy where the name is
//   not valid UTF-8). `OpenPackage`, `SaveAs`, `ImportBitmapToGraph` and
//   `ImportResource` are applied as files.hpp says; the others:
//   `ExportDestination` stores the path in the Export window's working copy
//   (made from the stored export settings when there is none): tabs
//   FromGraph and Batch in `destination`, MaterialX in `material.folder`,
//   Olvmat in `material.archive`.
//   `LoadMesh` runs "view.3d.loadMesh" {"path"} while its package is the
//   active one; `BindGraphInput` runs "graph.input.bind" with its arguments
//   and "path" set while its package, graph index and graph path are still
//   the active ones. Otherwise both show the important toast "Not applied:
//   the active graph or package changed while the file dialog was open" and
//   run nothing.
//   `SaveImage` writes the image in the format of the chosen name's
//   extension (ASCII lower-cased; no extension, a name whose only dot is its
//   first character, "..", or an extension that is not UTF-8 give "png"),
//   floating point for "exr" and 8 bits otherwise, through an atomic write;
//   "Saved {path}" on success, the error text as an important toast on
//   failure (nothing is written then).
//
// GUI thread only; the dialog worker owns only the answer's sending end and
// the repaint waker.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"
#include "gui/state/ui_state.hpp"
#include "image/image.hpp"
#include "vrell-libs/dialogs/dialog_runner.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

class OlvenicApp;

// What an answered dialog is for, in this order of variants.
struct FileDialogPurpose {
  struct OpenPackage {
    bool operator==(const OpenPackage&) const = default;
  };
  struct SaveAs {
    std::uint64_t document = 0;
    bool copy = false;
    bool cont = false;  // the unsaved-changes prompt's save: go on afterwards
    bool operator==(const SaveAs&) const = default;
  };
  struct ImportBitmapToGraph {
    std::string graph_path;  // "{folder}/{name}", the name alone, or empty
    std::uint64_t document = 0;
    std::size_t graph = 0;
    bool operator==(const ImportBitmapToGraph&) const = default;
  };
  struct ImportResource {
    std::string folder;
    std::uint64_t document = 0;
    bool vector = false;
    bool operator==(const ImportResource&) const = default;
  };
  struct ExportDestination {
    ExportTab tab = ExportTab::FromGraph;
    bool operator==(const ExportDestination&) const = default;
  };
  struct LoadMesh {
    std::uint64_t document = 0;
    bool operator==(const LoadMesh&) const = default;
  };
  struct SaveImage {
    std::shared_ptr<const Image> image;
    bool color = false;  // passed to the encoder as its sRGB flag
    bool operator==(const SaveImage&) const = default;
  };
  struct BindGraphInput {
    std::string graph_path;
    std::uint64_t document = 0;
    std::size_t graph = 0;
    Json args;  // the "graph.input.bind" arguments without "path"
    bool operator==(const BindGraphInput&) const = default;
  };
  std::variant<OpenPackage, SaveAs, ImportBitmapToGraph, ImportResource, ExportDestination, LoadMesh, SaveImage,
               BindGraphInput>
      kind;
  bool operator==(const FileDialogPurpose&) const = default;
};

// A dialog of the queue: what it is for and what it asks.
struct QueuedFileDialog {
  FileDialogPurpose purpose;
  vrell::FileDialogRequest request;
};

// The application's dialog queue (`OlvenicApp::file_dialog`).
using FileDialogRunner = vrell::DialogRunner<QueuedFileDialog>;

// The path window (`OlvenicApp::path_dialog`) and what it answers for.
struct PathDialog {
  FileDialogPurpose purpose;
  vrell::FileDialogKind kind = vrell::FileDialogKind::OpenFile;
  std::string title;
  // Why no dialog was shown: what to install.
  std::string why;
  // Where a relative path starts, and what "~" stands for.
  std::filesystem::path base;
  std::filesystem::path home;
  // The field, as typed.
  std::string path;
  // Why the last path given was refused; empty while it was not.
  std::string problem;
  // The existing file a save was told it would replace: saving to it again
  // replaces it.
  std::string replace_confirmed;
};

// "Open package", "Save package as" ("Save a copy as" for a copy), "Import
// file", "Export destination", "Load mesh", "Save image as", "Choose an
// image".
std::string_view path_dialog_title(const FileDialogPurpose& purpose);

// The path `typed` names: "~" and "~/..." are in `home`, a relative path
// starts in `base`, "." and ".." are resolved by their components. Refused,
// in these words: an empty text "Type a path"; for an open dialog a missing
// path "There is no file {path}" and a folder "{path} is a folder: type the
// path of a file"; for a folder "There is no folder {path}"; for a save
// dialog a folder "{path} is a folder: type the path of a file" and a
// missing folder "There is no folder {folder}".
std::expected<std::filesystem::path, std::string> typed_dialog_path(vrell::FileDialogKind kind, std::string_view typed,
                                                                    const std::filesystem::path& base,
                                                                    const std::filesystem::path& home);

// After the path window was drawn: cancelled, it answers no selection;
// committed, the typed path is applied as the answer, or refused with the
// window kept and the refusal in it. A save onto a file that exists (the
// package file after its ".sbs" is added) first says so, "{path} exists:
// save again to replace it", and goes ahead when saved again unchanged.
void finish_path_dialog(OlvenicApp& app, bool commit, bool cancel);

// Applies one dialog answer as the answers of the queue are applied.
void apply_file_dialog_answer(OlvenicApp& app, const FileDialogPurpose& purpose, const vrell::DialogAnswer& answer);

// The repaint request the dialog workers make when they answer: empty
// until the first frame hands over the toolkit's handle.
class DialogWake {
 public:
  void set(const vrell::tk::RepaintHandle& handle);  // the first one stays
  void wake() const;                                 // any thread

 private:
  mutable std::mutex mutex_;
  std::optional<vrell::tk::RepaintHandle> handle_;
};

// A runner whose waker asks for a frame through `wake`.
FileDialogRunner make_file_dialog_runner(std::shared_ptr<DialogWake> wake,
                                         std::shared_ptr<vrell::DialogPlatform> platform = vrell::native_dialog_platform());

// Queues a dialog unless one is in flight or queued (then it is dropped).
void request_file_dialog(OlvenicApp& app, vrell::FileDialogRequest options, FileDialogPurpose purpose);
// Queues a dialog whatever is in flight (the unsaved-changes prompt's Save As).
void queue_file_dialog(OlvenicApp& app, vrell::FileDialogRequest options, FileDialogPurpose purpose);

// After the frame is drawn: starts queued dialogs until one is in flight.
void start_queued_file_dialog(OlvenicApp& app);
// Collects the answer of the dialog in flight, when it has come.
void poll_file_dialog(FileDialogRunner& runner);
// The frame update's step: applies every collected answer in order.
void apply_file_dialog_answers(OlvenicApp& app);
// The frame update's step as a whole: the waker learns the context's
// repaint handle, the answer is collected and every answer applied.
void update_file_dialogs(OlvenicApp& app, vrell::tk::Context& ctx);

// The extension a saved image is written in: the chosen file name's
// extension in ASCII lower case, "png" when it has none.
std::string save_image_format(std::string_view path);

// Hooks of the unsaved-changes prompt, which waits for a Save As marked to
// continue; empty hooks do nothing.
struct FileDialogHooks {
  // The outcome of that save (true only when it was written).
  std::function<void(OlvenicApp&, bool saved)> finish_guarded_save;
  // Its dialog was cancelled or could not be shown: the guarded action goes.
  std::function<void(OlvenicApp&)> drop_pending_guard;
};

}  // namespace olv::gui
