#pragma once
// The release channels an app can follow: stable releases, nightly builds, or
// one fixed version.

#include <string>
#include <string_view>
#include <variant>

namespace vrell::update {

struct ReleaseChannel {
  struct Stable {
    bool operator==(const Stable&) const = default;
  };
  struct Nightly {
    bool operator==(const Nightly&) const = default;
  };
  struct Pinned {
    std::string version;
    bool operator==(const Pinned&) const = default;
  };
  std::variant<Stable, Nightly, Pinned> value;

  bool operator==(const ReleaseChannel&) const = default;
};

// The channel as the updater's log shows it: "Stable", "Nightly", or
// "Pinned" with the version in quotes within parentheses (quotes,
// backslashes and control characters escaped), e.g. Pinned("1.2.0").
std::string to_string(const ReleaseChannel& channel);

// Text in double quotes with quotes, backslashes and control characters
// escaped by a backslash.
std::string quoted_text(std::string_view text);

}  // namespace vrell::update
