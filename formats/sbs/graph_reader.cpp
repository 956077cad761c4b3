/*
 * Turns one graph or function item of the XML into a `Graph`, and pushes warnings about content
 * that saving would drop. Control enters at `read_sbs_graph`, which reads base parameters, options
 * and attributes first. A function item then takes a short path of its own and returns; other
 * items go on through inputs, outputs, nodes, node options, wires and canvas objects. The uid
 * table built while reading nodes is what node options and wires look nodes up in, so those steps
 * must follow it. The context carries the warnings and a running node count from one step to the
 * next.
 */
#include "formats/sbs/graph_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

#include "core/document_json.hpp"
#include "core/text.hpp"
#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/function_reader.hpp"
#include "formats/sbs/graph_writer.hpp"
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/param_inputs.hpp"
#include "formats/sbs/params_arrays.hpp"
#include "formats/sbs/parameter_reader.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

// Value inputs read for each node. `read_graph_nodes` stops after the 64th entry and
// `read_sbs_graph` counts the entries again to warn about the rest, so both must go by this one
// bound.
constexpr std::size_t kMaxInputValues = 64;
// Exclusive upper bound on a preset's index, not on how many presets there are: index 4095 is
// accepted and 4096 is refused.
constexpr std::size_t kMaxKeptPresets = 4096;

// The index of a kept preset option, or none.
std::optional<std::size_t> preset_index(std::string_view name) {
  if (!name.starts_with(kSbsPresetOption)) return std::nullopt;
  // The number is all of the name after the prefix, so a name with the prefix and no valid decimal
  // behind it also gives none, and `read_options` then reads no preset from it.
  const auto n = parse_u32_decimal(name.substr(kSbsPresetOption.size()));
  if (!n || *n >= kMaxKeptPresets) return std::nullopt;
  return *n;
}

// Whether the writer writes an option of this name back: the graph's own
// and those it keeps for its nodes (read with the nodes).
bool kept_option(std::string_view name) {
  // Prefix tests, apart from the exact name `defaultParentSize`. A name accepted here raises no
  // loss warning in `read_options`, so an option that the writer starts to write has to be added
  // here as well, or reading a saved file would warn about it.
  return name == "defaultParentSize" || name.starts_with(kSbsPresetOption) ||
         name.starts_with(kSbsPreviewImageOption) || name.starts_with(kSbsPreviewLinearOption) ||
         name.starts_with(kSbsNodeLabelOption) || name.starts_with(kSbsNodeDisabledOption);
}

// A function item keeps its presets and size only.
void read_options(XmlNode element, Graph& graph, SbsWarnings& warnings) {
  const bool function = xml_local_name(element) == "function";
  // For a function item the preview and node options count as lost, although `kept_option` accepts
  // them for other graphs.
  const auto kept = [&](std::string_view name) {
    return function ? name == "defaultParentSize" || name.starts_with(kSbsPresetOption) : kept_option(name);
  };
  // Ordered by index, so the presets end up in index order whatever their order in the file. Gaps
  // close up: presets stored under 0 and 5 become entries 0 and 1 of `graph.presets`.
  std::map<std::size_t, GraphPreset> presets;
  for (XmlNode o : xml_child_walk(element, "options", "option")) {
    const auto name = xml_child_v_attr(o, "name");
    const auto value = xml_child_v_attr(o, "value");
    // An option without a value is reported here because the next statement skips it. One with a
    // value is reported at the end of the loop body, so an option gets this warning once at most.
    if (name && !value && !kept(*name))
      warnings.push("graph `" + graph.name + "`: option `" + std::string(*name) +
                    "` is not supported and would be lost on saving");
    if (!name || !value) continue;
    if (const auto index = preset_index(*name)) {
      // When two options carry the same index the later readable one wins. One that cannot be
      // parsed only warns and leaves an earlier preset of that index in place.
      if (auto preset = from_json_text<GraphPreset>(*value))
        presets.insert_or_assign(*index, std::move(*preset));
      else
        warnings.push("graph `" + graph.name + "`: preset " + std::to_string(*index) +
                      " could not be read: " + preset.error());
    } else if (name->starts_with(kSbsPreviewImageOption)) {
      graph.inputImages.insert_or_assign(std::string(name->substr(kSbsPreviewImageOption.size())), std::string(*value));
    } else if (name->starts_with(kSbsPreviewLinearOption) && *value == "1") {
      // Membership in the set is the flag: just the text `1` adds the image, and another value
      // leaves it out without a warning.
      graph.inputImagesLinear.emplace(name->substr(kSbsPreviewLinearOption.size()));
    }
    if (*name == "defaultParentSize") {
      const std::size_t x = value->find('x');
      // Both sides of the `x` go through the log2 parser on their own. A value without an `x`
      // leaves the graph's size as it was.
      if (x != std::string_view::npos)
        graph.size = {parse_log2_size_component(value->substr(0, x)), parse_log2_size_component(value->substr(x + 1))};
    }
    if (!kept(*name)) {
      warnings.push("graph `" + graph.name + "`: option `" + std::string(*name) +
                    "` is not supported and would be lost on saving");
    }
  }
  for (auto& [index, preset] : presets) graph.presets.push_back(std::move(preset));
}

// The node labels and disabled flags kept among the graph's options, for the
// nodes read under those uids.
void read_node_options(XmlNode element, Graph& graph, const GraphNodesRead& nodes) {
  // Finds the node read for a uid. An entry's index can lie outside `graph.nodes`, so it is
  // checked before use. The pointer is into the vector and holds only while no node is added,
  // which is the case in this function.
  const auto node_of = [&](std::string_view uid) -> Node* {
    const auto it = nodes.table.find(std::string(uid));
    if (it == nodes.table.end() || it->second.node_index >= graph.nodes.size()) return nullptr;
    return &graph.nodes[it->second.node_index];
  };
  for (XmlNode o : xml_child_walk(element, "options", "option")) {
    const auto name = xml_child_v_attr(o, "name");
    const auto value = xml_child_v_attr(o, "value");
    if (!name || !value) continue;
    if (name->starts_with(kSbsNodeLabelOption)) {
      // The prefix is followed directly by the node's uid. An option for a uid that was not read
      // is passed over without a warning.
      if (Node* n = node_of(name->substr(kSbsNodeLabelOption.size()))) n->label = std::string(*value);
    } else if (name->starts_with(kSbsNodeDisabledOption)) {
      // The flag is assigned, not just set: a value other than `1` turns the node back on.
      if (Node* n = node_of(name->substr(kSbsNodeDisabledOption.size()))) n->disabled = *value == "1";
    }
  }
}

// Three finite, non-negative numbers separated by white space.
std::optional<Float3> physical_size(std::string_view text) {
  Float3 v{};
  std::size_t words = 0;
  std::size_t i = 0;
  while (true) {
    // `rest` stays a view into `text`, which is what lets the end of the loop work out the next
    // position from the two data pointers.
    const std::string_view rest = trim_unicode_start(text.substr(i));
    if (rest.empty()) break;
    std::size_t end = 0;
    while (end < rest.size()) {
      const Utf8Char u = decode_utf8(rest, end);
      if (u.length && is_unicode_white_space(u.code)) break;
      // A byte that does not decode counts as part of the word and is stepped over singly, so the
      // scan moves on even in malformed UTF-8.
      end += u.length ? u.length : 1;
    }
    // Reached when a fourth word begins, so `1 2 3 4` is refused as a whole instead of being cut
    // to three numbers. `1 2` falls out of the loop and is refused by the count after it.
    if (words == 3) return std::nullopt;
    const auto f = parse_f32_piece(rest.substr(0, end));
    if (!f || !std::isfinite(*f) || *f < 0.0f) return std::nullopt;
    // Negative zero passes the `< 0` test above, since it compares equal to zero; it is stored as
    // plain zero here.
    v[words++] = *f == 0.0f ? 0.0f : *f;
    i = static_cast<std::size_t>(rest.data() - text.data()) + end;
  }
  if (words != 3) return std::nullopt;
  return v;
}

// Without an `attributes` element the graph keeps its defaults. With one, each text field is
// assigned, and a child that is absent gives an empty string.
void read_attributes(XmlNode element, Graph& graph, SbsWarnings& warnings) {
  const XmlNode a = xml_find_child(element, "attributes");
  if (!a) return;
  // Must list each child read below; a name left out would be reported as lost although it was
  // read.
  static constexpr std::array<std::string_view, 9> read = {
      "label", "category", "description", "author", "authorURL", "tags", "group", "userdata", "physicalSize"};
  report_unread_sbs_children(warnings, a, read, "graph `" + graph.name + "`: attribute");
  const auto text = [&](std::string_view name) { return std::string(xml_child_v_attr(a, name).value_or("")); };
  GraphAttributes& at = graph.attributes;
  at.label = text("label");
  at.category = text("category");
  at.description = text("description");
  at.author = text("author");
  at.authorUrl = text("authorURL");
  at.tags = text("tags");
  at.group = text("group");
  at.userData = text("userdata");
  if (const auto ps = xml_child_v_attr(a, "physicalSize")) {
    // The size is replaced as a whole or not at all, so a bad third number does not leave the
    // first two behind.
    if (const auto v = physical_size(*ps))
      graph.physicalSize = *v;
    else
      warnings.push("graph `" + graph.name + "` has an invalid physical size");
  }
}

// Reads the type, the inputs and the body of a function item into `graph.function`. The caller has
// already reported unread content, so only failures to read the body are pushed here.
void read_function_item(SbsReadContext& context, XmlNode element, Graph& graph) {
  graph.functionType = parse_u32_decimal(xml_child_v_attr(element, "type").value_or("")).value_or(0);
  (void)read_sbs_param_inputs(element, graph);
  // Created before the body is looked for, so that a function item holds a function, if an empty
  // one, even when its body is absent or fails to read.
  graph.function.emplace();
  const XmlNode dynamic = xml_find_child(xml_find_child(element, "paramValue"), "dynamicValue");
  if (!dynamic) {
    context.warnings.push("function graph `" + graph.name + "`: missing function body");
    return;
  }
  // The graph's own annotations are the last `GUIObjects`; the body's, when
  // it has any, come before them.
  XmlNode last;
  // Tells whose annotations the body reader found. With two lists the first is the body's and the
  // last the graph's. With one, that list is the graph's own, and taking it for the body as well
  // would store it twice.
  std::size_t lists = 0;
  for (XmlNode g : XmlChildRun(dynamic, "GUIObjects")) {
    last = g;
    ++lists;
  }
  if (auto f = read_function_graph(dynamic, context.source)) {
    graph.function->nodes = std::move(f->nodes);
    graph.function->output = f->output;
    // Only the body's annotations are at stake here; the graph's own are read from `last` at the
    // end, whether or not the body could be read.
    if (lists >= 2) graph.function->annotations = std::move(f->annotations);
  } else {
    context.warnings.push("function graph `" + graph.name + "`: " + f.error());
  }
  // What the list holds that is not read was reported with the item's
  // function nodes.
  SbsWarnings reported;
  read_sbs_gui_object_list(last, graph, reported);
}

// Builds the uid table that node conversion uses to look up graph outputs. An output without an
// identifier is called `output`, and one without a uid is filed under the empty key.
GraphOutputTable read_graph_outputs(XmlNode element) {
  GraphOutputTable table;
  for (XmlNode o : xml_child_walk(element, "graphOutputs", "graphoutput")) {
    // Takes the first `usage` only, in line with the report that names later ones as lost. Without
    // a usage name the output gets a default `Usage`.
    const auto usage = xml_child_v_attr(xml_find_child(xml_find_child(o, "usages"), "usage"), "name");
    std::string identifier(xml_child_v_attr(o, "identifier").value_or("output"));
    // No label reads as the identifier, as the writer would write it.
    std::string label(xml_child_v_attr(xml_find_child(o, "attributes"), "label").value_or(identifier));
    // A later output of the same uid replaces the earlier one. `report_items_without_node` relies
    // on this when it reports the earlier one as hidden, so both have to change together.
    table.insert_or_assign(std::string(xml_child_v_attr(o, "uid").value_or("")),
                           GraphOutputInfo{std::move(identifier),
                                           usage ? Usage::from_name_ignore_case(*usage) : Usage{}, std::move(label)});
  }
  return table;
}

// Whether `parent` has an element child not named in `read`: the walks
// over every node ask first, so that a node with nothing to report makes
// no message prefix.
bool has_unread_child(XmlNode parent, std::span<const std::string_view> read) {
  // Compares element children only: text and comments between them are not reported.
  for (XmlNode c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::ranges::find(read, xml_local_name(c)) == read.end()) return true;
  return false;
}

// The same for the wires of a node, function node or pattern node: the
// writers write a wire's input, source node and (of a node) source output.
// A function or pattern node has one output, so naming it loses nothing.
void report_unread_connections(SbsWarnings& warnings, XmlNode node, std::string_view where) {
  if (!warnings.reports_losses()) return;
  static constexpr std::array<std::string_view, 1> list = {"connection"};
  static constexpr std::array<std::string_view, 3> connection = {"identifier", "connRef", "connRefOutput"};
  const XmlNode connections = xml_find_child(node, "connections");
  // The prefix string is built inside the branch, so a node whose wires hold nothing unread costs
  // no allocation here.
  if (has_unread_child(connections, list))
    report_unread_sbs_children(warnings, connections, list, std::string(where) + " connections element");
  for (XmlNode c : XmlChildRun(connections, "connection"))
    if (has_unread_child(c, connection))
      report_unread_sbs_children(warnings, c, connection, std::string(where) + " connection element");
}

// The same for a list element `list` of `parent` whose items, named `item`,
// hold the children in `read`.
void report_unread_list(SbsWarnings& warnings, XmlNode parent, std::string_view list, std::string_view item,
                        std::span<const std::string_view> read, std::string_view where) {
  if (!warnings.reports_losses()) return;
  const XmlNode l = xml_find_child(parent, list);
  if (!l) return;
  const std::array<std::string_view, 1> items = {item};
  // Two levels are checked: first for foreign elements beside the items, then inside each item for
  // children that are not read.
  if (has_unread_child(l, items))
    report_unread_sbs_children(warnings, l, items, std::string(where) + " <" + std::string(list) + "> element");
  for (XmlNode i : XmlChildRun(l, item))
    if (has_unread_child(i, read))
      report_unread_sbs_children(warnings, i, read, std::string(where) + " <" + std::string(item) + "> element");
}

// The same for the parameters of a filter, an instance, an input node or a
// graph (its base parameters in `list` "baseParameters"), and for a
// pattern's data.
void report_unread_parameters(SbsWarnings& warnings, XmlNode parent, std::string_view where,
                              std::string_view list = "parameters") {
  static constexpr std::array<std::string_view, 3> parameter = {"name", "relativeTo", "paramValue"};
  // Children inside `paramValue` are not looked at here; functions below it are covered by
  // `report_unread_function_nodes`.
  report_unread_list(warnings, parent, list, "parameter", parameter, where);
}

// The same for the implementation of a node the reader turned into one of
// its own (an implementation of another kind is kept whole). A filter olvenic
// does not know keeps its parameters only.
void report_unread_implementation(SbsWarnings& warnings, XmlNode comp_node, std::string_view graph,
                                  bool placeholder) {
  if (!warnings.reports_losses()) return;
  static constexpr std::array<std::string_view, 4> filter = {"filter", "parameters", "paramsArrays", "paramsGraphs"};
  static constexpr std::array<std::string_view, 2> unknown_filter = {"filter", "parameters"};
  static constexpr std::array<std::string_view, 3> instance = {"path", "parameters", "outputBridgings"};
  static constexpr std::array<std::string_view, 2> input = {"entry", "parameters"};
  static constexpr std::array<std::string_view, 1> output = {"output"};
  // The kind is decided by the first element child. Text or comments before it are skipped, and
  // with no element at all `kind` stays empty and the function returns.
  XmlNode impl;
  for (XmlNode c = xml_find_child(comp_node, "compImplementation").first_child(); c && !impl; c = c.next_sibling())
    if (c.type() == pugi::node_element) impl = c;
  const std::string_view kind = impl ? xml_local_name(impl) : std::string_view();
  std::span<const std::string_view> read;
  // For a known filter `paramsArrays` and `paramsGraphs` are expected children. For a placeholder
  // they are reported, since only its parameters are kept.
  if (kind == "compFilter") read = placeholder ? std::span<const std::string_view>(unknown_filter) : filter;
  else if (kind == "compInstance") read = instance;
  else if (kind == "compInputBridge") read = input;
  else if (kind == "compOutputBridge") read = output;
  else return;
  if (has_unread_child(impl, read))
    report_unread_sbs_children(warnings, impl, read,
                               "graph `" + std::string(graph) + "`: <" + std::string(kind) + "> element");
  if (kind == "compFilter" && !placeholder) report_unread_sbs_params_arrays(warnings, impl, graph);
}

// The same for the FX-map patterns and the nodes of the function graphs
// anywhere below `element`: a pattern's, a pattern node's and a function
// node's own elements and those of their layouts, the data of a function
// operation olvenic knows other than its value (an unknown operation keeps
// its data whole), and the canvas objects of patterns and function graphs.
// `stack` is room for the walk, kept by the caller from one element to the
// next.
void report_unread_function_nodes(SbsWarnings& warnings, XmlNode element, std::string_view graph,
                                  std::vector<XmlNode>& stack) {
  if (!warnings.reports_losses()) return;
  static constexpr std::array<std::string_view, 7> node_children = {
      "uid", "function", "type", "GUILayout", "connections", "funcDatas", "olvenicInterface"};
  static constexpr std::array<std::string_view, 1> layout = {"gpos"};
  const auto where = [&](std::string_view op) {
    return "graph `" + std::string(graph) + "`: function node `" + std::string(op) + "`:";
  };
  // Walks with an explicit stack instead of recursion, so the depth of the XML does not use up the
  // call stack. Assigning one element also clears what an earlier call left, while the vector
  // keeps its capacity.
  stack.assign(1, element);
  while (!stack.empty()) {
    const XmlNode e = stack.back();
    stack.pop_back();
    // Children go on the stack last to first, so they come off in document order and the warnings
    // follow the file. They are pushed before the kind is examined, so each `continue` below ends
    // the work on this element but not on what lies beneath it.
    for (XmlNode c = e.last_child(); c; c = c.previous_sibling())
      if (c.type() == pugi::node_element) stack.push_back(c);
    // The starting element is only a container here; its own children are for the caller to
    // report.
    if (e == element) continue;
    const std::string_view kind = xml_local_name(e);
    if (kind == "GUIObjects") {
      report_unread_gui_objects(warnings, e, graph, true);
      continue;
    }
    if (kind == "dynamicValue" || kind == "paramNodes") {
      static constexpr std::array<std::string_view, 3> function = {"rootnode", "paramNodes", "GUIObjects"};
      static constexpr std::array<std::string_view, 1> nodes = {"paramNode"};
      const auto read = kind == "paramNodes" ? std::span<const std::string_view>(nodes)
                                             : std::span<const std::string_view>(function);
      if (has_unread_child(e, read))
        report_unread_sbs_children(warnings, e, read,
                                   "graph `" + std::string(graph) + "`: function <" + std::string(kind) + "> element");
      // The nodes and lists inside were pushed above and get their own turn.
      continue;
    }
    if (kind == "paramsGraph" || kind == "paramsGraphData" || kind == "paramsGraphNode") {
      static constexpr std::array<std::string_view, 6> pattern = {"name", "uid", "rootnode", "paramsGraphDatas",
                                                                  "paramsGraphNodes", "GUIObjects"};
      static constexpr std::array<std::string_view, 3> data = {"uid", "type", "parameters"};
      static constexpr std::array<std::string_view, 5> pattern_node = {"uid", "type", "data", "GUILayout",
                                                                       "connections"};
      using Names = std::span<const std::string_view>;
      const Names read = kind == "paramsGraph"       ? Names(pattern)
                         : kind == "paramsGraphData" ? Names(data)
                                                     : Names(pattern_node);
      if (has_unread_child(e, read))
        report_unread_sbs_children(warnings, e, read,
                                   "graph `" + std::string(graph) + "`: FX-map <" + std::string(kind) + "> element");
      // The name is an expected child, so the check above stays silent about it. It is reported on
      // its own, and only when it holds text, because an empty name is no loss.
      if (const auto name = xml_child_v_attr(e, "name"); kind == "paramsGraph" && name && !name->empty())
        warnings.push("graph `" + std::string(graph) + "`: FX-map pattern name `" + std::string(*name) +
                      "` is not supported and would be lost on saving");
      if (kind == "paramsGraphNode") {
        const std::string at = "graph `" + std::string(graph) + "`: FX-map node";
        const XmlNode gui = xml_find_child(e, "GUILayout");
        if (has_unread_child(gui, layout)) report_unread_sbs_children(warnings, gui, layout, at + " <GUILayout> element");
        report_unread_connections(warnings, e, at);
        report_other_sbs_depth(warnings, gui, 0.0f, at);
      }
      if (kind == "paramsGraphData") {
        report_other_sbs_relative_to(warnings, xml_find_child(e, "parameters"),
                                     "graph `" + std::string(graph) + "`: FX-map");
        report_unread_parameters(warnings, e, "graph `" + std::string(graph) + "`: FX-map");
      }
      continue;
    }
    // Elements of other kinds, such as `paramValue`, are only passed through on the way to nested
    // functions.
    if (kind != "paramNode") continue;
    // (Function graphs hold thousands of nodes: the message prefix is made
    // once a node.)
    const std::string_view op = xml_child_v_attr(e, "function").value_or("");
    const std::string at = where(op);
    const XmlNode gui = xml_find_child(e, "GUILayout");
    if (has_unread_child(e, node_children)) report_unread_sbs_children(warnings, e, node_children, at);
    if (has_unread_child(gui, layout)) report_unread_sbs_children(warnings, gui, layout, at + " <GUILayout> element");
    report_other_sbs_depth(warnings, gui, 0.0f, at);
    report_unread_connections(warnings, e, at);
    // Decides whether the data names are checked. An operation that is not known is skipped since
    // its data is kept whole. For a known one, or an `instance`, the value is the entry named like
    // the operation itself, and an entry of another name is reported.
    if (op != "instance" && find_function_operation(op) == nullptr) continue;
    for (XmlNode d : XmlChildRun(xml_find_child(e, "funcDatas"), "funcData"))
      if (const std::string_view name = xml_child_v_attr(d, "name").value_or(""); name != op)
        warnings.push(at + " data `" + std::string(name) + "` is not supported and would be lost on saving");
  }
}

// The same for the graph outputs and the root outputs: the writer writes an
// output's label, usage and the group and format every output shares.
void report_unread_graph_outputs(SbsWarnings& warnings, XmlNode element, std::string_view graph) {
  if (!warnings.reports_losses()) return;
  static constexpr std::array<std::string_view, 6> output = {"identifier", "uid",   "attributes",
                                                             "usages",     "group", "channels"};
  static constexpr std::array<std::string_view, 1> attributes = {"label"};
  static constexpr std::array<std::string_view, 1> root = {"rootOutputs"};
  static constexpr std::array<std::string_view, 1> root_outputs = {"rootOutput"};
  static constexpr std::array<std::string_view, 3> root_output = {"output", "format", "usertag"};
  const std::string prefix = "graph `" + std::string(graph) + "`:";
  for (XmlNode o : xml_child_walk(element, "graphOutputs", "graphoutput")) {
    const std::string where =
        prefix + " output `" + std::string(xml_child_v_attr(o, "identifier").value_or("output")) + "`:";
    // Unlike the node walks, this builds its prefix for each output without asking
    // `has_unread_child` first, as the text is needed by several checks below.
    report_unread_sbs_children(warnings, o, output, where);
    report_unread_sbs_children(warnings, xml_find_child(o, "attributes"), attributes, where + " attribute");
    report_unread_sbs_usages(warnings, xml_find_child(o, "usages"), where);
    // `Material` is the group that causes no warning. An output without a group passes too, so
    // only a value that would change on saving is mentioned.
    if (const auto group = xml_child_v_attr(o, "group"); group && *group != "Material")
      warnings.push(where + " group `" + std::string(*group) + "` is not supported and would be lost on saving");
  }
  const XmlNode r = xml_find_child(element, "root");
  report_unread_sbs_children(warnings, r, root, prefix + " root element");
  report_unread_sbs_children(warnings, xml_find_child(r, "rootOutputs"), root_outputs, prefix + " root outputs element");
  for (XmlNode o : xml_child_walk(r, "rootOutputs", "rootOutput")) {
    report_unread_sbs_children(warnings, o, root_output, prefix + " root output element");
    // The same rule for the root output: format `0`, an empty user tag or the absence of either is
    // no loss.
    if (const auto format = xml_child_v_attr(o, "format"); format && *format != "0")
      warnings.push(prefix + " root output format `" + std::string(*format) +
                    "` is not supported and would be lost on saving");
    if (const auto tag = xml_child_v_attr(o, "usertag"); tag && !tag->empty())
      warnings.push(prefix + " root output user tag `" + std::string(*tag) +
                    "` is not supported and would be lost on saving");
  }
}

// The same for the graph's own base parameters: the writer writes the seed
// as an absolute value, and the output format, pixel ratio and tiling, but
// no function, no output or pixel size and no other parameter. `base` is
// what the parameters read as.
void report_unread_graph_base_parameters(SbsWarnings& warnings, XmlNode parameters, const BaseParameters& base,
                                         std::string_view graph) {
  if (!warnings.reports_losses()) return;
  const std::string prefix = "graph `" + std::string(graph) + "`: base parameter `";
  // Default parameters to compare with. A size that is written out in the file but reads as the
  // default loses nothing, so it raises no warning.
  const BaseParameters kept;
  for (XmlNode p : XmlChildRun(parameters, "parameter")) {
    const std::string_view name = xml_child_v_attr(p, "name").value_or("");
    const auto key = BaseParameter::from_key(name);
    const auto relative = xml_child_v_attr(p, "relativeTo");
    const auto lost = [&](std::string_view what) {
      warnings.push(prefix + std::string(name) + "`" + std::string(what) +
                    " is not supported and would be lost on saving");
    };
    if (!key) {
      lost("");
    } else if (xml_find_child(xml_find_child(p, "paramValue"), "dynamicValue")) {
      // Tested before the single keys, so a parameter driven by a function gives this one warning
      // even when its key would also match a case below.
      lost(" function");
    } else if (key->key == BaseParameter::OutputSize && (base.size != kept.size || base.sizeMode != kept.sizeMode)) {
      lost("");
    } else if (key->key == BaseParameter::PixelSize &&
               (base.pixelSize != kept.pixelSize || base.pixelSizeMode != kept.pixelSizeMode)) {
      lost("");
    } else if (key->key == BaseParameter::RandomSeed && relative && *relative != "0") {
      // Only an explicit value other than `0` is reported; a seed without `relativeTo` passes.
      // Format, pixel ratio and tiling reach no branch and stay silent.
      lost(" relativeTo other than 0");
    }
  }
}

// The same for the graph outputs (`kind` "output") or inputs ("input") of
// the list `list` of `item`, each an `entry` that `counts`, that no node
// of their kind refers to by uid (`referred`), or that a later one of the
// same uid hides (the node takes the last): the writer writes one for
// each such node only.
template <class Counts>
void report_items_without_node(SbsWarnings& warnings, XmlNode item, std::string_view list, std::string_view entry,
                               const std::unordered_set<std::string_view>& referred, std::string_view kind,
                               std::string_view graph, Counts counts) {
  if (!warnings.reports_losses()) return;
  // The keys are views into the XML, which stays unchanged during the call. After this pass each
  // uid maps to its last counting item, the same one that the readers' tables keep.
  std::unordered_map<std::string_view, XmlNode> last_of_uid;
  for (XmlNode e : xml_child_walk(item, list, entry))
    if (counts(e)) last_of_uid.insert_or_assign(xml_child_v_attr(e, "uid").value_or(""), e);
  // Order matters in the condition: `counts` comes first, because only counted items are in the
  // map and `at` would throw for another uid. Example: two outputs share uid 7 and a node refers
  // to 7; the first output is reported and the second is not.
  for (XmlNode e : xml_child_walk(item, list, entry))
    if (const std::string_view uid = xml_child_v_attr(e, "uid").value_or("");
        counts(e) && (!referred.contains(uid) || last_of_uid.at(uid) != e))
      warnings.push("graph `" + std::string(graph) + "`: " + std::string(kind) + " `" +
                    std::string(xml_child_v_attr(e, "identifier").value_or(kind)) + "` without an " +
                    std::string(kind) + " node is not supported and would be lost on saving");
}

// Called both when a graph starts with the limit already reached and when the limit is hit
// partway, so the two cases give the same text.
void node_limit_reached(SbsReadContext& context) {
  context.warnings.push("only the first " + std::to_string(kMaxSbsPackageNodes) + " nodes were read");
}

}  // namespace

// Warns about the element children of `parent` that are not named in `read`. `where` begins the
// message and needs no trailing space, since one is added before the tag. Nothing is pushed while
// loss reports are turned off, which lets callers call it without a check of their own.
void report_unread_sbs_children(SbsWarnings& warnings, XmlNode parent, std::span<const std::string_view> read,
                                std::string_view where) {
  if (!warnings.reports_losses()) return;
  std::vector<std::string_view> reported;
  for (XmlNode c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = xml_local_name(c);
    // Each name is reported once per call: three unread children called `foo` give one warning.
    // The linear search suits the short lists it is used with.
    if (std::ranges::find(read, name) != read.end() || std::ranges::find(reported, name) != reported.end()) continue;
    reported.push_back(name);
    std::string m(where);
    m += " <";
    m += name;
    m += "> is not supported and would be lost on saving";
    warnings.push(std::move(m));
  }
}

// Checks the usages against what `read_graph_outputs` takes, which is the name of the first one.
// Later usages are each reported by name and not looked into further.
void report_unread_sbs_usages(SbsWarnings& warnings, XmlNode usages, std::string_view where) {
  if (!warnings.reports_losses()) return;
  static constexpr std::array<std::string_view, 1> list = {"usage"};
  static constexpr std::array<std::string_view, 2> usage = {"components", "name"};
  const std::string prefix(where);
  report_unread_sbs_children(warnings, usages, list, prefix + " usages element");
  bool first = true;
  for (XmlNode u : XmlChildRun(usages, "usage")) {
    const std::string name(trim_unicode(xml_child_v_attr(u, "name").value_or("")));
    if (!first) {
      warnings.push(prefix + " usage `" + name + "` beyond the first is not supported and would be lost on saving");
      continue;
    }
    first = false;
    report_unread_sbs_children(warnings, u, usage, prefix + " usage element");
    if (const auto components = xml_child_v_attr(u, "components"); components && *components != "RGBA")
      warnings.push(prefix + " usage components `" + std::string(*components) +
                    "` are not supported and would be lost on saving");
    // An unknown name resolves to the same index as `any`, so the name itself is compared to tell
    // them apart: `any` in whatever case is a real usage and stays silent, while another name with
    // that index would be lost.
    if (!name.empty() && Usage::from_name_ignore_case(name).index == Usage::any_index && !ascii_iequal(name, "any"))
      warnings.push(prefix + " usage `" + name + "` is not supported and would be lost on saving");
  }
}

// Reports a position whose third number differs from the depth the writer would give it; the
// caller passes that depth, as it depends on the kind of object.
void report_other_sbs_depth(SbsWarnings& warnings, XmlNode layout, float depth, std::string_view where) {
  if (!warnings.reports_losses()) return;
  const auto gpos = xml_child_v_attr(layout, "gpos");
  if (!gpos) return;
  const FloatList n = parse_float_list(*gpos);
  // Two numbers or fewer carry no depth, so there is nothing to lose. With a depth of 0, `96 32 0`
  // is silent and `96 32 1` warns; a list of four or more numbers warns whatever its third is.
  if (n.size() <= 2 || (n.size() == 3 && n[2] == depth)) return;
  std::string m(where);
  m += " position depth other than ";
  append_sbs_float(m, depth);
  m += " is not supported and would be lost on saving";
  warnings.push(std::move(m));
}

// Covers ordinary parameters only. Base parameters are left out because a `relativeTo` other than
// 0 on them is not treated as a loss here.
void report_other_sbs_relative_to(SbsWarnings& warnings, XmlNode parameters, std::string_view where) {
  if (!warnings.reports_losses()) return;
  for (XmlNode p : XmlChildRun(parameters, "parameter")) {
    const std::string_view name = xml_child_v_attr(p, "name").value_or("");
    const auto relative = xml_child_v_attr(p, "relativeTo");
    if (!relative || *relative == "0" || is_sbs_base_parameter_name(name)) continue;
    warnings.push(std::string(where) + " parameter `" + std::string(name) +
                  "` relativeTo other than 0 is not supported and would be lost on saving");
  }
}

// Reads an item into a new graph and returns it even when parts fail, with the failures in
// `context.warnings`. `context` outlives the call, and its node count goes on from one graph to
// the next.
Graph read_sbs_graph(SbsReadContext& context, XmlNode item, std::string name) {
  Graph graph(std::move(name));
  {
    static constexpr std::array<std::string_view, 11> graph_children = {
        "identifier", "uid", "graphtype", "attributes", "paraminputs", "graphOutputs",
        "compNodes", "baseParameters", "GUIObjects", "options", "root"};
    static constexpr std::array<std::string_view, 7> function_children = {
        "identifier", "uid", "attributes", "paraminputs", "type", "paramValue", "options"};
    const bool function = xml_local_name(item) == "function";
    report_unread_sbs_children(context.warnings, item,
                               function ? std::span<const std::string_view>(function_children)
                                        : std::span<const std::string_view>(graph_children),
                               "graph `" + graph.name + "`: element");
    report_unread_param_inputs(item, graph.name, context.warnings);
    if (!function) report_unread_graph_outputs(context.warnings, item, graph.name);
    // The writer knows material graphs only.
    if (const auto type = xml_child_v_attr(item, "graphtype"); !function && type && *type != "material")
      context.warnings.push("graph `" + graph.name + "`: graph type `" + std::string(*type) +
                            "` is not supported and would be lost on saving");
  }
  const BaseParameters base = read_sbs_parameters(xml_find_child(item, "baseParameters"), context.warnings, context.source);
  if (xml_local_name(item) != "function") {
    report_unread_graph_base_parameters(context.warnings, xml_find_child(item, "baseParameters"), base, graph.name);
    report_unread_parameters(context.warnings, item, "graph `" + graph.name + "`:", "baseParameters");
  }
  // Only these fields move from the base parameters to the graph. The output and pixel size are
  // not taken over; `report_unread_graph_base_parameters` names them when they differ from the
  // default.
  graph.seed = base.seed;
  // The graph's output format is kept among its base parameters.
  if (base.format != OutputFormat::Inherit) graph.format = base.format;
  graph.pixelRatio = base.pixelRatio;
  graph.pixelRatioMode = base.pixelRatioMode;
  graph.tiling = base.tiling;
  graph.tilingMode = base.tilingMode;
  read_options(item, graph, context.warnings);
  read_attributes(item, graph, context.warnings);
  // A function item has no `compNodes`, graph outputs or wires to read, so it leaves here. Its
  // nodes are reported first, because `read_function_item` throws away what its canvas reader
  // would report.
  if (xml_local_name(item) == "function") {
    std::vector<XmlNode> stack;
    report_unread_function_nodes(context.warnings, item, graph.name, stack);
    read_function_item(context, item, graph);
    return graph;
  }
  // Inputs and outputs have to be read before the nodes: the conversion of a node receives both
  // tables to resolve the entries that input and output nodes refer to.
  const ConnectableInputs inputs = read_sbs_param_inputs(item, graph);
  const GraphOutputTable outputs = read_graph_outputs(item);
  const GraphNodesRead nodes = read_graph_nodes(context, graph, item, inputs, outputs);
  static constexpr std::array<std::string_view, 6> node_children = {
      "uid", "GUILayout", "inputValues", "compOutputs", "connections", "compImplementation"};
  static constexpr std::array<std::string_view, 1> layout = {"gpos"};
  const std::string node_where = "graph `" + graph.name + "`: node element";
  const std::string layout_where = "graph `" + graph.name + "`: node <GUILayout> element";
  std::vector<XmlNode> stack;
  // Functions inside the graph's own base parameters are walked here, since the loop below covers
  // only those inside node implementations.
  report_unread_function_nodes(context.warnings, xml_find_child(item, "baseParameters"), graph.name, stack);
  const std::string node_prefix = "graph `" + graph.name + "`: node";
  // The graph outputs and inputs that an output or input node refers to;
  // the writer writes one for each such node only.
  std::unordered_set<std::string_view> bridged, entered;
  // (The walks below look for what saving would lose only.)
  if (context.warnings.reports_losses()) {
    for (const XmlNode c : nodes.comp_nodes) {
      report_unread_sbs_children(context.warnings, c, node_children, node_where);
      report_unread_sbs_children(context.warnings, xml_find_child(c, "GUILayout"), layout, layout_where);
      report_other_sbs_depth(context.warnings, xml_find_child(c, "GUILayout"), 0.0f, node_prefix);
      report_unread_connections(context.warnings, c, node_prefix);
      static constexpr std::array<std::string_view, 2> comp_output = {"uid", "comptype"};
      static constexpr std::array<std::string_view, 2> input_value = {"identifier", "type"};
      report_unread_list(context.warnings, c, "compOutputs", "compOutput", comp_output, node_prefix);
      report_unread_list(context.warnings, c, "inputValues", "compInputValue", input_value, node_prefix);
      // Counts all entries of the walk, also those of unknown type, just as `read_graph_nodes`
      // does against the same bound. A node with 64 entries gives no warning and one with 65 does.
      std::size_t values = 0;
      for (XmlNode v : xml_child_walk(c, "inputValues", "compInputValue")) {
        (void)v;
        ++values;
      }
      if (values > kMaxInputValues)
        context.warnings.push(node_prefix + " value inputs beyond the first " + std::to_string(kMaxInputValues) +
                              " are not supported and would be lost on saving");
      // A placeholder keeps its parameters, functions and all, as they were.
      const auto uid = xml_child_v_attr(c, "uid");
      const auto entry = uid ? nodes.table.find(*uid) : nodes.table.end();
      // A compNode without a uid, or one left unread at the node limit, has no entry in the table.
      // The index is checked too before the node behind it is used.
      const bool found = entry != nodes.table.end() && entry->second.node_index < graph.nodes.size();
      const bool placeholder = found && graph.nodes[entry->second.node_index].def == "missing_node";
      report_unread_implementation(context.warnings, c, graph.name, placeholder);
      // The checks below assume a node that was converted to a known kind. For a placeholder they
      // would report parameters and functions that are in fact kept.
      if (!found || placeholder) continue;
      const Node& node = graph.nodes[entry->second.node_index];
      const XmlNode implementation = xml_find_child(c, "compImplementation");
      report_unread_function_nodes(context.warnings, implementation, graph.name, stack);
      for (XmlNode i = implementation.first_child(); i; i = i.next_sibling())
        if (i.type() == pugi::node_element) {
          const std::string where = node_prefix + " `" + node.def + "`:";
          report_other_sbs_relative_to(context.warnings, xml_find_child(i, "parameters"), where);
          report_unread_parameters(context.warnings, i, node_prefix);
          static constexpr std::array<std::string_view, 2> bridging = {"uid", "identifier"};
          report_unread_list(context.warnings, i, "outputBridgings", "outputBridging", bridging, node_prefix);
          // The value is the uid of the graph output, which is what `report_items_without_node`
          // compares with. An output that is not collected here is reported as having no node.
          if (node.def == "output") bridged.insert(xml_child_v_attr(i, "output").value_or(""));
          // An input node keeps its base parameters only.
          if (xml_local_name(i) == "compInputBridge") {
            entered.insert(xml_child_v_attr(i, "entry").value_or(""));
            XmlChildRun run(xml_find_child(i, "parameters"), "parameter");
            while (XmlNode p = next_non_base_parameter(run))
              context.warnings.push(where + " parameter `" + std::string(xml_child_v_attr(p, "name").value_or("")) +
                                    "` is not supported and would be lost on saving");
          }
          // Only the first element of the implementation counts, the same choice that
          // `report_unread_implementation` makes.
          break;
        }
    }
  }
  // Both sets are filled only while losses are reported. Otherwise they are empty, which does no
  // harm because this function then returns at once.
  report_items_without_node(context.warnings, item, "graphOutputs", "graphoutput", bridged, "output", graph.name,
                            [](XmlNode) { return true; });
  report_items_without_node(context.warnings, item, "paraminputs", "paraminput", entered, "input", graph.name,
                            is_connectable_sbs_param_input);
  // Labels, flags and wires all go through the uid table, so they wait until the nodes are in
  // place. Wires come after that because they also need each node's inputs and outputs.
  read_node_options(item, graph, nodes);
  read_graph_wires(context, graph, graph.name, nodes.comp_nodes, nodes.table);
  report_unread_gui_objects(context.warnings, xml_find_child(item, "GUIObjects"), graph.name);
  read_sbs_gui_objects(item, graph, context.warnings);
  return graph;
}

// Converts the compNodes with `convert` and returns them with a table from uid to entry.
// `comp_nodes` holds each one found, including those that are skipped, so a caller must look a
// node up in the table before treating it as read.
GraphNodesRead read_graph_nodes(SbsReadContext& context, Graph& graph, XmlNode graph_element,
                                const ConnectableInputs& inputs, const GraphOutputTable& outputs,
                                CompNodeConverter convert) {
  GraphNodesRead read;
  for (XmlNode c : xml_child_walk(graph_element, "compNodes", "compNode")) read.comp_nodes.push_back(c);
  if (read.comp_nodes.empty()) return read;
  // The elements are still returned but the table is empty, so `read_graph_wires` passes over
  // every one of them.
  if (context.node_count >= kMaxSbsPackageNodes) {
    node_limit_reached(context);
    return read;
  }
  // Reserves for the nodes that may still be read. The subtraction cannot wrap, as the count was
  // just found to be below the limit.
  graph.nodes.reserve(graph.nodes.size() +
                      std::min<std::uint64_t>(read.comp_nodes.size(), kMaxSbsPackageNodes - context.node_count));
  for (std::size_t k = 0; k < read.comp_nodes.size(); ++k) {
    const XmlNode c = read.comp_nodes[k];
    const auto uid = xml_child_v_attr(c, "uid");
    if (!uid) continue;
    // The first node of a uid is kept. This is tested before `convert`, so a duplicate adds no
    // node and does not use up the limit.
    if (read.table.contains(*uid)) {
      context.warnings.push("graph `" + graph.name + "`: duplicate node uid " + std::string(*uid) + " skipped");
      continue;
    }
    ++context.node_count;
    CompNodeEntry entry = convert(context, graph, c, inputs, outputs);
    std::size_t seen = 0;
    for (XmlNode v : xml_child_walk(c, "inputValues", "compInputValue")) {
      // The counter goes up before the type is parsed, so entries that are skipped for an unknown
      // type use up part of the 64 too.
      if (seen++ == kMaxInputValues) break;
      std::string identifier(xml_child_v_attr(v, "identifier").value_or(""));
      const auto code = parse_u32_decimal(xml_child_v_attr(v, "type").value_or(""));
      const auto type = code ? TypeCode::from_code(*code) : std::nullopt;
      if (!type) continue;
      if (entry.node_index < graph.nodes.size())
        graph.nodes[entry.node_index].inputValues.insert_or_assign(identifier, *type);
      // Maps the identifier to itself, so that `read_graph_wires` accepts a wire to a value input
      // under the name it has in the file. This is recorded even when the entry's index points at
      // no node.
      entry.input_names.insert_or_assign(identifier, identifier);
    }
    read.table.emplace(std::string(*uid), std::move(entry));
    // Warns only when elements remain. A file that ends exactly at the limit has been read in full
    // and gives no warning.
    if (k + 1 < read.comp_nodes.size() && context.node_count == kMaxSbsPackageNodes) {
      node_limit_reached(context);
      break;
    }
  }
  return read;
}

namespace {

// "input" gives 0, "input:N" (an optional "+", digits, N at most 255) gives N.
std::optional<unsigned> processor_input_index(std::string_view id) {
  if (id == "input") return 0u;
  if (!id.starts_with("input:")) return std::nullopt;
  const auto n = parse_u32_decimal(id.substr(6));
  if (!n || *n > 255) return std::nullopt;
  return *n;
}

// Gives the start of the port names of nodes with numbered inputs; an empty result means that the
// node has none. `read_graph_wires` appends the index, so `input:3` becomes `input3` on a pixel
// processor and `pattern3` on an `fx_map`.
std::string_view processor_prefix(std::string_view def) {
  if (def == "pixel_processor" || def == "value_processor") return "input";
  if (def == "fx_map") return "pattern";
  return {};
}

// Records an input port that a wire of an open-input node uses.
void learn_input(Graph& graph, std::size_t index, const std::string& port) {
  if (index >= graph.nodes.size()) return;
  Node& node = graph.nodes[index];
  // An instance keeps its ports as a list, where a learned port gets the colour image type code.
  // Other nodes keep theirs as text in a parameter, handled below.
  if (node.instance) {
    auto& ins = node.instance->inputs;
    if (std::none_of(ins.begin(), ins.end(), [&](const GraphPort& p) { return p.identifier == port; }))
      ins.push_back(GraphPort{port, kColorImagePortCode});
    return;
  }
  // The names are joined with commas, so a name that contains one would come back as two ports.
  // Such a name, or an empty one, is not recorded.
  if (port.empty() || port.find(',') != std::string::npos) return;
  std::vector<std::string> declared = node.declared_instance_ports().inputs;
  // Stops a port from being listed twice when several learned entries name it, for example after a
  // later wire replaced an earlier one on the same input.
  if (std::find(declared.begin(), declared.end(), port) != declared.end()) return;
  declared.push_back(port);
  std::string joined;
  for (const std::string& d : declared) {
    if (!joined.empty()) joined += ',';
    joined += d;
  }
  node.params.insert_or_assign("inputs", Value::of_text(std::move(joined)));
}

}  // namespace

// Works in stages. Wires are first resolved to nodes and ports, then wires from a node to itself
// and replaced wires go, then those that would close a cycle. Inputs of open-input nodes are
// recorded last, from the wires that survived. Wires that cannot be resolved are dropped with a
// warning, and the order of the file decides which wire wins.
void read_graph_wires(SbsReadContext& context, Graph& graph, std::string_view graph_name,
                      const std::vector<XmlNode>& comp_nodes, const NodeUidTable& table) {
  const std::string prefix = "graph `" + std::string(graph_name) + "`: ";
  std::vector<Connection> pending;
  // Inputs of open-input nodes that wires name, in the file's order; a node
  // lists one only when its wire is kept, so every input it lists is saved.
  struct Learned {
    std::size_t node_index;
    NodeId node;
    std::string port;
  };
  std::vector<Learned> learned;
  for (XmlNode c : comp_nodes) {
    const auto uid = xml_child_v_attr(c, "uid");
    if (!uid) continue;
    const auto target = table.find(*uid);
    if (target == table.end()) continue;
    const CompNodeEntry& e = target->second;
    const Node* to_node = e.node_index < graph.nodes.size() ? &graph.nodes[e.node_index] : nullptr;
    // A placeholder's wire that names no input is given one of its own
    // ("input", "input_2", ...: none its other wires name), so that wires
    // without names neither replace each other nor save under one name.
    std::unordered_set<std::string> named;
    std::size_t unnamed = 0;
    const bool placeholder = to_node != nullptr && to_node->def == "missing_node";
    if (placeholder)
      for (XmlNode w : xml_child_walk(c, "connections", "connection"))
        named.emplace(xml_child_v_attr(w, "identifier").value_or(""));
    const auto unnamed_input = [&] {
      for (;;) {
        // The counter is raised in the test, so the second name is `input_2` and not `input_1`. A
        // name already taken makes the loop try the next: if another wire is called `input`, the
        // first unnamed one gets `input_2`.
        std::string name = unnamed++ == 0 ? std::string("input") : "input_" + std::to_string(unnamed);
        if (named.insert(name).second) return name;
      }
    };
    for (XmlNode w : xml_child_walk(c, "connections", "connection")) {
      const std::string id(xml_child_v_attr(w, "identifier").value_or(""));
      const auto ref = xml_child_v_attr(w, "connRef");
      const std::string_view ref_output = xml_child_v_attr(w, "connRefOutput").value_or("");
      const auto source = ref ? table.find(*ref) : table.end();
      if (source == table.end()) {
        context.warnings.push(prefix + "a wire from a node that is not in the file was dropped");
        continue;
      }
      const CompNodeEntry& s = source->second;
      if (s.outputs.empty()) {
        context.warnings.push(prefix + "a wire from a node with no outputs was dropped");
        continue;
      }
      // The first output is the fallback for a wire that names no output or names one that the
      // source does not have.
      std::string from_port = s.outputs.front().port;
      for (const OutputPortPair& o : s.outputs)
        if (o.uid == ref_output) {
          from_port = o.port;
          break;
        }
      std::string to_port;
      // The order of the cases matters: a name known for the node goes first, then the numbered
      // form of processors and FX-maps, and only then is the name rejected or, for an open-input
      // node, taken as it stands.
      if (const auto named = e.input_names.find(id); named != e.input_names.end()) {
        to_port = named->second;
      } else if (const std::string_view p = to_node ? processor_prefix(to_node->def) : std::string_view();
                 !p.empty() && processor_input_index(id)) {
        to_port = std::string(p) + std::to_string(*processor_input_index(id));
      } else if (!e.open_inputs) {
        context.warnings.push(prefix + "`" + (to_node ? to_node->def : std::string()) + "` has no input `" + id +
                              "`; its wire was dropped");
        continue;
      } else {
        to_port = placeholder && id.empty() ? unnamed_input() : id;
        // Only noted for now. The wire may still be replaced or dropped as part of a cycle, and
        // recording the port at once would leave the node with an input that has no wire.
        learned.push_back({e.node_index, e.node_id, to_port});
      }
      pending.push_back(Connection{s.node_id, std::move(from_port), e.node_id, std::move(to_port)});
    }
  }

  const std::string cycle = prefix + "a wire that would make a cycle was dropped";
  // Must come before the search for the last wire per input; otherwise a node's wire to itself
  // could displace a valid wire and then be dropped, leaving the input empty.
  std::erase_if(pending, [&](const Connection& w) {
    if (w.from != w.to) return false;
    context.warnings.push(cycle);
    return true;
  });
  // One wire per input: a later wire takes the place of an earlier one.
  {
    struct KeyHash {
      std::size_t operator()(const std::pair<NodeId, std::string_view>& k) const noexcept {
        return std::hash<NodeId>()(k.first) * 31 + std::hash<std::string_view>()(k.second);
      }
    };
    // The keys are views of the port names in `pending`, so no wire may be moved while this map is
    // in use. For that reason replaced wires are only marked here and removed in a second loop.
    std::unordered_map<std::pair<NodeId, std::string_view>, std::size_t, KeyHash> last;
    std::vector<bool> removed(pending.size(), false);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const auto [it, fresh] = last.try_emplace({pending[i].to, pending[i].toPort}, i);
      if (!fresh) {
        removed[it->second] = true;
        it->second = i;
      }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < pending.size(); ++i)
      if (!removed[i]) {
        // Moves the survivors forward in their order. The test avoids moving a wire onto itself,
        // which could empty its strings.
        if (out != i) pending[out] = std::move(pending[i]);
        ++out;
      }
    pending.resize(out);
  }
  // Every wire that leaves a node outside all cycles is kept at once (Kahn's
  // order); only wires among nodes on or behind a cycle are checked one by one.
  std::unordered_map<NodeId, std::size_t> in_count;
  std::unordered_map<NodeId, std::vector<NodeId>> targets;
  for (const Connection& w : pending) {
    // Parallel wires count one by one: two wires from one node to two inputs of another add 2 here
    // and two entries in `targets`, so the count still comes down to zero.
    ++in_count[w.to];
    targets[w.from].push_back(w.to);
  }
  std::unordered_set<NodeId> processed;
  std::deque<NodeId> queue;
  for (const Node& n : graph.nodes)
    if (!in_count.contains(n.id)) queue.push_back(n.id);
  while (!queue.empty()) {
    const NodeId n = queue.front();
    queue.pop_front();
    processed.insert(n);
    // A node enters the queue when its last incoming wire has been accounted for. Nodes on a cycle
    // never get there, nor do nodes fed by one, so `processed` holds just the nodes with no cycle
    // above them.
    if (const auto t = targets.find(n); t != targets.end())
      for (NodeId m : t->second)
        if (--in_count[m] == 0) queue.push_back(m);
  }
  std::vector<Connection> kept, deferred;
  // Example with wires A to B, B to C, C to B and C to D: only A is processed, so A to B is kept
  // and the other three are deferred. Below, B to C is accepted, C to B is dropped because B
  // already reaches C, and C to D is accepted.
  for (Connection& w : pending)
    (processed.contains(w.from) || processed.contains(w.to) ? kept : deferred).push_back(std::move(w));
  graph.connections = ConnectionList(std::move(kept));
  const auto learn_kept_inputs = [&] {
    if (learned.empty()) return;
    std::set<std::pair<NodeId, std::string_view>> wired;
    // The views point into the graph's connections, which stay unchanged while ports are learned;
    // only nodes are altered in the loop after this.
    for (const Connection& w : graph.connections) wired.emplace(w.to, w.toPort);
    for (const Learned& l : learned)
      if (wired.contains({l.node, l.port})) learn_input(graph, l.node_index, l.port);
  };
  if (deferred.empty()) return learn_kept_inputs();
  // Each deferred wire is added unless its target already reaches its source.
  // The reach is searched over the wires accepted so far, kept up to date
  // as wires are added, rather than rebuilt for every wire.
  std::unordered_map<NodeId, std::uint32_t> index;
  index.reserve(graph.nodes.size());
  // Numbers the nodes from 0 without gaps, so that the search can use plain vectors in place of
  // maps.
  for (const Node& n : graph.nodes) index.emplace(n.id, static_cast<std::uint32_t>(index.size()));
  std::vector<std::vector<std::uint32_t>> down(index.size());
  const auto at = [&](NodeId id) {
    // `UINT32_MAX` stands for an id that is not among the graph's nodes and must be tested for
    // before indexing.
    const auto it = index.find(id);
    return it == index.end() ? UINT32_MAX : it->second;
  };
  for (const Connection& w : graph.connections) {
    const std::uint32_t f = at(w.from), t = at(w.to);
    if (f != UINT32_MAX && t != UINT32_MAX) down[f].push_back(t);
  }
  std::vector<std::uint32_t> seen(index.size(), 0);
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> stack;
  const auto reaches = [&](std::uint32_t start, std::uint32_t target) {
    // A new stamp makes all earlier marks stale at once, so `seen` need not be cleared for each
    // wire.
    ++stamp;
    stack.assign(1, start);
    seen[start] = stamp;
    while (!stack.empty()) {
      const std::uint32_t n = stack.back();
      stack.pop_back();
      if (n == target) return true;
      for (std::uint32_t m : down[n])
        if (seen[m] != stamp) {
          seen[m] = stamp;
          stack.push_back(m);
        }
    }
    return false;
  };
  for (Connection& w : deferred) {
    const std::uint32_t f = at(w.from), t = at(w.to);
    // The search starts at the wire's target and looks for its source, since a path that way is
    // what the new wire would close into a cycle. The id tests come first because `reaches`
    // indexes with both numbers.
    if (f == UINT32_MAX || t == UINT32_MAX || reaches(t, f)) {
      context.warnings.push(cycle);
      continue;
    }
    // Has to be updated with each accepted wire, or two deferred wires that close a cycle only
    // together would both pass.
    down[f].push_back(t);
    graph.connections.push_back(std::move(w));
  }
  // Runs after the deferred wires are settled, so inputs on accepted ones are recorded too; the
  // early return above covers the case with none deferred.
  learn_kept_inputs();
}

}  // namespace olv
