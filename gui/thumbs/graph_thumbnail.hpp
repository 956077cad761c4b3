#pragma once
// How a library graph's picture is cooked, as the graph says in its user
// data: a text "thumbnail: key=value key=value ...", words apart by spaces.
//
//   output=<identifier>   the output pictured (the first output otherwise)
//   <exposed input>=<n>   the value the picture gives that input, a number
//   <image input>=<name>  the sample that image input is fed (graph_samples.hpp)
//
// A key that names an exposed input gives a value, any other key but
// "output" an image input's sample. What the text leaves unsaid keeps its
// default: the graph's own input values, the first output, and for an image
// input the catalogue's grey wave, or for a colour input its false colour or,
// when the input is named for a normal, its normal map. A user-data text
// that does not begin with "thumbnail:" says nothing; words without "=" and
// values that do not read as finite numbers are passed over.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "gui/thumbs/graph_samples.hpp"

namespace olv::gui {

struct GraphThumbnailSetup {
  std::string output;
  std::map<std::string, std::string, std::less<>> samples;  // image input -> sample name
  ValueMap values;                                          // exposed input -> value
};

GraphThumbnailSetup graph_thumbnail_setup(const Graph& graph);

// A library graph's picture as the library thread cooks it: the graph at
// 128 × 128, its image inputs fed the samples and its exposed inputs the
// values of its setup, the image of the output the setup names (or of the
// first). `inputs` are the images fed, in the order of the graph's input
// nodes. None when that output is not wired or its cook gives no image.
struct GraphThumbnail {
  Image picture;
  std::vector<Image> inputs;
};
std::optional<GraphThumbnail> cook_graph_thumbnail(const PackageDocument& package, std::size_t graph,
                                                   const GraphSamples& samples);

}  // namespace olv::gui
