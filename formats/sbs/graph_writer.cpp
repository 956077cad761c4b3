#include "formats/sbs/graph_writer.hpp"

#include "core/json.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

namespace {

// What the element writers cannot express yet is refused rather than left
// out of the saved file.
bool has_content(const Graph& g) {
  return !g.nodes.empty() || !g.connections.empty() || !g.exposed.empty() || !g.frames.empty() ||
         !g.comments.empty() || !g.pins.empty();
}

void append_v(std::string& out, std::string_view tag, std::string_view escaped_value) {
  out += '<';
  out += tag;
  out += " v=\"";
  out += escaped_value;
  out += "\"/>";
}

}  // namespace

std::expected<void, FormatError> write_sbs_graph(std::string& out, const Graph& graph,
                                                 const PackageDocument&, KeyedUidRegistry& uids) {
  if (has_content(graph))
    return std::unexpected(FormatError::io("graph `" + graph.name + "`: its nodes cannot be written as SBS yet"));
  out += "<graph>";
  append_v(out, "identifier", xml_escape_attr(graph.name));
  std::string uid;
  append_u64(uid, uids.take());
  append_v(out, "uid", uid);
  append_v(out, "graphtype", "material");
  out += "</graph>";
  return {};
}

std::expected<void, std::string> write_sbs_function_item(std::string& out, const Graph& graph,
                                                         const PackageDocument&, KeyedUidRegistry& uids) {
  if (graph.function && !graph.function->nodes.empty())
    return std::unexpected("function `" + graph.name + "`: its nodes cannot be written as SBS yet");
  out += "<function>";
  append_v(out, "identifier", xml_escape_attr(graph.name));
  std::string uid;
  append_u64(uid, uids.take());
  append_v(out, "uid", uid);
  out += "</function>";
  return {};
}

}  // namespace olv
