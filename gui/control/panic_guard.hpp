#pragma once
// Internal failures. An exception that escapes the code it was thrown in is
// this program's panic: the guards around control requests, commands and
// reports catch it, print "olvenic: internal error: {}" on standard error
// first, and answer "internal error in {label}: {message}". One that leaves
// a thread ends the process through the terminate handler, which prints the
// same line.
#include <cstdio>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace olv::gui {

// The message of a caught exception: the text of a std::exception, a
// C string or a std::string, else "unknown panic payload".
std::string panic_message(std::exception_ptr error);
// "olvenic: internal error: {}" and a newline.
void print_internal_error(std::string_view message, std::FILE* out = stderr);
// "internal error in {label}: {message}".
std::string internal_error_text(std::string_view label, std::string_view message);

// Runs `body`; an exception it throws is printed and becomes the failure
// text "internal error in {label}: {message}".
template <class F>
auto run_guarded(std::string_view label, F&& body) -> std::expected<std::invoke_result_t<F>, std::string> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      body();
      return {};
    } else {
      return body();
    }
  } catch (...) {
    const std::string message = panic_message(std::current_exception());
    print_internal_error(message);
    return std::unexpected(internal_error_text(label, message));
  }
}

// Installs the terminate handler that prints the internal-error line for an
// exception that left a thread, then runs the handler installed before.
void install_panic_report();

}  // namespace olv::gui
