/*
 * Converts between SBS `paraminput` entries and a graph's exposed parameters and input nodes.
 * Reading sorts each entry by type code and `isConnectable`: image inputs and connectable values
 * go into a map by uid, the rest become exposed parameters with their widget settings. The
 * reporting function walks the entries with the same tests in the same order to warn of what would
 * be lost, so a change to the reader or the writer usually needs one there too. Writing emits
 * input nodes first, then exposed parameters, drawing uids from one counter.
 */
#include "formats/sbs/param_inputs.hpp"
#include "formats/sbs/xml.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "core/numeric.hpp"
#include "core/text.hpp"
#include "core/json.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/graph_reader.hpp"
#include "formats/sbs/graph_writer.hpp"
#include "nodes/interface.hpp"

namespace olv {

namespace {

// Counterpart of widget_name below; the two lists have to agree for an editor to survive saving
// and reading. An unlisted name gives nothing, and the reader then leaves the editor unset.
std::optional<ParameterEditor> widget_editor(std::string_view w) {
  if (w == "slider") return ParameterEditor::Slider;
  if (w == "inputfield") return ParameterEditor::Input;
  if (w == "color") return ParameterEditor::Color;
  if (w == "dropdownlist") return ParameterEditor::Dropdown;
  if (w == "buttons") return ParameterEditor::Toggle;
  if (w == "text") return ParameterEditor::Text;
  return std::nullopt;
}

// Missing, malformed or overflowing text gives 256, the code for a single float. The whole trimmed
// text must be a number: "16" gives 16, while "16x" gives 256.
std::int64_t read_type_code(std::optional<std::string_view> text) {
  if (!text) return 256;
  std::string_view t = trim_unicode(*text);
  // std::from_chars takes a minus sign but no plus, so a plus is removed by hand. The second test
  // stops "+-5" from then being read as -5.
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    if (t.empty() || t[0] == '-') return 256;
  }
  std::int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 256;
  return v;
}

// The image input codes 1 and 2 are absent because the reader handles them before it asks for a
// kind. For an unlisted code typed_default keeps the kind the constant already has.
std::optional<ValueKind> kind_of_type(std::int64_t type) {
  switch (type) {
    case 4: return ValueKind::Bool;
    case 16: return ValueKind::Int;
    case 32: return ValueKind::Int2;
    case 64: return ValueKind::Int3;
    case 128: return ValueKind::Int4;
    case 256: return ValueKind::Float;
    case 512: return ValueKind::Float2;
    case 1024: return ValueKind::Float3;
    case 2048: return ValueKind::Float4;
    case 16384: return ValueKind::Text;
    default: return std::nullopt;
  }
}

// Fits a constant to the declared type. A text parameter whose constant is not a string gets empty
// text, not the number spelled out.
Value typed_default(const SbsConstant& k, std::optional<ValueKind> kind) {
  if (!kind) return constant_to_value(k);
  if (*kind == ValueKind::Text) {
    const std::string* t = std::get_if<std::string>(&k.value);
    return Value::of_text(t ? *t : std::string());
  }
  // The result is used unchecked, so a kind added to kind_of_type must be one that
  // coerce_constant_value can produce from whatever constant the file holds.
  return *coerce_constant_value(k, *kind, 0);
}

// Only the first usage of the entry is taken; without a name the usage stays at its default.
Usage input_usage(XmlNode p) {
  const auto name = xml_child_v_attr(xml_find_child(xml_find_child(p, "usages"), "usage"), "name");
  return name ? Usage::from_name_ignore_case(*name) : Usage{};
}

// A number up to the first space or ";", when finite.
std::optional<float> option_number(std::string_view value) {
  // "0.5;1" gives 0.5. Without a separator the whole value is taken, since substr accepts npos as
  // a length.
  const std::size_t end = value.find_first_of(" ;");
  const auto v = parse_f32_piece(value.substr(0, end));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The first white-space separated word, when a finite number.
std::optional<float> first_word_number(std::string_view value) {
  const std::string_view t = trim_unicode_start(value);
  std::size_t end = 0;
  while (end < t.size()) {
    const Utf8Char u = decode_utf8(t, end);
    if (u.length && is_unicode_white_space(u.code)) break;
    // A decoded length of 0 still advances by one byte, or the loop would never end.
    end += u.length ? u.length : 1;
  }
  const auto v = parse_f32_piece(t.substr(0, end));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// "0;Low;1;High" gives Low, High; indices out of sequence give nothing.
std::vector<std::string> dropdown_pairs(std::string_view value) {
  // Each round takes one index and one label. The indices have to count up from 0, so
  // "0;Low;2;High" fails at the 2 and the whole list is dropped, including Low.
  std::vector<std::string> items;
  std::size_t expected = 0;
  while (true) {
    const std::size_t semi = value.find(';');
    const std::string_view index = value.substr(0, semi);
    std::size_t n = 0;
    const auto r = std::from_chars(index.data(), index.data() + index.size(), n, 10);
    if (index.empty() || r.ec != std::errc() || r.ptr != index.data() + index.size() || n != expected) return {};
    ++expected;
    // An index at the very end with no label after it stands for an empty label: "0;Low;1" gives
    // Low and an empty string.
    if (semi == std::string_view::npos) {
      items.emplace_back();
      return items;
    }
    value.remove_prefix(semi + 1);
    const std::size_t next = value.find(';');
    items.emplace_back(value.substr(0, next));
    if (next == std::string_view::npos) return items;
    value.remove_prefix(next + 1);
  }
}

// The choices of a drop-down. Written files put the default index first
// ("2;0;Red;1;Green;2;Blue"): with an odd number of pieces the leading one is
// that index, and the pairs follow it.
std::vector<std::string> dropdown_items(std::string_view value) {
  // The example above has seven pieces. With an odd count the first piece has to be a whole
  // number, but its value is then dropped, because the default comes from the entry's
  // `defaultValue`.
  const std::size_t pieces = static_cast<std::size_t>(std::count(value.begin(), value.end(), ';')) + 1;
  if (pieces % 2 == 1 && pieces > 1) {
    const std::size_t semi = value.find(';');
    std::int64_t index = 0;
    const std::string_view first = value.substr(0, semi);
    const auto r = std::from_chars(first.data(), first.data() + first.size(), index, 10);
    if (!first.empty() && r.ec == std::errc() && r.ptr == first.data() + first.size())
      if (auto items = dropdown_pairs(value.substr(semi + 1)); !items.empty()) return items;
  }
  return dropdown_pairs(value);
}

// The index a drop-down takes from a numeric default, if any.
std::optional<std::uint32_t> dropdown_index(const Value& v) {
  // Vectors of integers give their first component. Float vectors, colors and text have no index,
  // and neither has an infinite or NaN float, so the caller leaves those defaults unchanged.
  std::int64_t i;
  if (const float* f = v.as_float()) {
    if (!std::isfinite(*f)) return std::nullopt;
    i = saturating_round<std::int32_t>(*f);
  } else if (const std::int32_t* a = v.as_int()) {
    i = *a;
  } else if (const Int2* b = v.as_int2()) {
    i = (*b)[0];
  } else if (const Int3* c = v.as_int3()) {
    i = (*c)[0];
  } else if (const Int4* d = v.as_int4()) {
    i = (*d)[0];
  } else if (const bool* e = v.as_bool()) {
    i = *e ? 1 : 0;
  } else if (const std::uint32_t* g = v.as_enum()) {
    // Already an unsigned choice, so it needs no clamping.
    return *g;
  } else {
    return std::nullopt;
  }
  // Negative numbers become choice 0: a default of -3.0 gives 0, while 1.8 gives 2.
  return static_cast<std::uint32_t>(std::max<std::int64_t>(i, 0));
}

}  // namespace

// The type test matches the one in read_sbs_param_inputs. An entry without a type counts as a
// float and then needs `isConnectable` to be exactly "1".
bool is_connectable_sbs_param_input(XmlNode paraminput) {
  const std::int64_t type = read_type_code(xml_child_v_attr(paraminput, "type"));
  return type == 1 || type == 2 || xml_child_v_attr(paraminput, "isConnectable") == "1";
}

// Entries are read in file order, and exposed parameters are appended to `graph.exposed` in that
// order. Identifiers already in that list are not added again.
ConnectableInputs read_sbs_param_inputs(XmlNode graph_element, Graph& graph) {
  ConnectableInputs connectable;
  for (XmlNode p : xml_child_walk(graph_element, "paraminputs", "paraminput")) {
    const std::string identifier(xml_child_v_attr(p, "identifier").value_or("input"));
    const std::int64_t type = read_type_code(xml_child_v_attr(p, "type"));
    const std::string uid(xml_child_v_attr(p, "uid").value_or(""));
    const XmlNode default_element = xml_find_child(p, "defaultValue");
    const std::optional<SbsConstant> found = default_element ? read_first_constant_value(default_element) : std::nullopt;
    if (type == 1 || type == 2) {
      // Both image input types, color and grayscale, hold their default as a color; without one it
      // is an opaque mid gray.
      const Value def = found ? *coerce_constant_value(*found, ValueKind::Color, 0) : Value::of_color({0.5f, 0.5f, 0.5f, 1.0f});
      // A repeated uid replaces the earlier entry. Entries without a uid share the empty one, so
      // the last of them stays.
      connectable.insert_or_assign(uid, ConnectableInput{identifier, def, static_cast<std::uint32_t>(type), input_usage(p)});
      continue;
    }
    // Stands after the image inputs and before the `isConnectable` test, so a repeated identifier
    // drops a connectable value entry as well, but not an image input. The reporting function
    // keeps this order.
    if (std::any_of(graph.exposed.begin(), graph.exposed.end(), [&](const ExposedParameter& e) { return e.id == identifier; }))
      continue;
    // A missing default is read as a single 0 and then fitted to the declared type like a stored
    // one.
    const SbsConstant constant = found ? *found : SbsConstant{parse_float_list("0")};
    Value def = typed_default(constant, kind_of_type(type));
    if (xml_child_v_attr(p, "isConnectable") == "1") {
      connectable.insert_or_assign(uid, ConnectableInput{identifier, std::move(def), static_cast<std::uint32_t>(type), input_usage(p)});
      continue;
    }
    ExposedParameter e;
    e.id = identifier;
    const XmlNode attributes = xml_find_child(p, "attributes");
    const auto label = xml_child_v_attr(attributes, "label");
    e.label = label && !label->empty() ? std::string(*label) : identifier;
    e.group = std::string(xml_child_v_attr(p, "group").value_or(""));
    e.description = std::string(xml_child_v_attr(attributes, "description").value_or(""));
    const XmlNode widget = xml_find_child(p, "defaultWidget");
    const std::optional<std::string_view> widget_name = xml_child_v_attr(widget, "name");
    // Either the widget's name or its `valueInterpretation` option can mark the parameter as a
    // color.
    bool color = widget_name == "color";
    for (XmlNode o : xml_child_walk(widget, "options", "option")) {
      const auto name = xml_child_v_attr(o, "name");
      const auto value = xml_child_v_attr(o, "value");
      if (!name || !value) continue;
      if (*name == "min" || *name == "max")
        if (const auto v = first_word_number(*value)) (*name == "min" ? e.min : e.max) = *v;
    }
    for (XmlNode o : xml_child_walk(widget, "options", "option")) {
      const auto name = xml_child_v_attr(o, "name");
      if (!name) continue;
      const std::string_view value = xml_child_v_attr(o, "value").value_or("");
      const auto number = option_number(value);
      if (*name == "step") {
        // A step that is zero, negative or not a number clears the field, so the last `step`
        // option decides.
        e.step = number && *number > 0.0f ? number : std::nullopt;
      } else if (*name == "clamp") {
        // Nonzero numbers turn clamping on; text that is not a number counts as off.
        e.clamp = number && *number != 0.0f;
      } else if (*name == "valueInterpretation") {
        if (value == "color") color = true;
      } else if (*name == "parameters" && widget_name == "dropdownlist") {
        e.options = dropdown_items(value);
      }
    }
    // Waits until the options are read, as the choices may stand anywhere among them. Without
    // choices the default keeps its numeric kind.
    if (widget_name == "dropdownlist" && !e.options.empty())
      if (const auto index = dropdown_index(def)) def = Value::of_enum(*index);
    // Only a four-component float can become a color. The conversion starts from the constant as
    // read, and other kinds keep their type even when marked as color.
    if (color && def.kind() == ValueKind::Float4) def = *coerce_constant_value(constant, ValueKind::Color, 0);
    e.default_value = std::move(def);
    // The widget is stored as an explicit editor only if it tells something new. The probe holds
    // just the default value: first it shows which editor that value gets by itself, then whether
    // the named one is accepted for it. A widget that fails the second test or equals the first is
    // left out.
    if (const auto editor = widget_name ? widget_editor(*widget_name) : std::nullopt) {
      ExposedParameter probe;
      probe.default_value = e.default_value;
      const ParameterEditor fallback = probe.effective_editor();
      probe.editor = editor;
      if (probe.effective_editor() == *editor && *editor != fallback) e.editor = editor;
    }
    graph.exposed.push_back(std::move(e));
  }
  return connectable;
}

void report_unread_param_inputs(XmlNode graph_element, std::string_view graph, SbsWarnings& warnings) {
  // The walk below serves only to report losses, so it is skipped when nobody wants them.
  if (!warnings.reports_losses()) return;
  // An input node's entry, as read_sbs_param_inputs reads it.
  static constexpr std::array<std::string_view, 7> input_node = {
      "identifier", "uid", "type", "isConnectable", "defaultValue", "defaultWidget", "usages"};
  // Names that survive reading and saving. A name belongs in these lists only when
  // read_sbs_param_inputs reads it and write_sbs_param_inputs writes it back.
  static constexpr std::array<std::string_view, 8> exposed = {
      "identifier", "uid", "type", "isConnectable", "attributes", "group", "defaultValue", "defaultWidget"};
  static constexpr std::array<std::string_view, 2> attributes = {"label", "description"};
  static constexpr std::array<std::string_view, 2> widget = {"name", "options"};
  static constexpr std::array<std::string_view, 6> options = {"min",  "max", "clamp", "valueInterpretation",
                                                              "step", "parameters"};
  // An input node is written with its usage and an empty widget.
  const auto report_input_node = [&](XmlNode p, const std::string& where) {
    report_unread_sbs_children(warnings, p, input_node, where);
    report_unread_sbs_usages(warnings, xml_find_child(p, "usages"), where);
    const XmlNode w = xml_find_child(p, "defaultWidget");
    report_unread_sbs_children(warnings, w, widget, where + " widget element");
    // The writer gives input nodes an empty widget name and no options, so a nonempty name and
    // each option are reported as lost.
    if (const auto name = xml_child_v_attr(w, "name"); name && !name->empty())
      warnings.push(where + " widget `" + std::string(*name) + "` is not supported and would be lost on saving");
    for (XmlNode o : xml_child_walk(w, "options", "option"))
      warnings.push(where + " widget option `" + std::string(xml_child_v_attr(o, "name").value_or("")) +
                    "` is not supported and would be lost on saving");
  };
  // Identifiers of exposed parameters only. Image inputs and connectable values are not added, so
  // they cannot make a later entry count as a repeat.
  std::vector<std::string> ids;
  for (XmlNode p : xml_child_walk(graph_element, "paraminputs", "paraminput")) {
    const std::string identifier(xml_child_v_attr(p, "identifier").value_or("input"));
    const std::string input = "graph `" + std::string(graph) + "`: input `" + identifier + "`";
    const std::string where = input + ":";
    const std::int64_t type = read_type_code(xml_child_v_attr(p, "type"));
    if (type == 1 || type == 2) {
      report_input_node(p, where);
      continue;
    }
    // Tested before `isConnectable`, as in the reader.
    if (std::ranges::find(ids, identifier) != ids.end()) {
      warnings.push(input + " is listed twice; the second would be lost on saving");
      continue;
    }
    if (xml_child_v_attr(p, "isConnectable") == "1") {
      report_input_node(p, where);
      continue;
    }
    ids.push_back(identifier);
    report_unread_sbs_children(warnings, p, exposed, where);
    report_unread_sbs_children(warnings, xml_find_child(p, "attributes"), attributes, where + " attribute");
    const XmlNode w = xml_find_child(p, "defaultWidget");
    report_unread_sbs_children(warnings, w, widget, where + " widget element");
    // An option without a name is passed over silently, as the reader does.
    for (XmlNode o : xml_child_walk(w, "options", "option"))
      if (const auto name = xml_child_v_attr(o, "name"); name && std::ranges::find(options, *name) == options.end())
        warnings.push(where + " widget option `" + std::string(*name) +
                      "` is not supported and would be lost on saving");
  }
}

namespace {

std::string float_text(float v) {
  std::string s;
  append_sbs_float(s, v);
  return s;
}

// The switch has no default label, so compilers can warn when an editor is added without a name
// here.
std::string_view widget_name(ParameterEditor e) {
  switch (e) {
    case ParameterEditor::Slider: return "slider";
    case ParameterEditor::Input: return "inputfield";
    case ParameterEditor::Color: return "color";
    case ParameterEditor::Dropdown: return "dropdownlist";
    case ParameterEditor::Toggle: return "buttons";
    case ParameterEditor::Text: return "text";
  }
  return "inputfield";
}

// The choice a default selects among an exposed parameter's choices.
std::int64_t default_choice(const Value& v) {
  // Differs from dropdown_index in two ways: a negative number stays negative, and a value without
  // an index gives 0, because the written list needs some leading number.
  if (const float* f = v.as_float()) return std::isfinite(*f) ? saturating_round<std::int32_t>(*f) : 0;
  if (const std::int32_t* i = v.as_int()) return *i;
  if (const Int2* i2 = v.as_int2()) return (*i2)[0];
  if (const Int3* i3 = v.as_int3()) return (*i3)[0];
  if (const Int4* i4 = v.as_int4()) return (*i4)[0];
  if (const bool* b = v.as_bool()) return *b ? 1 : 0;
  if (const std::uint32_t* e = v.as_enum()) return *e;
  return 0;
}

}  // namespace

// Takes one uid per entry from the caller's counter. The returned map covers input nodes only,
// whose node elements have to refer to their entry by uid.
std::unordered_map<NodeId, std::uint64_t> write_sbs_param_inputs(std::string& out, std::uint64_t& uid_counter,
                                                                 const Graph& graph) {
  std::unordered_map<NodeId, std::uint64_t> uids;
  out += "<paraminputs>";
  for (const Node& n : graph.nodes) {
    const bool color = n.def == "input_color", gray = n.def == "input_grayscale";
    if (!color && !gray && n.def != "input_value") continue;
    const std::uint64_t uid = take_uid(uid_counter);
    uids.emplace(n.id, uid);
    // An input node without a stored default gets the same gray that the reader assumes for
    // images, or 0 for a value input.
    const auto stored = n.params.find("default");
    const Value def = stored != n.params.end() ? stored->second
                      : color || gray         ? Value::of_color({0.5f, 0.5f, 0.5f, 1.0f})
                                              : Value::of_float(0.0f);
    out += "<paraminput>";
    append_v_text(out, "identifier", text_param_or(n.params, "identifier", "input"));
    append_v_uid(out, "uid", uid);
    out += "<isConnectable v=\"1\"/>";
    // Codes 1 and 2 are what makes the reader treat the entry as an image input; a value input is
    // typed by the kind of its default.
    append_v_uid(out, "type", color ? 1u : gray ? 2u : value_kind_type_code(def.kind()));
    out += "<defaultValue>";
    append_sbs_constant_value(out, def);
    out += "</defaultValue><defaultWidget><name v=\"\"/><options/></defaultWidget>";
    write_sbs_usages(out, n.params, Usage::any_index);
    out += "</paraminput>";
  }
  for (const ExposedParameter& e : graph.exposed) {
    // A value set in `graph.inputs` is saved as the parameter's default in place of
    // `default_value`. The type code, the color mark and the leading choice index still come from
    // `default_value`.
    const Value* stored = nullptr;
    if (const auto it = graph.inputs.find(e.id); it != graph.inputs.end()) stored = &it->second;
    const Value& value = stored ? *stored : e.default_value;
    out += "<paraminput>";
    append_v_text(out, "identifier", e.id);
    append_v_uid(out, "uid", take_uid(uid_counter));
    out += "<attributes>";
    append_v_text(out, "label", e.label);
    append_v_text(out, "description", e.description);
    out += "</attributes>";
    append_v_uid(out, "type", value_kind_type_code(e.default_value.kind()));
    out += "<defaultValue>";
    // For a value that has no constant form, a float 0 keeps the element from being empty.
    if (!append_sbs_constant_value(out, value)) out += "<constantValueFloat1 v=\"0\"/>";
    out += "</defaultValue><defaultWidget>";
    append_v_text(out, "name", widget_name(e.effective_editor()));
    out += "<options>";
    append_option(out, "min", float_text(e.min));
    append_option(out, "max", float_text(e.max));
    append_option(out, "clamp", e.clamp ? "1" : "0");
    // Tells the reader to turn four floats back into a color.
    if (e.default_value.kind() == ValueKind::Color) append_option(out, "valueInterpretation", "color");
    if (e.step) append_option(out, "step", float_text(*e.step));
    if (!e.options.empty()) {
      std::string choices;
      // The default's index comes first, then the pairs: Low and High with default 1 give
      // "1;0;Low;1;High", five pieces, which dropdown_items recognises by the odd count.
      append_i64(choices, default_choice(e.default_value));
      for (std::size_t i = 0; i < e.options.size(); ++i) {
        choices += ';';
        append_u64(choices, i);
        choices += ';';
        choices += e.options[i];
      }
      append_option(out, "parameters", choices);
    }
    out += "</options></defaultWidget>";
    // Left out when empty, since the reader takes a missing group as the empty one.
    if (!e.group.empty()) append_v_text(out, "group", e.group);
    out += "</paraminput>";
  }
  out += "</paraminputs>";
  return uids;
}

}  // namespace olv
