#include "formats/sbs/comp_node.hpp"

namespace olv {

// Every compNode becomes a placeholder that keeps what identifies it, its
// outputs and its position; wires into it are all kept.
CompNodeEntry convert_sbs_comp_node(SbsReadContext&, Graph& graph, XmlNode comp_node, const ConnectableInputs&,
                                    const GraphOutputTable&) {
  std::string kind = "other";
  std::string name = "empty node";
  XmlNode impl;
  for (XmlNode c = xml_find_child(comp_node, "compImplementation").first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) {
      impl = c;
      break;
    }
  if (impl) {
    const std::string_view element = xml_local_name(impl);
    name = std::string(element);
    if (element == "compFilter") {
      kind = "filter";
      name = std::string(xml_child_v_attr(impl, "filter").value_or(""));
    } else if (element == "compInstance") {
      kind = "instance";
      std::string_view path = xml_child_v_attr(impl, "path").value_or("");
      path = path.substr(0, path.find('?'));
      name = std::string(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
    }
  }
  const auto pos = gui_layout_position(comp_node).value_or(std::pair{0.0f, 0.0f});
  CompNodeEntry entry;
  entry.node_index = graph.nodes.size();
  const auto id = graph.add_node("missing_node", {pos.first, pos.second});
  if (!id) {
    entry.node_index = graph.nodes.size() + 1;  // outside the list: wires find no node
    return entry;
  }
  entry.node_id = *id;
  Node& node = graph.nodes.back();
  node.label = name;
  node.params["sbs_name"] = Value::of_text(name);
  node.params["sbs_kind"] = Value::of_text(kind);
  std::vector<std::pair<std::string, std::uint32_t>> outs;
  for (XmlNode o : xml_child_walk(comp_node, "compOutputs", "compOutput"))
    outs.emplace_back(std::string(xml_child_v_attr(o, "uid").value_or("")), parse_comptype(xml_child_v_attr(o, "comptype")));
  entry.outputs = output_port_pairs(outs);
  entry.open_inputs = true;
  return entry;
}

}  // namespace olv
