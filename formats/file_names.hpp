#pragma once
// Names of files the program creates from user texts.
#include <string>
#include <string_view>

namespace olv {

// The last path component with only letters, digits, ".", "_", "-" and space
// kept (every other character becomes "_"), leading dots removed, and
// "resource" when nothing is left.
std::string sanitize_file_name(std::string_view text);

}  // namespace olv
