/*
 * Converts one compNode element into one graph node and an entry that tells the wiring which
 * output uid belongs to which port and which input names are known. The first element inside
 * compImplementation selects the reader, and what cannot be mapped becomes a "missing_node"
 * placeholder whose text parameters let the writer restore it. The readers share a Builder, whose
 * add step sets the entry's node id and index and has to succeed before a node can be filled. If
 * the graph refuses the node, the reader stops early and the entry's index lies outside the node
 * list. Unreadable values lead to warnings in the context, not to a failed conversion.
 */
#include "formats/sbs/comp_node.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/text.hpp"

#include "formats/sbs/comp_node_writer.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/filter_descriptor.hpp"
#include "formats/sbs/filter_parameters.hpp"
#include "formats/sbs/function_reader.hpp"
#include "formats/sbs/params_arrays.hpp"
#include "formats/sbs/parameter_reader.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

// As many ports as a node's port list holds.
constexpr std::size_t kMaxPlaceholderPorts = 64;

// The identifier as a port list keeps it (see placeholder_output_ports).
std::string list_port_name(std::string_view identifier, std::size_t index) {
  std::string name(trim_unicode(identifier));
  for (char& c : name)
    if (c == ',' || c == ':') c = '_';
  // The index counts from 0 but the names count from 1: index 0 gives "output", index 1 gives
  // "output_2".
  if (name.empty()) name = index == 0 ? std::string("output") : "output_" + std::to_string(index + 1);
  return name;
}

}  // namespace

std::vector<OutputPortPair> placeholder_output_ports(const std::vector<SbsCompOutputRecord>& outputs,
                                                     const std::vector<SbsOutputBridgingRecord>& bridgings) {
  std::vector<OutputPortPair> ports;
  ports.reserve(std::min(outputs.size() + bridgings.size(), kMaxPlaceholderPorts));
  // Holds views of the uids in `outputs`, so that vector must not change while the set is in use.
  std::unordered_set<std::string_view> uids;
  for (std::size_t i = 0; i < outputs.size() && ports.size() < kMaxPlaceholderPorts; ++i) {
    const SbsCompOutputRecord& o = outputs[i];
    // Remembered so that the second loop adds only bridging records whose uid no compOutput has
    // claimed.
    uids.insert(o.uid);
    std::string_view identifier;
    for (const SbsOutputBridgingRecord& b : bridgings)
      if (b.uid == o.uid) {
        identifier = b.identifier;
        break;
      }
    ports.push_back({o.uid, list_port_name(identifier, i)});
  }
  for (const SbsOutputBridgingRecord& b : bridgings)
    if (ports.size() < kMaxPlaceholderPorts && !uids.contains(b.uid))
      ports.push_back({b.uid, list_port_name(b.identifier, ports.size())});
  return ports;
}

void fill_sbs_placeholder(Node& node, std::string_view kind, std::string_view name, std::string_view package,
                          std::optional<std::string_view> parameters,
                          const std::vector<SbsCompOutputRecord>& outputs,
                          const std::vector<SbsOutputBridgingRecord>& bridgings) {
  node.label = std::string(name);
  node.params.insert_or_assign("sbs_kind", Value::of_text(std::string(kind)));
  // Kept apart from the label because the writer prefers this name and falls back to the label
  // only when it is missing; a relabelled placeholder is still written under its old name.
  node.params.insert_or_assign("sbs_name", Value::of_text(std::string(name)));
  // An absent "sbs_package" is how the writer knows that the reference named no dependency, so an
  // empty package is not stored.
  if (!package.empty()) node.params.insert_or_assign("sbs_package", Value::of_text(std::string(package)));
  if (parameters) node.params.insert_or_assign("sbs_parameters", Value::of_text(std::string(*parameters)));
  std::string text;
  std::unordered_set<std::string> taken;
  for (const OutputPortPair& p : placeholder_output_ports(outputs, bridgings)) {
    // A port name is listed once even if several uids lead to it. The entry's pairs keep all those
    // uids, so their wires end at the shared port, and the first uid decides whether it is grey.
    if (!taken.insert(p.port).second) continue;
    if (!text.empty()) text += ',';
    text += p.port;
    // The grey mark comes from the compOutput with the same uid; a port known only from a bridging
    // record has none and gets no mark. A grey and a colour output without names give
    // "output:gray,output_2".
    for (const SbsCompOutputRecord& o : outputs)
      if (o.uid == p.uid) {
        if (o.greyscale) text += ":gray";
        break;
      }
  }
  node.params.insert_or_assign("outputs", Value::of_text(std::move(text)));
  // Starts empty because the element declares no input list here; the entry's open_inputs tells
  // the wiring to keep wires into names it does not know.
  node.params.insert_or_assign("inputs", Value::of_text(std::string()));
}

namespace {


// The file position "150 140 0" becomes (100, 100), and the writer adds the same offset back. A
// missing number counts as 0, so a node without a layout lands at (-50, -40).
Float2 node_position(XmlNode comp_node) {
  const auto gpos = xml_child_v_attr(xml_find_child(comp_node, "GUILayout"), "gpos");
  const FloatList n = parse_float_list(gpos.value_or(""));
  const float x = n.size() > 0 ? n[0] : 0.0f;
  const float y = n.size() > 1 ? n[1] : 0.0f;
  return {x - kNodeOffsetX, y - kNodeOffsetY};
}

std::vector<SbsCompOutputRecord> comp_outputs(XmlNode comp_node) {
  std::vector<SbsCompOutputRecord> out;
  // An absent comptype compares unequal to "2", so such an output counts as colour.
  for (XmlNode o : xml_child_walk(comp_node, "compOutputs", "compOutput"))
    out.push_back({std::string(xml_child_v_attr(o, "uid").value_or("")), xml_child_v_attr(o, "comptype") == "2"});
  return out;
}

std::vector<SbsOutputBridgingRecord> output_bridgings(XmlNode impl) {
  std::vector<SbsOutputBridgingRecord> out;
  for (XmlNode b : xml_child_walk(impl, "outputBridgings", "outputBridging"))
    out.push_back({std::string(xml_child_v_attr(b, "uid").value_or("")),
                   std::string(xml_child_v_attr(b, "identifier").value_or("output"))});
  return out;
}

bool ends_with_sbs(std::string_view name) {
  // The length is tested first because size() - 4 would wrap round for a shorter name. "Lib.SBS"
  // passes, "lib.sbsar" does not.
  return name.size() >= 4 && equals_ignore_ascii_case(name.substr(name.size() - 4), ".sbs");
}

// Working state for one compNode: the shared context and graph, plus the entry that the readers
// fill and convert_sbs_comp_node finally hands out. It holds references, so it must not outlive
// the call.
struct Builder {
  SbsReadContext& context;
  Graph& graph;
  CompNodeEntry entry;

  // Appends the node; null when the graph takes no more nodes.
  Node* add(std::string def, Float2 pos) {
    // Taken before the node is appended, when the size of the list equals the position the new
    // node will have.
    entry.node_index = graph.nodes.size();
    const auto id = graph.add_node(std::move(def), pos);
    if (!id) {
      entry.node_index = graph.nodes.size() + 1;  // outside the list: wires find no node
      return nullptr;
    }
    entry.node_id = *id;
    // This points into the node list itself. A reader adds at most one node and is done with the
    // pointer before it returns.
    return &graph.nodes.back();
  }

  void placeholder(Float2 pos, std::string_view kind, std::string_view name, std::string_view package,
                   std::optional<std::string_view> parameters, const std::vector<SbsCompOutputRecord>& outputs,
                   const std::vector<SbsOutputBridgingRecord>& bridgings, bool keep_output_ports = true) {
    entry.open_inputs = true;
    Node* node = add("missing_node", pos);
    if (!node) return;
    fill_sbs_placeholder(*node, kind, name, package, parameters, outputs, bridgings);
    // Without this step the entry has no ports for wires to start from, although the node's
    // "outputs" text is filled either way.
    if (keep_output_ports) entry.outputs = placeholder_output_ports(outputs, bridgings);
  }

  std::optional<std::string_view> source_of(XmlNode element) const {
    if (!element) return std::nullopt;
    return xml_element_source(context.source, element);
  }
};

void read_filter(Builder& b, XmlNode impl, Float2 pos, const std::vector<SbsCompOutputRecord>& outputs) {
  const std::string_view filter = xml_child_v_attr(impl, "filter").value_or("");
  const XmlNode parameters = xml_find_child(impl, "parameters");
  const SbsFilterDescriptor* d = sbs_filter_for_name(filter);
  // Both halves are needed: the descriptor maps the parameter and input names, and the definition
  // describes the node to create. Without either one the filter is kept as a placeholder with the
  // source text of its parameters.
  if (!d || !node_definition(d->node_def)) {
    b.placeholder(pos, "filter", filter, {}, b.source_of(parameters), outputs, {});
    return;
  }
  Node* node = b.add(std::string(d->node_def), pos);
  if (!node) return;
  read_sbs_filter_parameters(b.context, *node, *d, parameters, b.graph.name);
  read_sbs_params_arrays(*node, impl);
  node->base = read_sbs_parameters(parameters, b.context.warnings, b.context.source);
  // Only this filter carries a pattern graph. If the graph cannot be read, a warning is left and
  // the node stays without a "pattern", while everything else read so far is kept.
  if (d->filter_name == "fxmaps")
    if (const XmlNode pg = xml_find_child(xml_find_child(impl, "paramsGraphs"), "paramsGraph")) {
      if (auto pattern = read_sbs_params_graph(pg, b.context.source))
        node->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(*pattern)));
      else
        b.context.warnings.push("pattern graph: " + pattern.error());
    }
  for (const SbsNamePair& p : d->input_pairs) b.entry.input_names.insert_or_assign(std::string(p.first), std::string(p.second));
  b.entry.outputs = output_port_pairs(outputs);
  // Closed, so the names entered from input_pairs are the inputs wires can attach to.
  b.entry.open_inputs = false;
}

void read_instance(Builder& b, XmlNode comp_node, XmlNode impl, Float2 pos,
                   const std::vector<SbsCompOutputRecord>& outputs) {
  const PackageReference ref = parse_pkg_reference(b.context, xml_child_v_attr(impl, "path").value_or(""));
  const std::vector<SbsOutputBridgingRecord> bridgings = output_bridgings(impl);
  const XmlNode parameters = xml_find_child(impl, "parameters");
  // A reference without a dependency, or with the special name "?himself", points into the package
  // being read.
  const bool self = !ref.dependency || *ref.dependency == "?himself";
  const bool local = self && b.context.local_graphs.contains(ref.path);
  // `!self` comes first because it proves that the dependency is present, which the dereferences
  // after it rely on.
  const bool external = !self && !ref.dependency->empty() && ends_with_sbs(*ref.dependency);
  if (!local && !external) {
    const std::size_t slash = ref.path.rfind('/');
    // The placeholder shows the last part of the path, "c" for "a/b/c". The full path is stored as
    // "sbs_path" below, since the writer could not rebuild it from the name.
    const std::string_view name =
        slash == std::string::npos ? std::string_view(ref.path) : std::string_view(ref.path).substr(slash + 1);
    b.placeholder(pos, "instance", name, ref.dependency.value_or(""), b.source_of(parameters), outputs, bridgings);
    // The graph may have refused the placeholder; the index then lies outside the list and there
    // is no node to write to.
    if (b.entry.node_index < b.graph.nodes.size())
      b.graph.nodes[b.entry.node_index].params.insert_or_assign("sbs_path", Value::of_text(ref.path));
    return;
  }
  Node* node = b.add("graph_instance", pos);
  if (!node) return;
  if (local) {
    node->params.insert_or_assign("graph", Value::of_text(b.context.local_graphs.at(ref.path)));
  } else {
    GraphInstance instance;
    instance.package = *ref.dependency;
    instance.graph = ref.path;
    OutputTypeMap types;
    // The element is read again because the records in `outputs` only say grey or not, while a
    // port of an instance needs the type number itself.
    collect_comp_output_types(xml_child_walk(comp_node, "compOutputs", "compOutput"), types);
    for (const SbsOutputBridgingRecord& r : bridgings) {
      const auto type = types.find(r.uid);
      // A bridged output without a compOutput of the same uid gets type 1, the code that also
      // stands for a colour input further down.
      instance.outputs.push_back(GraphPort{r.identifier, type == types.end() ? 1u : type->second});
    }
    node->instance = std::move(instance);
  }
  XmlChildRun run(parameters, "parameter");
  // Base parameters are passed over here because read_sbs_parameters takes them from the same
  // element into node->base after the loop.
  while (const XmlNode p = next_non_base_parameter(run)) {
    const std::string_view name = xml_child_v_attr(p, "name").value_or("");
    const XmlNode value = xml_find_child(p, "paramValue");
    // A plain constant is stored directly. Whatever is left, including a parameter without a
    // paramValue, goes to read_sbs_param_value, which is given the warnings list and the graph's
    // name.
    if (const auto k = value ? read_first_constant_value(value) : std::nullopt)
      node->params.insert_or_assign(std::string(name), constant_to_value(*k));
    else
      read_sbs_param_value(b.context.warnings, *node, name, ValueKind::Float, 0, p, b.graph.name, b.context.source);
  }
  node->base = read_sbs_parameters(parameters, b.context.warnings, b.context.source);
  // The ports come from the bridging records, not from the compOutputs, because only those give
  // the identifier of the inner graph's output.
  for (const SbsOutputBridgingRecord& r : bridgings) b.entry.outputs.push_back({r.uid, r.identifier});
  b.entry.open_inputs = true;
}

void read_input_bridge(Builder& b, XmlNode impl, Float2 pos, const ConnectableInputs& inputs,
                       const std::vector<SbsCompOutputRecord>& outputs) {
  const std::string_view entry = xml_child_v_attr(impl, "entry").value_or("");
  const auto found = inputs.find(std::string(entry));
  const ConnectableInput* input = found == inputs.end() ? nullptr : &found->second;
  // An entry uid that is not in the table is treated like type 1 and becomes a colour input. Type
  // 2 becomes a greyscale input, and every other code, 4 for example, becomes a value input.
  const char* def = !input || input->type_code == 1 ? "input_color"
                    : input->type_code == 2          ? "input_grayscale"
                                                     : "input_value";
  Node* node = b.add(def, pos);
  if (!node) return;
  node->params.insert_or_assign("identifier", Value::of_text(input ? input->identifier : std::string("input")));
  node->params.insert_or_assign("usage", Value::of_enum(input ? input->usage.index : Usage::any_index));
  // For an unknown input no default is stored, whereas identifier and usage fall back to "input"
  // and any.
  if (input) node->params.insert_or_assign("default", input->default_value);
  node->base = read_sbs_parameters(xml_find_child(impl, "parameters"), b.context.warnings, b.context.source);
  b.entry.outputs = output_port_pairs(outputs);
  b.entry.open_inputs = false;
}

void read_output_bridge(Builder& b, XmlNode impl, Float2 pos, const GraphOutputTable& graph_outputs) {
  const std::string_view output = xml_child_v_attr(impl, "output").value_or("");
  const auto found = graph_outputs.find(std::string(output));
  Node* node = b.add("output", pos);
  if (!node) return;
  // An output uid missing from the table still gives a working output node, named "output" and
  // with any usage.
  GraphOutputDefault shown = default_graph_output();
  if (found != graph_outputs.end()) shown = {found->second.identifier, found->second.usage};
  node->params.insert_or_assign("identifier", Value::of_text(std::move(shown.identifier)));
  node->params.insert_or_assign("usage", Value::of_enum(shown.usage.index));
  // The writer labels an output by its identifier unless the node has a
  // label of its own, so a label of another text is the node's.
  if (found != graph_outputs.end() && found->second.label != found->second.identifier)
    node->label = found->second.label;
  // The single input of an output node has this name in the file; the writer uses the same name on
  // the way back. The entry's output list stays empty, as nothing leaves such a node.
  b.entry.input_names.insert_or_assign("inputNodeOutput", "input");
  b.entry.open_inputs = false;
}

}  // namespace

CompNodeEntry convert_sbs_comp_node(SbsReadContext& context, Graph& graph, XmlNode comp_node,
                                    const ConnectableInputs& inputs, const GraphOutputTable& outputs) {
  Builder b{context, graph, {}};
  const Float2 pos = node_position(comp_node);
  const std::vector<SbsCompOutputRecord> records = comp_outputs(comp_node);
  XmlNode impl;
  // pugixml also lists text and comments as nodes, so the loop looks for the first real element.
  // Without a compImplementation the search runs on a null node, finds no child and leaves impl
  // null.
  for (XmlNode c = xml_find_child(comp_node, "compImplementation").first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) {
      impl = c;
      break;
    }
  const std::string_view element = impl ? xml_local_name(impl) : std::string_view();
  if (!impl)
    b.placeholder(pos, "other", kEmptyPlaceholderName, {}, std::nullopt, records, {}, false);
  else if (element == "compFilter")
    read_filter(b, impl, pos, records);
  else if (element == "compInstance")
    read_instance(b, comp_node, impl, pos, records);
  else if (element == "compInputBridge")
    read_input_bridge(b, impl, pos, inputs, records);
  else if (element == "compOutputBridge")
    read_output_bridge(b, impl, pos, outputs);
  else {
    b.placeholder(pos, "other", element, {}, std::nullopt, records, {});
    // Kept whole, to be written back as it was.
    if (const auto source = b.source_of(impl); source && b.entry.node_index < graph.nodes.size())
      graph.nodes[b.entry.node_index].params.insert_or_assign("sbs_implementation", Value::of_text(std::string(*source)));
  }
  // Returning a member would copy it, since the implicit move applies to whole local variables
  // only; the explicit move avoids copying the port lists.
  return std::move(b.entry);
}

}  // namespace olv
