#pragma once
// Pieces shared by the filters, material filters and materials: samples of
// a pixel processor's input images, ambient occlusion of a height and
// curvature of a normal map.
#include <string>

#include "apps/olvenic-library/library_graph.hpp"

namespace olv::library {

// The grey value or the colour of input image `image` at `pos`.
inline std::string lum(int image, const std::string& pos) {
  return "samplelum" + std::to_string(image) + "(" + pos + ")";
}
inline std::string col(int image, const std::string& pos) {
  return "samplecol" + std::to_string(image) + "(" + pos + ")";
}

// A greyscale pixel processor giving the ambient occlusion of `height`: the
// share of the sky the surroundings hide, from the highest horizon in each
// of eight directions out to `radius` (1/1024 of the width); `intensity`
// scales the heights. Both are expressions.
NodeId occlusion(GraphBuilder& g, NodeId height, const std::string& radius, const std::string& intensity);

// The curvature of the OpenGL normal map sampled as image `image`: mid-grey
// on flat ground, bright on ridges and dark in creases; the same picture at
// every image size.
std::string curvature_of(Expr& e, int image, const std::string& intensity);

}  // namespace olv::library
