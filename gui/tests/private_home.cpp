// The tests run with a home folder of their own, removed at the end: an
// application object quitting with unsaved changes writes autosaves below
// the home's Documents folder, which in the user's own home would pile up
// and be offered back at the program's next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace olv::gui {
namespace {

class PrivateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) home_ = h;
    if (const char* p = std::getenv("USERPROFILE")) profile_ = p;
    folder_ = std::filesystem::temp_directory_path() / ("olvenic-gui-tests-home-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_, ec);
    ::setenv("HOME", folder_.c_str(), 1);
    ::unsetenv("USERPROFILE");
  }
  void TearDown() override {
    if (home_) ::setenv("HOME", home_->c_str(), 1);
    else ::unsetenv("HOME");
    if (profile_) ::setenv("USERPROFILE", profile_->c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::optional<std::string> home_, profile_;
  std::filesystem::path folder_;
};

[[maybe_unused]] ::testing::Environment* const kPrivateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace
}  // namespace olv::gui
