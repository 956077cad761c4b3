// The window-button layout of the desktop.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/child_process.hpp"
#include "core/text.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace vrell {

ButtonLayout default_button_layout() {
  return ButtonLayout{{}, {WindowButton::Minimize, WindowButton::Maximize, WindowButton::Close}};
}

// `placed` is read and extended, so passing the same vector for both sides keeps a button unique
// across the layout. An empty side gives one empty item, which matches no button.
std::vector<WindowButton> parse_button_group(std::string_view side, std::vector<WindowButton>& placed) {
  std::vector<WindowButton> out;
  for (;;) {
    const std::size_t comma = side.find(',');
    const std::string_view item = olv::trim_unicode(side.substr(0, comma));
    std::optional<WindowButton> button;
    if (item == "minimize") button = WindowButton::Minimize;
    else if (item == "maximize") button = WindowButton::Maximize;
    else if (item == "close") button = WindowButton::Close;
    if (button && std::find(placed.begin(), placed.end(), *button) == placed.end()) {
      placed.push_back(*button);
      out.push_back(*button);
    }
    if (comma == std::string_view::npos) break;
    side.remove_prefix(comma + 1);
  }
  return out;
}

ButtonLayout parse_button_layout(std::string_view text) {
  text = olv::trim_unicode(text);
  while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
  // Without a colon the whole text counts as the left side and the right stays empty.
  const std::size_t colon = text.find(':');
  const std::string_view left = text.substr(0, colon);
  const std::string_view right = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  std::vector<WindowButton> placed;
  ButtonLayout layout;
  // The left side is read first and therefore wins a duplicate: "close:minimize,close" puts Close
  // at the left and only Minimize at the right.
  layout.left = parse_button_group(left, placed);
  layout.right = parse_button_group(right, placed);
  return layout;
}

namespace {

// What the reader thread sends: the output, or nothing after a failure.
using GsettingsAnswer = std::optional<std::string>;

}  // namespace

// Reading the pipe can block, so a separate thread does it while this one waits on the channel
// with a deadline. The reader holds its own copies and no reference into this frame, so it may
// outlive the call.
ButtonLayout query_button_layout(const ChromeOptions& options) {
  auto child = olv::spawn_reading_stdout({"gsettings", "get", "org.gnome.desktop.wm.preferences", "button-layout"});
  if (!child) return default_button_layout();
  auto [sender, receiver] = olv::make_channel<GsettingsAnswer>();
  const int fd = child->stdout_fd;
  std::move_only_function<void()> reader = [fd, tx = std::move(sender)]() mutable {
    std::string text;
    const olv::ReadEnd end = olv::read_fd_capped(fd, olv::kChildOutputCap, text);
    ::close(fd);
    if (end == olv::ReadEnd::Complete && olv::is_valid_utf8(text)) tx.send(std::move(text));
    else tx.send(std::nullopt);
  };
  const bool started = options.start_thread ? options.start_thread("vrell-window-gsettings", reader)
                                            : olv::start_detached_thread("vrell-window-gsettings", reader);
  // A failed start leaves `reader` intact, so its sender, the descriptor and the child are all
  // still to be released here.
  if (!started) {
    reader = nullptr;  // releases the answer's sender
    ::close(fd);
    olv::kill_and_reap(child->pid);
    return default_button_layout();
  }
  const auto received = receiver.recv_until(std::chrono::steady_clock::now() + options.gsettings_wait);
  // Done whether or not an answer came. Killing a child that is still running closes its end of
  // the pipe, which lets a late reader come to an end.
  olv::kill_and_reap(child->pid);
  // Two separate failures: no answer in time or no sender left, and an answer that is empty
  // because reading failed or the output was not UTF-8.
  if (received.status != olv::RecvStatus::Value || !*received.value) return default_button_layout();
  const std::string_view text = olv::trim_unicode(**received.value);
  if (text.empty()) return default_button_layout();
  ButtonLayout layout = parse_button_layout(text);
  // A setting that names none of the three buttons, such as "appmenu:", would leave the window
  // without controls.
  if (layout.left.empty() && layout.right.empty()) return default_button_layout();
  return layout;
}

}  // namespace vrell
