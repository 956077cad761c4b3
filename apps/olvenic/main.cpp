// The GUI program's process entry.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/sanitizers.hpp"
#include "core/version.hpp"
#include "gui/shell/startup.hpp"
#if OLV_ADDRESS_SANITIZER
// The checked build's end-to-end runs: what SDL's D-Bus connection and the
// GL drivers keep for the life of the process is not reported as leaks.
#include "vrell-libs/toolkit/shell_sdl/lsan_suppressions.hpp"
#endif

#ifndef OLVENIC_GUI_REVISION
#define OLVENIC_GUI_REVISION "0000000000000000000000000000000000000000"
#endif
#ifndef OLVENIC_GUI_BUILD_DATE
#define OLVENIC_GUI_BUILD_DATE "1970-01-01"
#endif

namespace olv::gui {
std::span<const std::uint8_t> app_icon_png();
std::span<const std::uint8_t> update_icon_png();
}

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const olv::gui::BuildInfo build{olv::olvenic_version, OLVENIC_GUI_REVISION, OLVENIC_GUI_BUILD_DATE};
  return olv::gui::gui_main(args, build, olv::gui::app_icon_png(), olv::gui::update_icon_png());
}
