/*
 * Turns the parameter elements of an SBS filter into parameters on the node it became, and splits
 * package reference text into a path and a dependency file name. Each parameter is first looked up
 * in the filter's pairing table, and a match is read with the kind the node definition gives it.
 * Without a match, a few filter-specific names get their own treatment and the rest become
 * warnings in the context. Resource parameters go through the package reference parser before the
 * lookup in the context's resources.
 */
#include "formats/sbs/filter_parameters.hpp"

#include <vector>

#include "core/text.hpp"
#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/parameter_reader.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

PackageReference parse_pkg_reference(const SbsReadContext& context, std::string_view text) {
  std::string_view t = trim_unicode(text);
  if (t.starts_with("pkg:///"))
    t.remove_prefix(7);
  else if (t.starts_with("pkg://"))
    t.remove_prefix(6);
  const std::size_t q = t.find('?');
  std::string_view path = t.substr(0, q);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  PackageReference ref{std::string(path), std::nullopt};
  if (q == std::string_view::npos) return ref;
  std::string_view query = t.substr(q + 1);
  // Only the first `dependency=` piece counts. For "a/b?x=1&dependency=12" the first pass drops
  // "x=1&" and the second looks up "12"; a uid the context does not know leaves `dependency`
  // empty.
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (piece.starts_with("dependency=")) {
      const auto it = context.dependencies.find(std::string(piece.substr(11)));
      if (it != context.dependencies.end()) ref.dependency = it->second;
      break;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return ref;
}

namespace {

// Stores the four components of one constant as four separate float parameters, so components 1,
// 0, 0, 0 set red to 1 and the others to 0.
void split_channels(Node& node, const SbsConstant& k) {
  static constexpr std::string_view names[] = {"red", "green", "blue", "alpha"};
  const Value v = *coerce_constant_value(k, ValueKind::Float4, 0);  // missing components take component 0
  for (std::size_t i = 0; i < 4; ++i) node.params.insert_or_assign(std::string(names[i]), Value::of_float((*v.as_float4())[i]));
}

}  // namespace

void read_sbs_filter_parameters(SbsReadContext& context, Node& node, const SbsFilterDescriptor& filter,
                                XmlNode parameters, std::string_view graph_name) {
  const NodeDefinition* def = node_definition(filter.node_def);
  if (!def) return;
  std::vector<XmlNode> collected;
  XmlChildRun run(parameters, "parameter");
  while (XmlNode p = next_non_base_parameter(run)) collected.push_back(p);
  for (XmlNode p : collected) {
    const std::string_view name = xml_child_v_attr(p, "name").value_or("");
    const XmlNode value = xml_find_child(p, "paramValue");
    const std::optional<SbsConstant> constant = value ? read_first_constant_value(value) : std::nullopt;
    const SbsNamePair* pair = nullptr;
    for (const SbsNamePair& pp : filter.param_pairs)
      if (pp.first == name) {
        pair = &pp;
        break;
      }
    if (pair) {
      // The expected kind comes from the definition's default value, not from the element found in
      // the file.
      if (const ParameterDefinition* pd = def->parameter(pair->second))
        read_sbs_param_value(context.warnings, node, pair->second, pd->default_value.kind(),
                             static_cast<std::uint32_t>(pd->options.size()), p, graph_name, context.source);
      continue;
    }
    const std::string* text = constant ? std::get_if<std::string>(&constant->value) : nullptr;
    const std::string_view f = filter.filter_name;
    // Branch order matters: a bitmap path without text falls through to the silent branch below,
    // while an svg path without text ends in the "not supported" warning.
    if ((f == "svg" && name == "vectorresourcepath" && text) || (f == "bitmap" && name == "bitmapresourcepath" && text)) {
      const PackageReference ref = parse_pkg_reference(context, *text);
      const auto it = context.resources.find(ref.path);
      if (it != context.resources.end())
        node.params.insert_or_assign("resource", Value::of_text(it->second));
      else
        context.warnings.push("graph `" + std::string(graph_name) + "`: Node uses resource `" + ref.path +
                              "`, which is not in the package");
    } else if ((f == "bitmap" && name == "bitmapresourcepath") || (f == "curve" && name == "exposecurve") ||
               (f == "transformation" && name == "matrix22") ||
               (f == "grayscaleconversion" && name == "channelsweights" && !constant)) {
      // No counterpart on the node; nothing is lost that the node could hold.
    } else if (f == "grayscaleconversion" && name == "channelsweights") {
      // `constant` is set here, because the branch above has already taken the weights that lack
      // one.
      split_channels(node, *constant);
    } else {
      context.warnings.push("`" + std::string(filter.node_def) + "`: SBS parameter `" + std::string(name) +
                            "` is not supported yet and was ignored");
    }
  }
}

}  // namespace olv
