#pragma once
// Where the updater reaches GitHub: the API origin of the release list and the
// web origin of release pages and downloads (scheme and host, no trailing
// "/"). Links are compared with these as text.

#include <string_view>

namespace vrell::update {

inline constexpr std::string_view kGitHubApiOrigin = "https://api.github.com";
inline constexpr std::string_view kGitHubWebOrigin = "https://github.com";

}  // namespace vrell::update
