#pragma once
// Carrying an SBS filter's parameters over onto the atomic node it became,
// and reading the "pkg://" references of resources and graph instances.
#include <optional>
#include <string>
#include <string_view>

#include "core/graph.hpp"
#include "formats/sbs/filter_descriptor.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

struct PackageReference {
  std::string path;
  std::optional<std::string> dependency;  // the dependency's file name
  bool operator==(const PackageReference&) const = default;
};

// " pkg:///a/b?dependency=12&x=1 " gives the path a/b and the file name the
// dependency uid 12 maps to.
PackageReference parse_pkg_reference(const SbsReadContext& context, std::string_view text);

// Reads the filter's `parameter` children (base parameters left out) into
// the node's parameters; what cannot be carried over is reported.
void read_sbs_filter_parameters(SbsReadContext& context, Node& node, const SbsFilterDescriptor& filter,
                                XmlNode parameters, std::string_view graph_name);

}  // namespace olv
