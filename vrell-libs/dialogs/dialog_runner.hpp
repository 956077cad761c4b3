#pragma once
// The application's single queue of native file dialogs: requests wait in
// order, one dialog is open at a time, and each answer comes back paired with
// the caller's purpose. Used on the GUI thread only; never blocks.
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vrell-libs/dialogs/file_dialog.hpp"

namespace vrell {

// Converts the request, starts its worker and sends it the job. The error is
// the entry's answer text when that faulted.
std::expected<olv::Receiver<DialogAnswer>, std::string> start_dialog(const FileDialogRequest& request,
                                                                     const std::optional<DialogParent>& parent,
                                                                     const RepaintWaker& waker,
                                                                     DialogPlatform& platform);

template <class Purpose>
class DialogRunner {
 public:
  explicit DialogRunner(RepaintWaker waker = nullptr,
                        std::shared_ptr<DialogPlatform> platform = native_dialog_platform())
      : waker_(waker ? std::move(waker) : std::make_shared<const std::function<void()>>([] {})),
        platform_(std::move(platform)) {}

  // Queues a dialog; the waker asks for a frame that will start it.
  void push(FileDialogRequest request, Purpose purpose) {
    queue_.emplace_back(std::move(request), std::move(purpose));
    if (*waker_) (*waker_)();
  }

  bool is_busy() const { return current_.has_value() || !queue_.empty(); }

  // Collects the open dialog's answer, if it has one.
  void poll() {
    if (!current_) return;
    olv::Received<DialogAnswer> r = current_->try_recv();
    if (r.status == olv::RecvStatus::Empty) return;
    DialogAnswer answer = r.status == olv::RecvStatus::Value ? std::move(*r.value)
                                                             : DialogAnswer::failed(std::string(kDialogStopped));
    answers_.emplace_back(std::move(*current_purpose_), std::move(answer));
    current_.reset();
    current_purpose_.reset();
  }

  // Starts queued dialogs until one is open or the queue is empty.
  void start_next(const MainWindowHandles& handles) {
    poll();
    if (current_) return;
    std::optional<DialogParent> parent;
    if (handles.window && handles.display) parent = DialogParent{*handles.window, *handles.display};
    while (!queue_.empty()) {
      auto [request, purpose] = std::move(queue_.front());
      queue_.pop_front();
      auto started = start_dialog(request, parent, waker_, *platform_);
      if (!started) {
        answers_.emplace_back(std::move(purpose), DialogAnswer::failed(std::move(started.error())));
        continue;
      }
      current_.emplace(std::move(*started));
      current_purpose_.emplace(std::move(purpose));
      poll();
      if (current_) return;
    }
  }

  std::vector<std::pair<Purpose, DialogAnswer>> take_answers() { return std::exchange(answers_, {}); }

 private:
  std::optional<olv::Receiver<DialogAnswer>> current_;
  std::optional<Purpose> current_purpose_;
  std::deque<std::pair<FileDialogRequest, Purpose>> queue_;
  std::vector<std::pair<Purpose, DialogAnswer>> answers_;
  RepaintWaker waker_;
  std::shared_ptr<DialogPlatform> platform_;
};

}  // namespace vrell
