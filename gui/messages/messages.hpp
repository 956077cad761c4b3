#pragma once
// The one sink of every user-visible message of the GUI: a message replaces
// the status line, is appended to the console log (the session log, which
// keeps the newest 500 and which the Console panel lists) and queues a toast
// that floats over the window's bottom-right corner for 3 seconds, 6 when it
// reports an error. The status line is cleared 20 seconds after its message,
// 40 after an error.
//
// The frame clock is the toolkit's input time in seconds; the shell stores
// the current frame's value with `begin_frame` before anything else touches
// the toasts, so every message of one frame expires at the same time.
// Messages said before the first frame (the start-up's) count their time
// from that frame.
#include <string>
#include <string_view>
#include <vector>

namespace olv {
class Session;
}

namespace olv::gui {

inline constexpr double kToastSeconds = 3.0;
inline constexpr double kErrorToastSeconds = 6.0;
inline constexpr double kStatusSeconds = 20.0;
inline constexpr double kErrorStatusSeconds = 40.0;
// While a toast shows, the shell asks for a frame within this many seconds.
inline constexpr double kToastRepaintSeconds = 0.25;

struct Toast {
  std::string text;
  // The frame clock value after which the toast is gone.
  double expires_at = 0.0;
  // A failure: longer life and the error look.
  bool error = false;
  bool operator==(const Toast&) const = default;
};

// The status line and toast queue of the application object (the console
// log is the session's).
struct MessageBoard {
  std::string status;
  // The frame clock value after which the status line is empty.
  double status_expires_at = 0.0;
  std::vector<Toast> toasts;  // oldest first
  // The current frame's clock value.
  double now = 0.0;
  // Whether a frame has stored its clock yet.
  bool clock_started = false;
};

// Shows a message: status line, console log, toast.
void push_toast(MessageBoard& board, Session& session, std::string text, bool error);
void push_toast_str(MessageBoard& board, Session& session, std::string_view text, bool error);
// Shows a message whose console line the engine command it reports has
// written already ("Saved {path}", "Opened {path}"): status line and toast,
// so that the Console lists the line once.
void push_logged_toast(MessageBoard& board, std::string text, bool error);
// One console entry (the session log: the oldest goes beyond 500).
void console_append(Session& session, std::string text);

// The shell's start of a frame: stores the clock and keeps exactly the
// toasts that expire strictly after it; the status line is emptied once its
// time is not after it.
void begin_frame(MessageBoard& board, double now);

}  // namespace olv::gui
