#pragma once
// Native file dialogs, one per short-lived worker thread: the request, its
// file-type filters, the answer, the reply that brings the answer back to the
// GUI thread and wakes it, and the worker "vrell-dialogs".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.hpp"

namespace vrell {

enum class FileDialogKind : std::uint8_t { OpenFile, OpenFiles, PickFolder, SaveFile };

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // "png" or ".png"
};

struct FileDialogRequest {
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> directory;  // where the dialog starts
  std::optional<std::string> file_name;           // proposed name (save dialogs)
  FileDialogKind kind = FileDialogKind::OpenFile;

  FileDialogRequest() = default;
  explicit FileDialogRequest(FileDialogKind k) : kind(k) {}
};

FileDialogRequest file_dialog_add_filter(FileDialogRequest request, std::string_view name,
                                         const std::vector<std::string>& extensions);

// The entries handed to the platform for one filter: each extension in lower
// case, upper case and as a case-blind glob ("png", "PNG", "[pP][nN][gG]"),
// without repeats; empty extensions give nothing.
std::vector<std::string> dialog_file_filters(const FileFilter& filter);

struct DialogAnswer {
  enum class Kind : std::uint8_t { None, Paths, Error };
  Kind kind = Kind::None;
  std::vector<std::filesystem::path> paths;  // non-empty for Paths
  std::string error;                         // for Error

  static DialogAnswer none() { return {}; }
  static DialogAnswer chosen(std::vector<std::filesystem::path> p) { return {Kind::Paths, std::move(p), {}}; }
  static DialogAnswer failed(std::string text) { return {Kind::Error, {}, std::move(text)}; }
  bool operator==(const DialogAnswer&) const = default;
};

inline constexpr std::string_view kDialogStopped = "the dialog stopped without an answer";
inline constexpr std::string_view kDialogNotShown = "the dialog couldn't be shown: {}";

// Asks the GUI for a new frame; callable from any thread.
using RepaintWaker = std::shared_ptr<const std::function<void()>>;

// The worker's way back: delivers one answer, then wakes the GUI. Released
// without an answer, it closes the answer channel and wakes the GUI too; the
// waker is called exactly once in the reply's life.
class DialogReply {
 public:
  DialogReply(olv::Sender<DialogAnswer> sender, RepaintWaker waker)
      : sender_(std::move(sender)), waker_(std::move(waker)) {}
  DialogReply(DialogReply&& o) noexcept : sender_(std::move(o.sender_)), waker_(std::move(o.waker_)) {
    o.sender_.reset();
    o.waker_.reset();
    o.moved_ = true;
  }
  DialogReply& operator=(DialogReply&&) = delete;
  ~DialogReply() { release(); }

  void send(DialogAnswer answer) && {
    if (sender_) {
      sender_->send(std::move(answer));  // a vanished receiver discards it
      sender_.reset();
    }
    release();
  }

 private:
  void release() noexcept {
    if (moved_) return;
    moved_ = true;
    sender_.reset();
    if (waker_ && *waker_) (*waker_)();
    waker_.reset();
  }
  std::optional<olv::Sender<DialogAnswer>> sender_;
  RepaintWaker waker_;
  bool moved_ = false;
};

// Native handles of the main window, used to attach a dialog to it.
enum class WindowSystem : std::uint8_t { X11, Wayland };
struct NativeWindowHandle {
  WindowSystem system = WindowSystem::X11;
  std::uint64_t x11_window = 0;
  std::string wayland_handle;  // an exported toplevel handle, when there is one
};
struct NativeDisplayHandle {
  WindowSystem system = WindowSystem::X11;
};
struct DialogParent {
  NativeWindowHandle window;
  NativeDisplayHandle display;
};
struct MainWindowHandles {
  std::optional<NativeWindowHandle> window;
  std::optional<NativeDisplayHandle> display;
};

// One filter as the platform gets it.
struct PlatformFilter {
  std::string name;
  std::vector<std::string> entries;  // matched as the glob "*." + entry
};

// A request converted for the platform.
struct PlatformDialogOptions {
  std::optional<DialogParent> parent;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> directory;  // never empty
  std::optional<std::string> file_name;
  std::vector<PlatformFilter> filters;
};

PlatformDialogOptions platform_dialog_options(const FileDialogRequest& request,
                                              const std::optional<DialogParent>& parent);

// One dialog, run to completion on a worker.
using DialogJob = std::move_only_function<DialogAnswer()>;

// Shows dialogs and starts their worker threads.
class DialogPlatform {
 public:
  virtual ~DialogPlatform() = default;
  // May throw; the runner turns the exception into the entry's answer.
  virtual DialogJob make_job(FileDialogKind kind, PlatformDialogOptions options) = 0;
  // Starts a detached thread; false (with `body` untouched) when it can't.
  virtual bool start_thread(std::string_view name, std::move_only_function<void()>& body);
};

// The desktop's file-chooser portal over D-Bus, else the `zenity` program.
std::shared_ptr<DialogPlatform> native_dialog_platform();

struct DialogWorker {
  // Starts a "vrell-dialogs" thread that waits for one job, runs it and
  // sends its answer through `reply`. Returns the job sender, or nothing when
  // the thread could not start (the reply is then released at once).
  static std::optional<olv::Sender<DialogJob>> spawn(DialogReply reply, DialogPlatform& platform);
};

}  // namespace vrell
