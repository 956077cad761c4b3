#pragma once
// Where the updater reaches GitHub: the API origin of the release list and the
// web origin of release pages and downloads (scheme and host, no trailing
// "/"). Links are compared with these as text.
//
// Only a test build (VRELL_UPDATE_TEST_ORIGINS defined when the library is
// compiled) lets the variable VRELL_UPDATE_TEST_ORIGINS replace both: its
// value is the API origin, one blank and the web origin (for instance a
// loopback server "http://127.0.0.1:8080 http://127.0.0.1:8080"). A release
// build always talks to GitHub.

#include <string_view>

namespace vrell::update {

inline constexpr std::string_view kGitHubApiOrigin = "https://api.github.com";
inline constexpr std::string_view kGitHubWebOrigin = "https://github.com";

std::string_view github_api_origin();
std::string_view github_web_origin();

#ifdef VRELL_UPDATE_TEST_ORIGINS
// Test builds only, while no job runs: replaces both origins (empty texts
// bring GitHub's back).
void set_test_origins(std::string_view api, std::string_view web);
#endif

}  // namespace vrell::update
