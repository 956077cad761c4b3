#include "formats/sbs/graph_reader.hpp"

namespace olv {

Graph read_sbs_graph(SbsReadContext&, XmlNode item, std::string name) {
  Graph graph(std::move(name));
  if (xml_local_name(item) == "function") graph.function.emplace();
  return graph;
}

}  // namespace olv
