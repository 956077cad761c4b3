#pragma once
// Native file dialogs of the application: every panel that needs a file or
// folder asks for a dialog with `request_file_dialog`, giving the dialog
// request and a `FileDialogPurpose` that says what to do with the answer,
// and never waits. After each drawn frame `start_queued_file_dialog` shows
// the queued request on the dialog worker; its answer comes back over a
// channel, the next frame update collects it (`poll_file_dialog`) and
// applies it by purpose (`apply_file_dialog_answers`). At most one dialog is
// in flight; a request made while one is in flight or queued is dropped
// without a message.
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

// The application's dialog queue (`OlvenicApp::file_dialog`).
using FileDialogRunner = vrell::DialogRunner<FileDialogPurpose>;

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
