#include "vrell-libs/update/origins.hpp"

#include <cstdlib>
#include <string>

namespace vrell::update {

namespace {

struct Origins {
  std::string api{kGitHubApiOrigin};
  std::string web{kGitHubWebOrigin};
};

// Read once: the origins never change while the program runs (tests
// excepted).
Origins& origins() {
  static Origins o = [] {
    Origins out;
#ifdef VRELL_UPDATE_TEST_ORIGINS
    if (const char* v = std::getenv("VRELL_UPDATE_TEST_ORIGINS"); v != nullptr) {
      const std::string_view text(v);
      const std::size_t blank = text.find(' ');
      if (blank != std::string_view::npos && blank > 0 && blank + 1 < text.size()) {
        out.api = std::string(text.substr(0, blank));
        out.web = std::string(text.substr(blank + 1));
      }
    }
#endif
    return out;
  }();
  return o;
}

}  // namespace

std::string_view github_api_origin() { return origins().api; }
std::string_view github_web_origin() { return origins().web; }

#ifdef VRELL_UPDATE_TEST_ORIGINS
void set_test_origins(std::string_view api, std::string_view web) {
  Origins& o = origins();
  o.api = api.empty() ? std::string(kGitHubApiOrigin) : std::string(api);
  o.web = web.empty() ? std::string(kGitHubWebOrigin) : std::string(web);
}
#endif

}  // namespace vrell::update
