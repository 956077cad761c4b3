/*
 * Reads SBS `parameter` elements, both the base parameters a graph or node inherits and the single
 * parameters of a node. Each `paramValue` holds either a constant, which is converted and stored,
 * or a `dynamicValue`, which is read as a function graph and kept beside the constants. Problems
 * become warnings and leave the default in place, so neither reader fails.
 */
#include "formats/sbs/parameter_reader.hpp"

#include "formats/sbs/constant.hpp"
#include "formats/sbs/function_reader.hpp"

namespace olv {

namespace {

// Codes other than "0" and "2", and a missing one, count as relative to the input.
Inheritance inheritance_code(std::optional<std::string_view> code) {
  if (code == "0") return Inheritance::Absolute;
  if (code == "2") return Inheritance::RelativeToParent;
  return Inheritance::RelativeToInput;
}

void apply_mode(BaseParameters& base, BaseParameter key, Inheritance mode) {
  switch (key.key) {
    case BaseParameter::OutputSize:
      base.sizeMode = mode == Inheritance::Absolute           ? SizeMode::Absolute
                      : mode == Inheritance::RelativeToParent ? SizeMode::RelativeToParent
                                                              : SizeMode::RelativeToInput;
      break;
    case BaseParameter::Format:
      // An entry that names the format without giving a constant, such as one driven by a
      // function, would otherwise leave it at Inherit.
      if (base.format == OutputFormat::Inherit) base.format = OutputFormat::U16;  // the SBS format 1
      base.formatMode = mode;
      break;
    case BaseParameter::PixelSize: base.pixelSizeMode = mode; break;
    case BaseParameter::PixelRatio: base.pixelRatioMode = mode; break;
    case BaseParameter::Tiling: base.tilingMode = mode; break;
    case BaseParameter::RandomSeed: base.seedMode = mode; break;
  }
}

}  // namespace

BaseParameters read_sbs_parameters(XmlNode parameters, SbsWarnings& warnings, std::string_view source) {
  BaseParameters base;
  for (XmlNode p : XmlChildRun(parameters, "parameter")) {
    // Unknown names are passed over without a warning.
    const auto key = BaseParameter::from_key(xml_child_v_attr(p, "name").value_or(""));
    if (!key) continue;
    const Inheritance mode = inheritance_code(xml_child_v_attr(p, "relativeTo"));
    const XmlNode value = xml_find_child(p, "paramValue");
    if (!value) continue;
    // Here a function goes before a constant; read_sbs_param_value below looks for the constant
    // first.
    if (const XmlNode dynamic = xml_find_child(value, "dynamicValue")) {
      auto f = read_function_graph(dynamic, source);
      if (f)
        base.functions.insert_or_assign(*key, std::move(*f));
      else
        warnings.push(std::string(key->label()) + " function: " + f.error());
    } else if (const auto k = read_first_constant_value(value)) {
      if (auto r = validate_base_parameter(*key, constant_to_value(*k), base); !r) warnings.push(std::move(r.error()));
    }
    // Runs after the value is handled, because the format case fills in U16 only if the value left
    // it at Inherit. The mode is set even when the value or function was refused with a warning.
    apply_mode(base, *key, mode);
  }
  return base;
}

void read_sbs_param_value(SbsWarnings& warnings, Node& node, std::string_view name, ValueKind kind,
                          std::uint32_t choices, XmlNode parameter, std::string_view graph_name,
                          std::string_view source) {
  const XmlNode value = xml_find_child(parameter, "paramValue");
  if (!value) return;
  // A constant ends the search, even when it cannot be converted and only a warning results.
  if (const auto k = read_first_constant_value(value)) {
    if (auto v = coerce_constant_value(*k, kind, choices))
      node.params.insert_or_assign(std::string(name), std::move(*v));
    else
      warnings.push("`" + node.def + "`: parameter `" + std::string(name) +
                    "` has a value type Olvenic can't read yet; kept the default");
    return;
  }
  const XmlNode dynamic = xml_find_child(value, "dynamicValue");
  if (!dynamic) return;
  auto f = read_function_graph(dynamic, source);
  if (!f) {
    warnings.push("graph `" + std::string(graph_name) + "`: " + node.def + " parameter `" + std::string(name) +
                  "`: " + f.error());
  } else if (kind == ValueKind::Function) {
    // For this kind the function is itself the parameter's value.
    node.params.insert_or_assign(std::string(name), Value::of_function(std::move(*f)));
  } else {
    // For other kinds the function computes the value, so it is kept apart and a constant in
    // `params` is not replaced.
    node.functions.insert_or_assign(std::string(name), std::move(*f));
  }
}

}  // namespace olv
