/*
 * Builds function graphs and pattern graphs from the SBS element tree, giving back an error text
 * at the first thing it refuses. References between function nodes are checked after all nodes are
 * read, when the sorted uid list is complete. Operations or inputs the operation table does not
 * know keep their slot names and source text in the node, from which the function writer puts them
 * out again. A pattern graph first collects its parameter sets by uid, reading nested function
 * graphs on the way, then attaches them to its nodes and validates the whole.
 */
#include "formats/sbs/function_reader.hpp"

#include <algorithm>
#include <map>
#include <array>

#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/constant.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

constexpr std::size_t kMaxInstanceInputs = 4096;
constexpr std::size_t kMaxPatternNodes = 4096;

// Gives nothing both when the attribute is missing and when its text does not parse as a number.
std::optional<std::uint32_t> u32_value(XmlNode parent, std::string_view child) {
  const auto v = xml_child_v_attr(parent, child);
  return v ? parse_u32_decimal(*v) : std::nullopt;
}

std::optional<std::uint32_t> u32_of(XmlNode element) noexcept {
  const auto v = xml_v_attr(element);
  return v ? parse_u32_decimal(*v) : std::nullopt;
}

// A `gpos` of "48 -16 0" gives {48, -16}: the third number is dropped, and a missing first or
// second one reads as 0.
Float2 position_of(XmlNode gui_layout) {
  const FloatList n = parse_float_list(xml_child_v_attr(gui_layout, "gpos").value_or(""));
  return {n.size() > 0 ? n[0] : 0.0f, n.size() > 1 ? n[1] : 0.0f};
}

Float2 layout_position(XmlNode element) { return position_of(xml_find_child(element, "GUILayout")); }

// The constant of the node's own `funcData` (among the children of
// `func_datas`): a constant child, or the first element of a wrapper child.
std::optional<Value> node_constant(XmlNode func_datas, std::string_view op) {
  for (XmlNode data : XmlChildRun(func_datas, "funcData")) {
    // Only the first entry named after the operation is looked at; if it holds no readable
    // constant, later ones are not tried.
    if (xml_child_v_attr(data, "name") != op) continue;
    for (XmlNode c = data.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (auto k = parse_constant_value_element(c)) return constant_to_value(*k);
      // Within a wrapper only the first element is tried. When it is no constant, the search goes
      // on with the wrapper's next sibling.
      for (XmlNode e = c.first_child(); e; e = e.next_sibling())
        if (e.type() == pugi::node_element) {
          if (auto k = parse_constant_value_element(e)) return constant_to_value(*k);
          break;
        }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The file name of dependency `uid` in the document `element` belongs to.
std::optional<std::string> dependency_file(XmlNode element, std::string_view uid) {
  // `dependencies` hangs below the document's top element, so go from `element` to the document
  // node and take its first element child, passing over declarations and comments.
  XmlNode root;
  for (XmlNode c = element.root().first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) {
      root = c;
      break;
    }
  for (XmlNode d : xml_child_walk(root, "dependencies", "dependency"))
    if (xml_child_v_attr(d, "uid") == uid) {
      const auto file = xml_child_v_attr(d, "filename");
      if (!file) return std::nullopt;
      return std::string(*file);
    }
  return std::nullopt;
}

std::expected<GraphInstance, std::string> instance_source(XmlNode param_node, std::string_view text) {
  GraphInstance instance;
  if (text.starts_with("pkg:///")) {
    const std::string_view rest = text.substr(7);
    const std::size_t q = rest.find('?');
    instance.graph = std::string(rest.substr(0, q));
    if (q != std::string_view::npos) {
      std::string_view query = rest.substr(q + 1);
      while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (part.starts_with("dependency=")) {
          const std::string_view uid = part.substr(11);
          const auto file = dependency_file(param_node, uid);
          if (!file)
            instance.package = "missing://dependency/" + std::string(uid);
          else if (*file != "?himself")
            instance.package = *file;
          break;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
      }
    }
    return instance;
  }
  const std::size_t at = text.find(".sbs/");
  if (at == std::string_view::npos) return std::unexpected("invalid function source reference");
  instance.package = std::string(text.substr(0, at)) + ".sbs";
  instance.graph = std::string(text.substr(at + 5));
  return instance;
}

// The value of a node without a readable constant: zeros of the matching width for the swizzles
// and the two constants named here, so "swizzle3" gives an Int3 of {0, 0, 0}. Other names get what
// the operation parser returns.
std::optional<Value> value_without_constant(std::string_view op) {
  if (op == "swizzle2" || op == "iswizzle2") return Value::of_int2({0, 0});
  if (op == "swizzle3" || op == "iswizzle3") return Value::of_int3({0, 0, 0});
  if (op == "swizzle4" || op == "iswizzle4") return Value::of_int4({0, 0, 0, 0});
  if (op == "const_float1") return Value::of_float(0.0f);
  if (op == "const_float4") return Value::of_float4({0, 0, 0, 0});
  return parse_function_operation(op);
}

}  // namespace

std::expected<FunctionGraph, std::string> read_function_graph(XmlNode dynamic, std::string_view source) {
  // Libraries hold thousands of function nodes, so each node's children are
  // walked once, and nothing is allocated per node that the node does not keep.
  const auto [root_child, param_nodes] =
      xml_find_children(dynamic, std::array<std::string_view, 2>{"rootnode", "paramNodes"});
  FunctionGraph graph;
  const std::optional<std::uint32_t> root = u32_of(root_child);
  graph.annotations = read_canvas_annotations(dynamic);
  // Counts first so the vectors are sized once. Stopping at 4097 bounds the reservation, and the
  // reading loop then reports the limit.
  std::size_t count = 0;
  for (XmlNode p : XmlChildRun(param_nodes, "paramNode")) {
    (void)p;
    if (++count > kMaxFunctionNodes) break;
  }
  graph.nodes.reserve(count);
  std::vector<std::uint32_t> seen;  // sorted
  seen.reserve(count);
  std::vector<bool> unknown_nodes;
  unknown_nodes.reserve(count);
  std::vector<std::string_view> slots;  // views of the tree or of the operation table
  for (XmlNode p : XmlChildRun(param_nodes, "paramNode")) {
    if (graph.nodes.size() >= kMaxFunctionNodes) return std::unexpected("function exceeds the 4096-node limit");
    const auto [uid_child, function_child, type_child, layout, connections, func_datas, interface] =
        xml_find_children(p, std::array<std::string_view, 7>{"uid", "function", "type", "GUILayout", "connections",
                                                             "funcDatas", "olvenicInterface"});
    const auto uid = u32_of(uid_child);
    if (!uid) return std::unexpected("function node has no valid uid");
    if (seen.empty() || seen.back() < *uid) {
      seen.push_back(*uid);  // uids mostly come in increasing order
    } else {
      // The last uid in `seen` is not smaller than this one, so `at_seen` is never the end. After
      // 5 and 9, a 7 is inserted between them and another 9 is refused.
      const auto at_seen = std::lower_bound(seen.begin(), seen.end(), *uid);
      if (*at_seen == *uid) return std::unexpected("duplicate function uid " + std::to_string(*uid));
      seen.insert(at_seen, *uid);
    }
    const auto op = xml_v_attr(function_child);
    if (!op) return std::unexpected("function node has no operation");
    // Built in place: a failure drops the whole graph anyway.
    FunctionNode& node = graph.nodes.emplace_back();
    node.id = *uid;
    node.op = std::string(*op);
    // Read before the operation is told apart, because an instance keeps its source reference in
    // this same constant.
    std::optional<Value> provisional = node_constant(func_datas, *op);
    node.type_code = u32_of(type_child).value_or(0);
    slots.clear();
    bool unknown = false;
    if (*op == "instance") {
      const std::string* text = provisional ? provisional->as_text() : nullptr;
      if (!text) return std::unexpected("function instance has no source reference");
      auto instance = instance_source(p, *text);
      if (!instance) return std::unexpected(std::move(instance.error()));
      for (XmlNode in : XmlChildRun(interface, "input")) {
        if (instance->inputs.size() >= kMaxInstanceInputs)
          return std::unexpected("Function instance exceeds the 4096-input limit");
        const auto [identifier, type] =
            xml_find_children(in, std::array<std::string_view, 2>{"identifier", "type"});
        const std::string_view id = xml_v_attr(identifier).value_or("");
        if (std::find(slots.begin(), slots.end(), id) != slots.end())
          return std::unexpected("Duplicate Function input identifiers");
        // `slots` views the tree's text, not the port's own string, so moving the instance into
        // the node below leaves the views valid.
        slots.push_back(id);
        instance->inputs.push_back(GraphPort{std::string(id), u32_of(type).value_or(0)});
      }
      instance->outputs = {GraphPort{"output", node.type_code}};
      node.instance = std::move(*instance);
    } else if (const FunctionOperation* known = find_function_operation(*op)) {
      slots.assign(known->inputs.begin(), known->inputs.end());
    } else {
      unknown = true;
    }
    // From here on `node.inputs[i]` belongs to `slots[i]`, so the two must grow together.
    node.inputs.assign(slots.size(), std::nullopt);
    for (XmlNode c : XmlChildRun(connections, "connection")) {
      const auto [identifier_child, conn_ref] =
          xml_find_children(c, std::array<std::string_view, 2>{"identifier", "connRef"});
      const std::string_view identifier = xml_v_attr(identifier_child).value_or("");
      auto at = std::find(slots.begin(), slots.end(), identifier);
      // A connection to an input not listed so far adds a slot. An instance gets a matching port
      // of type 0; any other operation, even one in the table, becomes unknown so that its slot
      // names are kept in `missing`.
      if (at == slots.end()) {
        if (slots.size() >= kMaxInstanceInputs) return std::unexpected("Function instance exceeds the 4096-input limit");
        slots.push_back(identifier);
        node.inputs.emplace_back();
        if (node.instance)
          node.instance->inputs.push_back(GraphPort{std::string(identifier), 0});
        else
          unknown = true;
        // The push may have moved the storage, so the iterator is taken afresh.
        at = slots.end() - 1;
      }
      const auto from = u32_of(conn_ref);
      if (!from) return std::unexpected("invalid function connection");
      auto& slot = node.inputs[static_cast<std::size_t>(at - slots.begin())];
      if (slot) return std::unexpected(node.op + ": duplicate input `" + std::string(identifier) + "`");
      slot = *from;
    }
    node.pos = position_of(layout);
    if (unknown) {
      node.missing = std::vector<std::string>(slots.begin(), slots.end());
      if (func_datas) node.missing_data = std::string(xml_element_source(source, func_datas).value_or(""));
    }
    // An instance leaves `value` unset: its constant was the source reference, which now lives in
    // `node.instance`.
    if (!node.instance) node.value = provisional ? std::move(provisional) : value_without_constant(node.op);
    unknown_nodes.push_back(unknown);
  }
  // Checked after the loop because a connection may name a node that comes later in the file.
  const auto known_id = [&](std::uint32_t id) { return std::binary_search(seen.begin(), seen.end(), id); };
  if (root && !known_id(*root)) return std::unexpected("function result references a missing node");
  for (const FunctionNode& n : graph.nodes)
    for (const auto& s : n.inputs)
      if (s && !known_id(*s)) return std::unexpected("function connection references a missing node");
  if (root) {
    graph.output = root;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i)
      if (graph.nodes[i].id == *root) {
        // The output is dropped, without an error, when the root's operation is not a function
        // operation; a root marked unknown keeps it.
        if (!unknown_nodes[i] && !is_function_operation(graph.nodes[i].op)) graph.output.reset();
        break;
      }
  }
  return graph;
}

std::expected<PatternGraph, std::string> read_sbs_params_graph(XmlNode params_graph, std::string_view source) {
  // Keyed by the uid's text, not its number: a node's `data` must match it character for
  // character.
  std::map<std::string, ValueMap, std::less<>> datas;
  std::size_t data_count = 0;
  for (XmlNode d : xml_child_walk(params_graph, "paramsGraphDatas", "paramsGraphData")) {
    if (data_count++ >= kMaxPatternNodes) return std::unexpected("pattern graph exceeds the 4096-node limit");
    const auto uid = xml_child_v_attr(d, "uid");
    if (!uid) return std::unexpected("pattern data has no uid");
    ValueMap params;
    for (XmlNode p : xml_child_walk(d, "parameters", "parameter")) {
      const auto name = xml_child_v_attr(p, "name");
      if (!name) return std::unexpected("pattern parameter has no name");
      const XmlNode value = xml_find_child(p, "paramValue");
      if (!value) return std::unexpected("pattern parameter has no value");
      // A `dynamicValue` wins over a constant beside it, and a function that cannot be read fails
      // the whole pattern graph.
      if (const XmlNode dynamic = xml_find_child(value, "dynamicValue")) {
        auto f = read_function_graph(dynamic, source);
        if (!f) return std::unexpected(std::move(f.error()));
        params.insert_or_assign(std::string(*name), Value::of_function(std::move(*f)));
      } else if (const auto k = read_first_constant_value(value)) {
        params.insert_or_assign(std::string(*name), constant_to_value(*k));
      } else {
        return std::unexpected("invalid pattern parameter value");
      }
    }
    if (!datas.emplace(std::string(*uid), std::move(params)).second) return std::unexpected("duplicate pattern data uid");
  }
  PatternGraph graph;
  graph.root = u32_value(params_graph, "rootnode");
  graph.annotations = read_canvas_annotations(params_graph);
  for (XmlNode n : xml_child_walk(params_graph, "paramsGraphNodes", "paramsGraphNode")) {
    if (graph.nodes.size() >= kMaxPatternNodes) return std::unexpected("pattern graph exceeds the 4096-node limit");
    PatternNode node;
    const auto id = u32_value(n, "uid");
    if (!id) return std::unexpected("invalid pattern node uid");
    node.id = *id;
    const auto kind = pattern_kind_from_name(xml_child_v_attr(n, "type").value_or(""));
    // The name must also map back to itself, so only the exact spelling of a kind is accepted.
    if (!kind || pattern_kind_name(*kind) != xml_child_v_attr(n, "type")) return std::unexpected("unknown pattern node type");
    node.kind = *kind;
    const std::size_t slots = pattern_kind_slots(*kind);
    node.children.assign(slots, std::nullopt);
    for (XmlNode c : xml_child_walk(n, "connections", "connection")) {
      const auto identifier = xml_child_v_attr(c, "identifier");
      if (!identifier) return std::unexpected("missing pattern child port");
      // `slots` itself stands for "not found": for a kind with two slots, "output1" gives 1, while
      // "output3" leaves 2 and is refused.
      std::size_t slot = slots;
      for (std::size_t s = 0; s < slots; ++s)
        if (kSlotNames[static_cast<std::size_t>(*kind)][s] == *identifier) slot = s;
      if (slot == slots) return std::unexpected("invalid pattern child slot");
      const auto child = u32_value(c, "connRef");
      if (!child) return std::unexpected("invalid pattern child uid");
      if (node.children[slot]) return std::unexpected("duplicate pattern connection");
      node.children[slot] = *child;
    }
    const auto data = xml_child_v_attr(n, "data");
    const auto found = data ? datas.find(*data) : datas.end();
    // The set is copied, so several nodes may name the same one. A passthrough may do without,
    // even when its `data` matches no set.
    if (found != datas.end())
      node.parameters = found->second;
    else if (*kind != PatternNodeKind::Passthrough)
      return std::unexpected("missing pattern data");
    node.position = layout_position(n);
    graph.nodes.push_back(std::move(node));
  }
  // Root and child uids have not been compared with the nodes up to here; judging the graph as a
  // whole is left to validate().
  if (auto valid = graph.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return graph;
}

}  // namespace olv
