/*
 * Builds the XML text of a material graph or a function item by appending to a string, with
 * helpers for the attributes, usages, base parameters and kept options. A material graph is
 * written in passes: uids and output types for its nodes are collected into shared tables first,
 * and the inputs, graph outputs, nodes and root outputs then refer to those tables. A function
 * item instead writes its body into a separate string, because the type is settled and the body
 * must succeed before anything reaches the caller's text. One uid registry is passed through all
 * of this, so the order of the steps also decides which element gets which uid.
 */
#include "formats/sbs/graph_writer.hpp"

#include <algorithm>
#include <cmath>

#include "core/document_json.hpp"
#include "core/json.hpp"
#include "core/numeric.hpp"
#include "core/usage.hpp"
#include "formats/sbs/comp_node_writer.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/function_writer.hpp"
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/param_inputs.hpp"
#include "formats/sbs/xml.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/interface.hpp"

namespace olv {

namespace {

// The enumerator values are themselves the stored codes, so reordering Inheritance would change
// the meaning of written files.
int inheritance_code(Inheritance m) { return static_cast<int>(m); }  // 0, 1, 2 as stored
// Unlike inheritance_code this maps case by case, so the order of the SizeMode enumerators doesn't
// matter. Absolute leaves the switch and gives 0.
int size_mode_code(SizeMode m) {
  switch (m) {
    case SizeMode::RelativeToInput: return 1;
    case SizeMode::RelativeToParent: return 2;
    case SizeMode::Absolute: break;
  }
  return 0;
}
// Inherit has no number of its own and shares 1 with U16. That 1 is also the fallback of the
// Format row in write_sbs_base_parameter, which lets an inherited format be left out there.
std::int32_t format_code(OutputFormat f) {
  switch (f) {
    case OutputFormat::U8: return 0;
    case OutputFormat::F16: return 2;
    case OutputFormat::F32: return 3;
    case OutputFormat::Inherit:
    case OutputFormat::U16: break;
  }
  return 1;
}

// The text of a graph's "defaultParentSize" option.
std::string size_option_text(Int2 size) {
  // Each side is clamped on its own to 4..13, so a size of {2, 11} gives "4x11".
  std::string text;
  append_i64(text, std::clamp(size[0], 4, 13));
  text += 'x';
  append_i64(text, std::clamp(size[1], 4, 13));
  return text;
}

}  // namespace

void append_sbs_kept_options(std::string& out, const Graph& graph,
                             const std::unordered_map<NodeId, std::uint64_t>& node_uids) {
  for (std::size_t i = 0; i < graph.presets.size(); ++i)
    append_option(out, std::string(kSbsPresetOption) + std::to_string(i), to_json_text(graph.presets[i]));
  for (const Node& n : graph.nodes) {
    const auto uid = node_uids.find(n.id);
    // Nodes without an entry are passed over. write_sbs_function_item relies on this: it passes an
    // empty table, so only the presets are written for a function.
    if (uid == node_uids.end()) continue;
    const std::string key = std::to_string(uid->second);
    // A placeholder's label is its SBS name unless the user changed it.
    const bool derived = n.def == "missing_node" && n.label == text_param_or(n.params, "sbs_name", n.label);
    if (!n.label.empty() && !derived) append_option(out, std::string(kSbsNodeLabelOption) + key, n.label);
    if (n.disabled) append_option(out, std::string(kSbsNodeDisabledOption) + key, "1");
  }
}

std::string text_param_or(const ValueMap& params, std::string_view key, std::string_view fallback) {
  const auto it = params.find(key);
  if (it != params.end())
    if (const std::string* t = it->second.as_text(); t && !t->empty()) return *t;
  return std::string(fallback);
}

std::vector<std::pair<std::string, std::uint32_t>> graph_output_identifiers(const Graph& graph) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  // The fallback name must stay the same as the one in write_sbs_graph, or an unnamed output would
  // be listed here under another identifier than the one in its element. Duplicate identifiers are
  // kept.
  for (const Node& n : graph.nodes)
    if (n.def == "output") out.emplace_back(text_param_or(n.params, "identifier", "output"), 1u);
  return out;
}

void write_sbs_attributes(std::string& out, const Graph& graph) {
  out += "<attributes>";
  const GraphAttributes& a = graph.attributes;
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"category", &a.category}, {"description", &a.description}, {"author", &a.author},
      {"tags", &a.tags},         {"label", &a.label},             {"authorURL", &a.authorUrl},
      {"group", &a.group},       {"userdata", &a.userData}};
  for (const auto& [tag, text] : texts)
    if (!text->empty()) append_v_text(out, tag, *text);
  const Float3& ps = graph.physicalSize;
  // A size that is not finite would make the file unreadable: not written.
  const bool finite = std::isfinite(ps[0]) && std::isfinite(ps[1]) && std::isfinite(ps[2]);
  if (!graph.function && finite && (ps[0] != 0.0f || ps[1] != 0.0f || ps[2] != 0.0f)) {
    out += "<physicalSize v=\"";
    append_float_components(out, ps);
    out += "\"/>";
  }
  out += "</attributes>";
}

void write_sbs_usages(std::string& out, const ValueMap& params, std::int64_t default_index) {
  // Held in 64 bits so that every int32 and uint32 value fits unchanged: a huge enum value stays
  // large and ends as any_index instead of wrapping to a negative number.
  std::int64_t index = default_index;
  if (const auto it = params.find("usage"); it != params.end()) {
    const Value& v = it->second;
    // Stays in force when the parameter exists but holds a type not tested below, such as a text.
    // The default index is only for a missing parameter.
    index = Usage::any_index;
    if (const float* f = v.as_float())
      index = std::isfinite(*f) ? saturating_round<std::int32_t>(*f) : Usage::any_index;
    else if (const std::int32_t* i = v.as_int())
      index = *i;
    else if (const Int2* i2 = v.as_int2())
      index = (*i2)[0];
    else if (const Int3* i3 = v.as_int3())
      index = (*i3)[0];
    else if (const Int4* i4 = v.as_int4())
      index = (*i4)[0];
    else if (const bool* b = v.as_bool())
      index = *b ? 1 : 0;
    else if (const std::uint32_t* e = v.as_enum())
      index = *e;
  }
  // Negative numbers become 0, while numbers from usage_count upwards become any_index. So -3
  // selects usage 0, and the cast to 8 bits below only sees an index within the table.
  index = std::max<std::int64_t>(index, 0);
  const Usage usage{index >= static_cast<std::int64_t>(usage_count) ? Usage::any_index
                                                                      : static_cast<std::uint8_t>(index)};
  out += "<usages><usage>";
  append_v(out, "components", "RGBA");
  append_v(out, "name", usage.identifier());
  out += "</usage></usages>";
}

std::expected<std::string, std::string> write_sbs_base_parameter(const BaseParameters& base,
                                                                 const PackageDocument& doc,
                                                                 KeyedUidRegistry& uids) {
  // One base parameter: its key, the value to write, the relativeTo code, and the value that may
  // be left out when that code is 1.
  struct Row {
    BaseParameter key;
    Value constant;
    int code;
    Value fallback;
  };
  // Two flags packed as bits, the first axis worth 1 and the second worth 2. Tiling on both axes
  // gives 3, the fallback of its row; tiling on the second axis alone gives 2 and is written.
  const std::int32_t tiling = (base.tiling[0] ? 1 : 0) + (base.tiling[1] ? 2 : 0);
  const Row rows[] = {
      {BaseParameter::OutputSize, Value::of_int2(base.size), size_mode_code(base.sizeMode), Value::of_int2({0, 0})},
      {BaseParameter::Format, Value::of_int(format_code(base.format)),
       base.format == OutputFormat::Inherit ? 1 : inheritance_code(base.formatMode), Value::of_int(1)},
      {BaseParameter::PixelSize, Value::of_float2(base.pixelSize), inheritance_code(base.pixelSizeMode),
       Value::of_float2({1.0f, 1.0f})},
      {BaseParameter::PixelRatio, Value::of_int(base.pixelRatio), inheritance_code(base.pixelRatioMode),
       Value::of_int(0)},
      {BaseParameter::Tiling, Value::of_int(tiling), inheritance_code(base.tilingMode), Value::of_int(3)},
      {BaseParameter::RandomSeed, Value::of_int(base.seed), inheritance_code(base.seedMode), Value::of_int(0)},
  };
  std::string out;
  for (const Row& r : rows) {
    const auto function = base.functions.find(r.key);
    // All three conditions are needed: a function must be written even over a default constant,
    // and a default constant must be written when its relation isn't 1. For example, pixel ratio 0
    // with code 0 is kept, with code 1 it is left out.
    if (function == base.functions.end() && r.code == 1 && r.constant == r.fallback) continue;
    out += "<parameter>";
    append_v(out, "name", r.key.key_text());
    out += "<relativeTo v=\"";
    // Makes the digit by character arithmetic, so a code must stay within 0 to 9.
    out += static_cast<char>('0' + r.code);
    out += "\"/><paramValue>";
    // A function takes the place of the constant, which is then not written at all; the relativeTo
    // code above is written in either case.
    if (function != base.functions.end()) {
      if (auto w = write_function_graph(out, function->second, doc, uids); !w) return std::unexpected(w.error());
    } else if (!append_sbs_constant_value(out, r.constant)) {
      return std::unexpected("invalid base parameter value");
    }
    out += "</paramValue></parameter>";
  }
  return out;
}

// Text is appended directly, so after a failure out still holds the unfinished element and the
// caller must not use it.
std::expected<void, FormatError> write_sbs_graph(std::string& out, const Graph& graph,
                                                 const PackageDocument& doc, KeyedUidRegistry& uids) {
  const auto fail = [&](std::string message) { return std::unexpected(FormatError::io(std::move(message))); };
  out += "<graph>";
  append_v_text(out, "identifier", graph.name);
  append_v_uid(out, "uid", uids.take());
  append_v(out, "graphtype", "material");
  write_sbs_attributes(out, graph);

  SbsGraphNodeUids tables;
  SbsOutputTypes types(graph);
  // Every node gets its uid and output uids before any node is written, since a wire may come from
  // a node that stands later in the list.
  for (const Node& n : graph.nodes) {
    tables.node_uids.emplace(n.id, uids.take());
    std::vector<SbsCompOutput> outs = sbs_declared_outputs(types, n, doc);
    for (SbsCompOutput& o : outs) o.uid = uids.take();
    tables.outputs.emplace(n.id, std::move(outs));
  }
  // The table holds pointers into graph.connections, so the connections must not change while the
  // tables are in use.
  for (const Connection& c : graph.connections) tables.wires_in[c.to].push_back(&c);

  // Runs before the nodes are written, which receive these input uids through the tables.
  tables.input_uids = write_sbs_param_inputs(out, uids.counter, graph);

  out += "<graphOutputs>";
  for (const Node& n : graph.nodes) {
    if (n.def != "output") continue;
    const std::uint64_t uid = uids.take();
    tables.output_uids.emplace(n.id, uid);
    const std::string identifier = text_param_or(n.params, "identifier", "output");
    out += "<graphoutput>";
    append_v_text(out, "identifier", identifier);
    append_v_uid(out, "uid", uid);
    out += "<attributes>";
    append_v_text(out, "label", n.label.empty() ? identifier : n.label);
    out += "</attributes>";
    write_sbs_usages(out, n.params, 0);
    append_v(out, "group", "Material");
    append_v_uid(out, "channels", types.type(n, "output"));
    out += "</graphoutput>";
  }
  out += "</graphOutputs>";

  out += "<compNodes>";
  for (const Node& n : graph.nodes)
    if (auto r = write_sbs_comp_node(out, uids, doc, graph, n, tables); !r) return fail(std::move(r.error()));
  out += "</compNodes>";

  out += "<baseParameters>";
  append_sbs_parameter(out, "randomseed", Value::of_int(graph.seed));
  // Only format, pixel ratio and tiling are taken from the graph here; the other fields keep their
  // defaults. The seed is written just above as its own parameter, and the size goes into the
  // options below.
  BaseParameters record;
  // The graph's output format is kept here so that it survives a save.
  record.format = graph.format;
  // Code 1 alone doesn't hide the format, as the value must match the fallback too: F16 gives 2
  // and is written.
  record.formatMode = Inheritance::RelativeToInput;
  record.pixelRatio = graph.pixelRatio;
  record.pixelRatioMode = graph.pixelRatioMode;
  record.tiling = graph.tiling;
  record.tilingMode = graph.tilingMode;
  auto base = write_sbs_base_parameter(record, doc, uids);
  if (!base) return fail(std::move(base.error()));
  out += *base;
  out += "</baseParameters>";

  write_sbs_gui_objects(out, graph.frames, graph.comments, graph.pins, uids.counter);

  out += "<options>";
  append_option(out, "defaultParentSize", size_option_text(graph.size));
  for (const auto& [key, text] : graph.inputImages) {
    // The linear flag is looked up only for inputs that have an image, so a flag without an image
    // is not kept.
    append_option(out, std::string(kSbsPreviewImageOption) + key, text);
    if (graph.inputImagesLinear.contains(key)) append_option(out, std::string(kSbsPreviewLinearOption) + key, "1");
  }
  append_sbs_kept_options(out, graph, tables.node_uids);
  out += "</options>";

  out += "<root><rootOutputs>";
  for (const Node& n : graph.nodes) {
    if (n.def != "output") continue;
    out += "<rootOutput>";
    // The lookup can't fail, because the graphoutput loop above added an entry for every node that
    // passes the same test.
    append_v_uid(out, "output", tables.output_uids.at(n.id));
    append_v(out, "format", "0");
    append_v(out, "usertag", "");
    out += "</rootOutput>";
  }
  out += "</rootOutputs></root></graph>";
  return {};
}

std::expected<void, std::string> write_sbs_function_item(std::string& out, const Graph& graph,
                                                         const PackageDocument& doc, KeyedUidRegistry& uids) {
  // Stands in for a graph without a function body; static, so that the reference below can bind to
  // it without a copy.
  static const FunctionGraph empty;
  const FunctionGraph& body = graph.function ? *graph.function : empty;
  // Used here as a map from body node to type code. A body that can't be ordered ends the write
  // before out is touched.
  auto types = function_graph::topological_order(body);
  if (!types) return std::unexpected(std::move(types.error()));
  // The type code of the output node wins if it is a known one; otherwise the graph's own
  // functionType is used, and Float when that is 0.
  std::uint32_t type = graph.functionType != 0 ? graph.functionType : TypeCode::Float;
  if (body.output)
    if (const auto it = types->find(*body.output); it != types->end() && TypeCode::from_code(it->second))
      type = it->second;
  std::string value;
  if (auto r = write_function_graph(value, body, doc, uids); !r) return r;
  // Cuts off the closing tag so that the frames, comments and pins land inside the dynamicValue
  // element, then adds it again. This needs write_function_graph to end its text with exactly that
  // tag.
  value.resize(value.size() - std::string_view("</dynamicValue>").size());
  write_sbs_gui_objects(value, graph.frames, graph.comments, graph.pins, uids.counter);
  value += "</dynamicValue>";
  out += "<function>";
  append_v_text(out, "identifier", graph.name);
  append_v_uid(out, "uid", uids.take());
  write_sbs_attributes(out, graph);
  write_sbs_param_inputs(out, uids.counter, graph);
  append_v_uid(out, "type", type);
  out += "<paramValue>";
  out += value;
  out += "</paramValue>";
  // A size other than a new graph's is kept as a material graph keeps it.
  const bool sized = graph.size != Graph(graph.name).size;
  if (!graph.presets.empty() || sized) {
    out += "<options>";
    if (sized) append_option(out, "defaultParentSize", size_option_text(graph.size));
    append_sbs_kept_options(out, graph, {});
    out += "</options>";
  }
  out += "</function>";
  return {};
}

}  // namespace olv
