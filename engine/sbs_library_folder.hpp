#pragma once
// The library source of the programs: the packages of the SBS library folder,
// or the built-in functions package when there is no folder. Programs install
// it at start-up with set_sbs_library_source(make_folder_sbs_library_source()).
#include <memory>

#include "engine/sbs_library.hpp"

namespace olv {

std::shared_ptr<SbsLibrarySource> make_folder_sbs_library_source();

}  // namespace olv
