#include "gui/control/panic_guard.hpp"

#include <cstdlib>

namespace olv::gui {

std::string panic_message(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    return text != nullptr ? std::string(text) : std::string("unknown panic payload");
  } catch (const std::string& text) {
    return text;
  } catch (...) {
  }
  return "unknown panic payload";
}

void print_internal_error(std::string_view message, std::FILE* out) {
  const std::string line = "olvenic: internal error: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

std::string internal_error_text(std::string_view label, std::string_view message) {
  return "internal error in " + std::string(label) + ": " + std::string(message);
}

namespace {
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void terminate_with_report() {
  if (std::exception_ptr error = std::current_exception()) print_internal_error(panic_message(error));
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}
}  // namespace

void install_panic_report() {
  std::terminate_handler before = std::set_terminate(terminate_with_report);
  if (before != terminate_with_report) previous_terminate = before;
}

}  // namespace olv::gui
