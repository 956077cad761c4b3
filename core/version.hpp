#pragma once
// The application's version text, as the programs report it and as saved
// documents record the version that wrote them.
#include <string_view>

namespace olv {

inline constexpr std::string_view olvenic_version = "0.4.1";

}  // namespace olv
