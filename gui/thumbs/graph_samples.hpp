#pragma once
// The sample pictures a library graph's picture may be cooked on, by name.
// A filter's picture must show what the filter does, and a smooth wave that
// already tiles shows little of most filters: a blur needs hard edges, an
// occlusion needs hollows, Make it tile a picture that does not tile. Each
// graph names the samples its image inputs get (graph_thumbnail.hpp):
//
//   "wave", "wave_colour", "wave_normal"  the catalogue's samples (samples.hpp):
//                the grey wave, its false colour and its normal map
//   "shapes"     grey, white shapes with hard edges on black: a disc, a
//                square, a triangle, a ring, a bar and dots; tiles, and has
//                no symmetry
//   "faint"      grey, soft shapes over the wave between 0.3 and 0.6: a
//                narrow range of values
//   "ripples"    grey, two bent waves over the whole range, sloping steeply
//                everywhere but on their crests; tiles
//   "patches"    colour, flat cells of eight distinct colours (pure red,
//                green, blue, yellow, cyan, magenta, white, black), like an
//                id map; tiles
//   "plaid"      colour, stripes across and down in those colours, 4 pixels
//                wide and 16 apart, woven: fine detail everywhere; tiles
//   "photo"      colour, a crop of a photo-like picture of stony ground,
//                lit from the top left: its opposite edges do not match
//   "hollows"    grey, a plateau with round pits of several sizes, each
//                with a low rim, and a fine grain; tiles
//   "relief"     colour, the OpenGL normal map of a detailed height (the
//                hollows, a grid of rivets and a fine grain); tiles
//   "swell"      colour, the steep OpenGL normal map of the ripples: bends in
//                every direction; tiles
//
// All but the catalogue's are 128 × 128 (the size library graphs are cooked
// at for their pictures); colours are linear. Each is filled row by row on
// the data-parallel pool, the same on any thread count.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/image.hpp"

namespace olv::gui {

inline constexpr std::uint32_t kGraphSampleSide = 128;

// The sample named `name`; none for a name not listed.
std::optional<Image> graph_sample(std::string_view name);

// Every sample, by name: made once for a batch of pictures.
using GraphSamples = std::map<std::string, Image, std::less<>>;
GraphSamples graph_samples();

}  // namespace olv::gui
