#include "formats/sbs/function_reader.hpp"

namespace olv {

std::expected<FunctionGraph, std::string> read_function_graph(XmlNode) {
  return std::unexpected("function graphs cannot be read from SBS files yet");
}

std::expected<PatternGraph, std::string> read_sbs_params_graph(XmlNode) {
  return std::unexpected("pattern graphs cannot be read from SBS files yet");
}

}  // namespace olv
