#pragma once
// A modal message box that needs no toolkit and no window of this process,
// for reports made after the shell has given up (a window or GPU context
// that could not start). Tries the desktop's dialog programs (zenity, then
// kdialog) when there is a display, then a desktop-portal notification;
// blocks until the user closes the dialog.
#include <string>
#include <string_view>
#include <vector>

namespace vrell::tk {

enum class MessageLevel { Info, Warning, Error };

// The argument lists tried in order, each a program and its arguments
// (never run through a shell).
std::vector<std::vector<std::string>> message_dialog_commands(std::string_view title, std::string_view body,
                                                              MessageLevel level);

// Shows the message; false when no dialog facility could show it.
bool show_message_dialog(std::string_view title, std::string_view body, MessageLevel level);

}  // namespace vrell::tk
