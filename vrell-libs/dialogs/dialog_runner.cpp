// Starting one queued dialog under a fault guard.
#include "vrell-libs/dialogs/dialog_runner.hpp"

#include <exception>

namespace vrell {

// Hands back the receiving end of a channel on which the dialog's answer will come, without
// waiting for it. The sending end goes into a DialogReply that the worker owns, and the job
// follows over a second channel once the worker runs. Exceptions on the way become error text.
std::expected<olv::Receiver<DialogAnswer>, std::string> start_dialog(const FileDialogRequest& request,
                                                                     const std::optional<DialogParent>& parent,
                                                                     const RepaintWaker& waker,
                                                                     DialogPlatform& platform) {
  std::string fault;
  try {
    auto [answer_tx, answer_rx] = olv::make_channel<DialogAnswer>();
    DialogReply reply(std::move(answer_tx), waker);
    PlatformDialogOptions options = platform_dialog_options(request, parent);
    std::optional<olv::Sender<DialogJob>> job_tx = DialogWorker::spawn(std::move(reply), platform);
    // A worker that did not start has closed the answer channel already.
    if (job_tx) job_tx->send(platform.make_job(request.kind, std::move(options)));
    return std::move(answer_rx);
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
  }
  // Only the part of kDialogNotShown before its braces is used, and the reason is put after it. A
  // fault without text gives "the dialog couldn't be shown: the dialog stopped without an answer".
  std::string text(kDialogNotShown.substr(0, kDialogNotShown.find("{}")));
  text += fault.empty() ? kDialogStopped : std::string_view(fault);
  return std::unexpected(std::move(text));
}

}  // namespace vrell
