#include "formats/sbs/function_writer.hpp"

namespace olv {

std::expected<void, std::string> write_function_graph(std::string&, const FunctionGraph&, const PackageDocument&,
                                                      KeyedUidRegistry&) {
  return std::unexpected("function graphs cannot be written as SBS yet");
}

std::expected<void, std::string> write_sbs_params_graph(std::string&, const PatternGraph&, const PackageDocument&,
                                                        KeyedUidRegistry&) {
  return std::unexpected("pattern graphs cannot be written as SBS yet");
}

}  // namespace olv
