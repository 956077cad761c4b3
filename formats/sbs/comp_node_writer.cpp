/*
 * Writes one graph node as compNode text: position, input values, outputs, incoming wires and
 * implementation. write_sbs_comp_node writes the frame, and write_sbs_comp_nodes then chooses
 * between bridges, placeholder, instance and filter by the node's definition name. The uids come
 * from the caller's tables and are printed as found; sbs_declared_outputs supplies identifiers and
 * types with uid 0. SbsOutputTypes decides those types by following wires upstream and remembers
 * its answers, so the graph must not change while it is in use. Errors are returned as text, and
 * `out` may by then hold an unfinished element that the caller has to discard.
 */
#include "formats/sbs/comp_node_writer.hpp"

#include <cmath>
#include <memory>

#include "core/json.hpp"
#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/comp_node.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/filter_descriptor.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/function_writer.hpp"
#include "formats/sbs/graph_writer.hpp"
#include "formats/sbs/params_arrays.hpp"
#include "formats/sbs/xml.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/cook.hpp"
#include "nodes/interface.hpp"

namespace olv {

namespace {

// Byte and node limits for the XML text a placeholder has kept, used for its parameters as well as
// for an unknown implementation.
constexpr std::size_t kMaxKeptParametersBytes = 16777215;
constexpr std::size_t kMaxKeptParametersNodes = 1000000;


void append_path(std::string& out, std::string_view graph_path, std::optional<std::uint64_t> uid) {
  out += "<path v=\"pkg:///";
  // The path goes into an attribute value, so it must be escaped. Path a/b with uid 7 ends as
  // a/b?dependency=7; without a uid the query part is left out.
  append_xml_escape_attr(out, graph_path);
  if (uid) {
    out += "?dependency=";
    append_u64(out, *uid);
  }
  out += "\"/>";
}

// An XML element name this writer can write back: a letter or "_", then
// letters, digits, "_", "-" and ".".
bool is_plain_element_name(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // The first character is tested on its own because the loop also admits digits, "-" and ".",
  // which cannot begin a name: "_a-1" passes, "2d" does not. A name with a colon or a non-ASCII
  // letter is refused as well.
  if (name.empty() || !letter(name[0])) return false;
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  return true;
}

bool is_input_node(std::string_view def) {
  return def == "input_color" || def == "input_value" || def == "input_grayscale";
}

// "{prefix}{N}" with N an unsigned decimal (one optional "+", digits only).
std::optional<std::uint32_t> port_number(std::string_view port, std::string_view prefix) {
  // With the prefix "input", "input3" gives 3, while plain "input" leaves an empty rest and gives
  // nothing.
  if (!port.starts_with(prefix)) return std::nullopt;
  return parse_u32_decimal(port.substr(prefix.size()));
}

std::string no_mapping(std::string_view def) {
  return "`" + std::string(def) + "` has no native primitive mapping; its SBS graph is required";
}

// One parameter whose value is computed by a function graph.
std::expected<void, std::string> append_function_parameter(std::string& out, std::string_view name,
                                                           const FunctionGraph& f, const PackageDocument& doc,
                                                           KeyedUidRegistry& uids) {
  out += "<parameter>";
  append_v_text(out, "name", name);
  out += "<relativeTo v=\"0\"/><paramValue>";
  // The opening tags are already in `out` at this point, so a failure leaves them without their
  // closing tags.
  if (auto r = write_function_graph(out, f, doc, uids); !r) return r;
  out += "</paramValue></parameter>";
  return {};
}

// The first component of a number-like value as a float (0 otherwise).
float first_float(const Value* v) {
  if (!v) return 0.0f;
  // An Int is kept out of this branch and converted directly below; other values that have a
  // four-component form give their first component.
  if (const auto f = v->to_float4(); f && v->kind() != ValueKind::Int) return (*f)[0];
  if (const std::int32_t* i = v->as_int()) return static_cast<float>(*i);
  if (const bool* b = v->as_bool()) return *b ? 1.0f : 0.0f;
  if (const std::uint32_t* e = v->as_enum()) return static_cast<float>(*e);
  return 0.0f;
}

// A value stored on the node wins over the definition's default, and null means the definition has
// no such parameter either. The pointer leads into the node or the definition, so both must
// outlive its use.
const Value* stored_or_default(const Node& node, const NodeDefinition& def, std::string_view name) {
  if (const auto it = node.params.find(name); it != node.params.end()) return &it->second;
  if (const ParameterDefinition* p = def.parameter(name)) return &p->default_value;
  return nullptr;
}

// Kinds that can be written as a plain constant and therefore be exposed through a variable.
// write_filter relies on this test before it asks for the variable type of a bound value.
bool has_constant_form(ValueKind k) {
  return k != ValueKind::Curve && k != ValueKind::Gradient && k != ValueKind::Function &&
         k != ValueKind::PatternGraph;
}

std::expected<void, std::string> write_filter(std::string& out, const Node& node, const NodeDefinition& def,
                                              const SbsFilterDescriptor& filter, std::string_view base_text,
                                              const SbsBridgeUids& bridge, KeyedUidRegistry& uids,
                                              const PackageDocument& doc) {
  out += "<compFilter><filter v=\"";
  out += filter.filter_name;
  out += "\"/><parameters>";
  out += base_text;
  // Defaults are written out too, since the value may come from the definition; a pair is skipped
  // only when neither place has one.
  for (const auto& [sbs_name, id] : filter.param_pairs) {
    const Value* value = stored_or_default(node, def, id);
    if (!value) continue;
    const FunctionGraph* function = nullptr;
    // Declared outside the branches because `function` may point to it and is still used after
    // they end.
    FunctionGraph getter;
    const auto binding = node.bindings.find(id);
    // Tested before the function lookup, so binding a curve, gradient, function or pattern graph
    // is an error even when the node also has a function for that parameter.
    if (binding != node.bindings.end() && !has_constant_form(value->kind()))
      return std::unexpected("only scalar and vector parameters can be exposed");
    // The order sets the priority: a function attached to the node, then a bound variable wrapped
    // in a small graph that reads it, then a value that is itself a function. If none applies, the
    // constant is written.
    if (const auto f = node.functions.find(id); f != node.functions.end()) {
      function = &f->second;
    } else if (binding != node.bindings.end()) {
      getter = FunctionGraph::from_variable(binding->second, *value_kind_type(value->kind()));
      function = &getter;
    } else if (const FunctionGraph* own = value->as_function()) {
      function = own;
    }
    if (function) {
      if (auto r = append_function_parameter(out, sbs_name, *function, doc, uids); !r) return r;
    } else {
      append_sbs_parameter(out, sbs_name, *value);
    }
  }
  // The node keeps four separate weights where the file has a single vector: red 0.3, green 0.6,
  // blue 0.1 and alpha 0 are written as (0.3, 0.6, 0.1, 0). A weight that is not number-like
  // counts as 0.
  if (filter.filter_name == "grayscaleconversion") {
    append_sbs_parameter(out, "channelsweights",
                         Value::of_float4({first_float(stored_or_default(node, def, "red")),
                                           first_float(stored_or_default(node, def, "green")),
                                           first_float(stored_or_default(node, def, "blue")),
                                           first_float(stored_or_default(node, def, "alpha"))}));
  }
  if (filter.filter_name == "bitmap" || filter.filter_name == "svg") {
    const Value* resource = stored_or_default(node, def, "resource");
    const std::string* name = resource ? resource->as_text() : nullptr;
    if (name && !name->empty()) {
      // A resource the package does not know is still referred to, by a path made from its name:
      // "wood" becomes Resources/wood. An empty name writes no parameter.
      const Resource* found = doc.find_resource(*name);
      std::string text = "pkg:///" + (found ? found->path() : "Resources/" + *name) + "?dependency=";
      append_u64(text, bridge.self_uid);
      append_sbs_parameter(out, filter.filter_name == "bitmap" ? "bitmapresourcepath" : "vectorresourcepath",
                           Value::of_text(std::move(text)));
    }
  }
  // The arrays and the pattern graph are siblings of the parameters element, not children, so it
  // has to be closed first.
  out += "</parameters>";
  write_sbs_params_arrays(out, node, def, uids.counter);
  if (const Value* pattern = stored_or_default(node, def, "pattern"))
    if (const PatternGraph* p = pattern->as_pattern_graph()) {
      // Validated before writing, so a malformed pattern is reported before any of its text is
      // added.
      if (auto valid = p->validate(); !valid) return std::unexpected(valid.error());
      if (auto r = write_sbs_params_graph(out, *p, doc, uids); !r) return r;
    }
  out += "</compFilter>";
  return {};
}

std::expected<void, std::string> write_instance(std::string& out, const Node& node,
                                                std::span<const SbsCompOutput> outputs, std::string_view base_text,
                                                const SbsBridgeUids& bridge, KeyedUidRegistry& uids,
                                                const PackageDocument& doc) {
  std::string path;
  // Starts as the package's own uid and is replaced only when the instance names another package;
  // an instance with an empty package name keeps it.
  std::uint64_t uid = bridge.self_uid;
  if (node.instance) {
    path = node.instance->graph;
    if (!node.instance->package.empty()) uid = uid_for_key(uids, node.instance->package);
  } else {
    path = graph_parameter_text(node.params);
  }
  // Collected in a separate string, so a function that fails returns before any part of the
  // compInstance reaches `out`.
  std::string params(base_text);
  for (const auto& [key, value] : node.params)
    if (key != "graph" && !node.functions.contains(key)) append_sbs_parameter(params, key, value);
  for (const auto& [key, f] : node.functions)
    if (auto r = append_function_parameter(params, key, f, doc, uids); !r) return r;
  out += "<compInstance>";
  append_path(out, path, uid);
  out += "<parameters>";
  out += params;
  out += "</parameters>";
  write_sbs_output_bridging(out, outputs);
  out += "</compInstance>";
  return {};
}

std::expected<void, std::string> write_placeholder(std::string& out, const Node& node,
                                                   std::span<const SbsCompOutput> outputs, KeyedUidRegistry& uids) {
  const std::string name = text_param_or(node.params, "sbs_name", node.label);
  // The empty element stands in unless the kept text is accepted as a single parameters element.
  // An accepted text is a view into the node's own parameter, which stays alive throughout the
  // call.
  std::string_view parameters = "<parameters/>";
  if (const auto it = node.params.find("sbs_parameters"); it != node.params.end())
    if (const std::string* t = it->second.as_text())
      if (const auto kept = placeholder_parameters_text(*t)) parameters = *kept;
  const std::string kind = text_param_or(node.params, "sbs_kind", "instance");
  if (kind == "filter") {
    out += "<compFilter>";
    append_v_text(out, "filter", name);
    out += parameters;
    out += "</compFilter>";
    return {};
  }
  if (kind == "other") {
    // An implementation this program does not know goes back as it was read;
    // one that had none stays without (the caller leaves the element out).
    if (const auto it = node.params.find("sbs_implementation"); it != node.params.end())
      if (const std::string* t = it->second.as_text(); t && is_plain_element_name(name))
        if (const auto kept = xml_sole_element_text(*t, name, kMaxKeptParametersBytes, kMaxKeptParametersNodes)) {
          out += *kept;
          return {};
        }
    // Without usable text, an empty element of that name at least keeps the kind of
    // implementation. The reserved name and names that are not plain elements write nothing.
    if (name != kEmptyPlaceholderName && is_plain_element_name(name)) {
      out += "<";
      out += name;
      out += "/>";
    }
    return {};
  }
  // An instance of a graph of this package, or of a package the file did not
  // name, refers to it as it did.
  const std::string package = text_param_or(node.params, "sbs_package", "");
  // Three cases: no package gives no dependency part, "?himself" gives the fixed own uid, and any
  // other name gives the uid registered for that package.
  std::optional<std::uint64_t> uid;
  if (package == "?himself")
    uid = kSbsSelfUid;
  else if (!package.empty())
    uid = uid_for_key(uids, package);
  out += "<compInstance>";
  // The full path is preferred because "sbs_name" holds just its last part, for example "c" of
  // "a/b/c".
  append_path(out, text_param_or(node.params, "sbs_path", name), uid);
  out += parameters;
  write_sbs_output_bridging(out, outputs);
  out += "</compInstance>";
  return {};
}

}  // namespace

// True for the placeholder the reader makes from a compNode without an implementation. All
// conditions must hold, since the caller then leaves the whole compImplementation out: kind
// "other", the reserved name, and no kept implementation text. A kept value that is not text
// counts as none.
bool is_empty_placeholder(const Node& node) {
  if (node.def != "missing_node" || text_param_or(node.params, "sbs_kind", "instance") != "other") return false;
  if (text_param_or(node.params, "sbs_name", node.label) != kEmptyPlaceholderName) return false;
  const auto it = node.params.find("sbs_implementation");
  const std::string* kept = it == node.params.end() ? nullptr : it->second.as_text();
  return kept == nullptr || kept->empty();
}

std::optional<std::string_view> placeholder_parameters_text(std::string_view text) {
  return xml_sole_element_text(text, "parameters", kMaxKeptParametersBytes, kMaxKeptParametersNodes);
}

// Builds two indexes of pointers into the graph, so the graph must outlive this object and its
// node and connection lists must not change. try_emplace keeps the first entry, so if two wires
// enter one port, only the first counts.
SbsOutputTypes::SbsOutputTypes(const Graph& graph) : graph_(graph) {
  nodes_.reserve(graph.nodes.size());
  for (const Node& n : graph.nodes) nodes_.try_emplace(n.id, &n);
  for (const Connection& c : graph.connections) first_wire_.try_emplace(Key{c.to, c.toPort}, &c);
}

std::size_t SbsOutputTypes::KeyHash::operator()(const Key& k) const noexcept {
  // Combines both parts of the key, because one node can have several ports with different
  // answers.
  return std::hash<NodeId>()(k.node) * 31 + std::hash<std::string_view>()(k.port);
}

std::uint32_t SbsOutputTypes::type(const Node& node, std::string_view port) {
  // Only these pass values on; the rest are typed by the colour walk.
  if (node.instance || node.def == "dot" || node.def == "output" || node.def == "input_value" ||
      node.def == "value_processor")
    if (const auto t = resolve_value_connection_type(graph_, node.id, port); t && *t) return (*t)->code();
  return colour(Key{node.id, std::string(port)}) ? kColorImagePortCode : kGrayImagePortCode;
}

// Walks upstream depth first with a stack of its own, so a long chain of nodes cannot exhaust the
// call stack. A port that does not settle the matter itself is colour as soon as one of its inputs
// is fed by colour, and grey otherwise.
bool SbsOutputTypes::colour(const Key& start) {
  // What the node itself says: colour, grey (nothing upstream counts), or
  // nothing yet (its inputs decide).
  const auto own = [&](const Key& k, const NodeDefinition*& def) -> std::optional<bool> {
    const auto it = nodes_.find(k.node);
    // A wire from a node that does not exist counts as grey and so cannot turn anything into
    // colour.
    if (it == nodes_.end()) return false;
    const Node& node = *it->second;
    // An instance is judged by the port types it stores; a port it does not list is grey.
    if (node.instance) {
      for (const GraphPort& p : node.instance->outputs)
        if (p.identifier == k.port) return p.type_code == kColorImagePortCode;
      return false;
    }
    def = node_definition(node.def);
    // An unknown definition counts as colour. Deciding here also means that a frame on the stack
    // has a definition, which the loop reads without a test.
    if (!def) return true;
    // The mode speaks for the whole node, whichever port was asked for, and is looked at before
    // the declared port kinds. The stored value wins over the default.
    if (const ParameterDefinition* mode = def->parameter("color_mode")) {
      const auto stored = node.params.find("color_mode");
      return value_truth(stored != node.params.end() ? stored->second : mode->default_value);
    }
    for (const PortDefinition& p : def->outputs)
      if (p.id == k.port) {
        if (p.kind == PortKind::Gray) return false;
        if (p.kind == PortKind::Color) return true;
        break;
      }
    return std::nullopt;
  };
  if (const auto m = memo_.find(start); m != memo_.end()) return m->second == State::Colour;
  struct Frame {
    Key key;
    const NodeDefinition* def;
    std::size_t input;
  };
  std::vector<Frame> stack;
  const auto enter = [&](const Key& k) -> bool {  // true when decided at once
    const NodeDefinition* def = nullptr;
    const std::optional<bool> decided = own(k, def);
    if (decided) {
      memo_[k] = *decided ? State::Colour : State::Grey;
      return true;
    }
    // Open marks a port whose inputs are still being examined. Meeting it again in a cycle finds
    // an entry that is not Colour, so the walk passes over it instead of entering it again.
    memo_[k] = State::Open;
    stack.push_back(Frame{k, def, 0});
    return false;
  };
  enter(start);
  while (!stack.empty()) {
    // The reference is good only until a new frame is pushed, because that may move the stack's
    // storage. After a successful descent the code therefore leaves the loop and fetches the top
    // frame again.
    Frame& f = stack.back();
    bool found = false, descended = false;
    // The position is kept in the frame and is not advanced when the walk descends. On return the
    // same input is looked at again, and this time its answer is in the memo.
    for (; f.input < f.def->inputs.size(); ++f.input) {
      const PortDefinition& in = f.def->inputs[f.input];
      // An input that accepts only grey says nothing about the colour of the output.
      if (in.kind == PortKind::Gray) continue;
      const auto w = first_wire_.find(Key{f.key.node, std::string(in.id)});
      if (w == first_wire_.end()) continue;
      Key from{w->second->from, w->second->fromPort};
      const auto m = memo_.find(from);
      if (m == memo_.end()) {
        if (!enter(from)) {
          descended = true;
          break;
        }
        if (memo_[from] == State::Colour) {
          found = true;
          break;
        }
        continue;
      }
      if (m->second == State::Colour) {
        found = true;
        break;
      }
    }
    // The upstream port now lies on top and must be settled first; this frame stays Open below it.
    if (descended) continue;
    // Reached when a colour input was found or the inputs ran out. A node with no wires at all
    // therefore ends up grey.
    memo_[f.key] = found ? State::Colour : State::Grey;
    stack.pop_back();
  }
  return memo_[start] == State::Colour;
}

// Lists what the node offers to wires, in order and with uid 0. Input nodes of the image kinds and
// filters take the last lookup by definition, while the special nodes before it have ports that
// their definition alone does not settle.
std::vector<SbsCompOutput> sbs_declared_outputs(SbsOutputTypes& types, const Node& node, const PackageDocument& doc) {
  std::vector<SbsCompOutput> out;
  const std::string_view def = node.def;
  if (def == "output") return out;
  if (def == "dot" || def == "input_value" || def == "value_processor") {
    out.push_back({"output", types.type(node, "output"), 0});
    return out;
  }
  if (def == "missing_node") {
    // The ports come from the list the placeholder stores; a port marked grey gets type 2, the
    // others type 1.
    for (const auto& [id, gray] : node.declared_instance_ports().outputs) out.push_back({id, gray ? 2u : 1u, 0});
    return out;
  }
  if (def == "graph_instance") {
    if (node.instance) {
      for (const GraphPort& p : node.instance->outputs) out.push_back({p.identifier, p.type_code, 0});
    } else if (const auto g = doc.find_graph(graph_parameter_text(node.params))) {
      for (auto& [id, code] : graph_output_identifiers(*g->graph)) out.push_back({std::move(id), code, 0});
    }
    return out;
  }
  if (const NodeDefinition* d = node_definition(def)) {
    for (const PortDefinition& p : d->outputs) out.push_back({std::string(p.id), types.type(node, p.id), 0});
    return out;
  }
  // A node without a known definition is given one output of type 1, in line with the colour walk,
  // which counts it as colour.
  out.push_back({"output", 1, 0});
  return out;
}

std::string sbs_connection_identifier(const Node& node, std::string_view to_port) {
  if (node.def == "output") return "inputNodeOutput";
  // Names from the filter's own table come first; the numbered scheme below is tried only when the
  // table has no entry for the port.
  if (const SbsFilterDescriptor* d = sbs_filter_for_node(node.def))
    for (const auto& [sbs, port] : d->input_pairs)
      if (port == to_port) return std::string(sbs);
  std::optional<std::uint32_t> n;
  if (node.def == "pixel_processor" || node.def == "value_processor")
    n = port_number(to_port, "input");
  else if (node.def == "fx_map")
    n = port_number(to_port, "pattern");
  // The number 0 has no suffix: "input0" gives "input" and "input3" gives "input:3". Above 255 the
  // port name is returned unchanged, so "input300" stays as it is.
  if (n && *n == 0) return "input";
  if (n && *n <= 255) return "input:" + std::to_string(*n);
  return std::string(to_port);
}

void write_sbs_output_bridging(std::string& out, std::span<const SbsCompOutput> outputs) {
  out += "<outputBridgings>";
  for (const SbsCompOutput& o : outputs) {
    out += "<outputBridging>";
    // This is the same uid that the node's compOutput carries, which is how a reader pairs the
    // identifier with the output's type.
    append_v_uid(out, "uid", o.uid);
    append_v_text(out, "identifier", o.identifier);
    out += "</outputBridging>";
  }
  out += "</outputBridgings>";
}

std::expected<void, std::string> write_sbs_comp_nodes(std::string& out, const Node& node,
                                                      std::span<const SbsCompOutput> outputs,
                                                      const SbsBridgeUids& bridge, KeyedUidRegistry& uids,
                                                      const PackageDocument& doc) {
  // Computed ahead of the choice, so an error in the base parameters stops the node whichever form
  // it takes, even those that do not print this text.
  auto base_text = write_sbs_base_parameter(node.base, doc, uids);
  if (!base_text) return std::unexpected(std::move(base_text.error()));
  if (node.def == "output") {
    out += "<compOutputBridge>";
    append_v_uid(out, "output", bridge.output_uid.value_or(0));
    out += "</compOutputBridge>";
    return {};
  }
  if (is_input_node(node.def)) {
    out += "<compInputBridge>";
    append_v_uid(out, "entry", bridge.input_uid.value_or(0));
    out += "<parameters>";
    out += *base_text;
    out += "</parameters></compInputBridge>";
    return {};
  }
  if (node.def == "missing_node") return write_placeholder(out, node, outputs, uids);
  if (node.def == "graph_instance") return write_instance(out, node, outputs, *base_text, bridge, uids, doc);
  const NodeDefinition* def = node_definition(node.def);
  const SbsFilterDescriptor* filter = def ? sbs_filter_for_node(node.def) : nullptr;
  // The filter is null when the definition is, so this one test covers both dereferences below.
  if (!filter) return std::unexpected(no_mapping(node.def));
  return write_filter(out, node, *def, *filter, *base_text, bridge, uids, doc);
}

std::expected<void, std::string> write_sbs_comp_node(std::string& out, KeyedUidRegistry& uids,
                                                     const PackageDocument& doc, const Graph&, const Node& node,
                                                     const SbsGraphNodeUids& tables) {
  // A lasting empty list, so that outputs_of can return a reference even for a node without an
  // entry in the table.
  static const std::vector<SbsCompOutput> no_outputs;
  const auto uid_of = [&](NodeId id) -> std::optional<std::uint64_t> {
    const auto it = tables.node_uids.find(id);
    if (it == tables.node_uids.end()) return std::nullopt;
    return it->second;
  };
  const auto outputs_of = [&](NodeId id) -> const std::vector<SbsCompOutput>& {
    const auto it = tables.outputs.find(id);
    return it == tables.outputs.end() ? no_outputs : it->second;
  };
  out += "<compNode>";
  append_v_uid(out, "uid", uid_of(node.id).value_or(0));
  out += "<GUILayout><gpos v=\"";
  // Adds back the offset the reader took off: position (100, 100) is written as "150 140 0".
  append_sbs_float(out, node.pos[0] + kNodeOffsetX);
  out += ' ';
  append_sbs_float(out, node.pos[1] + kNodeOffsetY);
  out += " 0\"/></GUILayout>";
  if (!node.inputValues.empty()) {
    out += "<inputValues>";
    for (const auto& [identifier, type] : node.inputValues) {
      out += "<compInputValue>";
      append_v_text(out, "identifier", identifier);
      append_v_uid(out, "type", type.code());
      out += "</compInputValue>";
    }
    out += "</inputValues>";
  }
  const std::vector<SbsCompOutput>& outputs = outputs_of(node.id);
  if (!outputs.empty()) {
    out += "<compOutputs>";
    for (const SbsCompOutput& o : outputs) {
      out += "<compOutput>";
      append_v_uid(out, "uid", o.uid);
      append_v_uid(out, "comptype", o.comptype);
      out += "</compOutput>";
    }
    out += "</compOutputs>";
  }
  if (const auto wires = tables.wires_in.find(node.id); wires != tables.wires_in.end()) {
    out += "<connections>";
    for (const Connection* w : wires->second) {
      const auto from = uid_of(w->from);
      // A wire needs the uid of its source node and of the source's output. If either is unknown,
      // the wire is left out, since there is nothing to refer to.
      if (!from) continue;
      const SbsCompOutput* source = nullptr;
      for (const SbsCompOutput& o : outputs_of(w->from))
        if (o.identifier == w->fromPort) {
          source = &o;
          break;
        }
      if (!source) continue;
      out += "<connection>";
      append_v_text(out, "identifier", sbs_connection_identifier(node, w->toPort));
      append_v_uid(out, "connRef", *from);
      append_v_uid(out, "connRefOutput", source->uid);
      out += "</connection>";
    }
    out += "</connections>";
  }
  // The element ends without a compImplementation, so reading it again yields the same empty
  // placeholder.
  if (is_empty_placeholder(node)) {
    out += "</compNode>";
    return {};
  }
  out += "<compImplementation>";
  // Only bridge nodes are looked up with success in the two tables; self_uid keeps its default and
  // is what resources and local instances refer to.
  SbsBridgeUids bridge;
  if (const auto it = tables.input_uids.find(node.id); it != tables.input_uids.end()) bridge.input_uid = it->second;
  if (const auto it = tables.output_uids.find(node.id); it != tables.output_uids.end()) bridge.output_uid = it->second;
  // On failure the compNode and compImplementation tags opened above stay unclosed in `out`.
  if (auto r = write_sbs_comp_nodes(out, node, outputs, bridge, uids, doc); !r) return r;
  out += "</compImplementation></compNode>";
  return {};
}

}  // namespace olv
