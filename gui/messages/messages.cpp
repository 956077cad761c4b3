/*
 * Times a message board's status line and toasts against the clock that begin_frame last stored;
 * the push functions set the expiries and begin_frame drops what has run out.
 */
#include "gui/messages/messages.hpp"

#include <algorithm>
#include <utility>

#include "engine/session.hpp"

namespace olv::gui {

void console_append(Session& session, std::string text) { session.log_message(std::move(text)); }

void push_toast(MessageBoard& board, Session& session, std::string text, bool error) {
  // Takes a copy, because the next line moves the text away.
  console_append(session, text);
  push_logged_toast(board, std::move(text), error);
}

void push_logged_toast(MessageBoard& board, std::string text, bool error) {
  board.status = text;
  // The newest message decides: a plain one at 12 cuts an error's expiry of 50 to 32.
  board.status_expires_at = board.now + (error ? kErrorStatusSeconds : kStatusSeconds);
  const double life = error ? kErrorToastSeconds : kToastSeconds;
  board.toasts.push_back(Toast{std::move(text), board.now + life, error});
}

void push_toast_str(MessageBoard& board, Session& session, std::string_view text, bool error) {
  push_toast(board, session, std::string(text), error);
}

void begin_frame(MessageBoard& board, double now) {
  if (!board.clock_started) {
    // Said before any frame, at clock 0: their time starts now.
    board.clock_started = true;
    // Needs the old clock, so it runs before `now` is overwritten: expiry 3 becomes 103 if the
    // first frame is at 100.
    for (Toast& t : board.toasts) t.expires_at += now - board.now;
    board.status_expires_at += now - board.now;
  }
  board.now = now;
  // The negated test also drops a NaN expiry.
  std::erase_if(board.toasts, [now](const Toast& t) { return !(t.expires_at > now); });
  if (!board.status.empty() && !(board.status_expires_at > now)) board.status.clear();
}

}  // namespace olv::gui
