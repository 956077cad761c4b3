/*
 * Holds the fixed dictionary between the names an SBS document uses for its built-in filters and
 * the names used in the rest of the program. Each table row joins a filter's two names with one
 * pair list for its inputs and one for its parameters. The two lookups at the end search the same
 * table from either side and hand out pointers into it. Everything is constant data, so there is
 * no set-up and no order of calls to keep.
 */
#include "formats/sbs/filter_descriptor.hpp"

#include <array>

namespace olv {

namespace {

using P = SbsNamePair;

// An array cannot have zero elements, so one blank pair stands behind the empty span; its content
// is never part of that span.
constexpr P kNone[1] = {};
constexpr std::span<const P> none() { return std::span<const P>(kNone, 0); }

constexpr P bitmap_params[] = {{"colorswitch", "color_mode"}, {"colorspace", "colour_space"}};
// Mind the word `opacity`: as an input it maps to `mask`, while the name `opacity` on the other
// side belongs to the parameter `opacitymult`. Inputs and parameters therefore need separate
// lists.
constexpr P blend_inputs[] = {{"source", "foreground"}, {"destination", "background"}, {"opacity", "mask"}};
constexpr P blend_params[] = {{"blendingmode", "mode"}, {"opacitymult", "opacity"}, {"alphablending", "alpha"}};
// Shared by the rows whose one input is called `input1`; a change here reaches all of them, from
// blur to transformation.
constexpr P input1[] = {{"input1", "input"}};
constexpr P intensity[] = {{"intensity", "intensity"}};
// Both inputs keep their numbers here, unlike in the shared list above, where `input1` becomes
// plain `input`.
constexpr P shuffle_inputs[] = {{"input1", "input1"}, {"input2", "input2"}};
constexpr P shuffle_params[] = {
    {"channelred", "red"}, {"channelgreen", "green"}, {"channelblue", "blue"}, {"channelalpha", "alpha"}};
constexpr P dirblur_params[] = {{"intensity", "intensity"}, {"mblurangle", "angle"}};
// The input is called `intensity_input` to keep it apart from the parameter `intensity` of the
// same filter.
constexpr P dirwarp_inputs[] = {{"input1", "input"}, {"inputintensity", "intensity_input"}};
constexpr P dirwarp_params[] = {{"intensity", "intensity"}, {"warpangle", "angle"}};
constexpr P distance_inputs[] = {{"mask", "mask"}, {"source", "source"}};
constexpr P distance_params[] = {{"distance", "distance"}, {"combinedistance", "combine"}};
// Two names lead to the same input, so the mapping cannot be reversed uniquely: going from `input`
// back, the entry `input` comes first and `input1` second.
constexpr P dot_inputs[] = {{"input", "input"}, {"input1", "input"}};
// `inputgradient` means `height` here but `gradient` for warp, so a pair holds only within its own
// filter.
constexpr P emboss_inputs[] = {{"input1", "input"}, {"inputgradient", "height"}};
constexpr P emboss_params[] = {{"intensity", "intensity"},
                               {"lightangle", "light_angle"},
                               {"highlightcolor", "highlight"},
                               {"shadowcolor", "shadow"}};
// `background` is both an input and a parameter of this filter; which one is meant depends on the
// list searched.
constexpr P fxmap_inputs[] = {{"background", "background"}, {"input", "pattern0"}};
constexpr P fxmap_params[] = {{"colorswitch", "color_mode"}, {"background", "background"}, {"opacitymult", "opacity"}};
// `input2` and `inputgradient` both stand for `gradient`, with `input2` listed first.
constexpr P dyngradient_inputs[] = {{"input1", "input"}, {"input2", "gradient"}, {"inputgradient", "gradient"}};
constexpr P dyngradient_params[] = {{"position", "position"}, {"orientation", "orientation"}};
constexpr P color_switch[] = {{"colorswitch", "color_mode"}};
constexpr P grayscale_params[] = {{"alphamult", "flatten_alpha"}, {"mattelevel", "matte"}};
constexpr P hsl_params[] = {{"hue", "hue"}, {"saturation", "saturation"}, {"luminance", "lightness"}};
constexpr P levels_params[] = {{"levelinlow", "in_low"},
                               {"levelinmid", "in_mid"},
                               {"levelinhigh", "in_high"},
                               {"leveloutlow", "out_low"},
                               {"levelouthigh", "out_high"}};
constexpr P normal_params[] = {{"intensity", "intensity"}, {"inversedy", "opengl"}, {"input2alpha", "height_alpha"}};
// Maps to `input0`, with a number, where the other filters with a single input use `input`.
constexpr P processor_inputs[] = {{"input", "input0"}};
// The pixel processor's function is stored under `perpixel`, the value processor's under
// `function`; both become `function`.
constexpr P pixelprocessor_params[] = {{"perpixel", "function"}, {"colorswitch", "color_mode"}};
constexpr P background_inputs[] = {{"background", "background"}};
constexpr P svg_params[] = {{"colorswitch", "color_mode"}, {"background", "background"}};
constexpr P text_params[] = {{"colorswitch", "color_mode"}, {"background", "background"}, {"text", "text"},
                             {"fontdata", "fontdata"},      {"fontsize", "fontsize"},     {"alignment", "alignment"},
                             {"position", "position"},      {"matrix22", "matrix"}};
constexpr P transformation_params[] = {
    {"offset", "offset"}, {"mattecolor", "matte"}, {"matrix22", "matrix"}, {"filtering", "filtering"}};
constexpr P uniform_params[] = {{"outputcolor", "color"}, {"colorswitch", "color_mode"}};
constexpr P valueprocessor_params[] = {{"function", "function"}};
constexpr P warp_inputs[] = {{"input1", "input"}, {"inputgradient", "gradient"}};

}  // namespace

// The size is written out: a row added without raising 25 does not compile, and a row removed
// without lowering it leaves a blank entry at the end. Row order does not affect the lookups,
// because no name occurs twice within either name column.
constexpr std::array<SbsFilterDescriptor, 25> kSbsFilterTable{{
    {"bitmap", "bitmap", none(), bitmap_params},
    {"blend", "blend", blend_inputs, blend_params},
    {"blur", "blur", input1, intensity},
    {"shuffle", "channels_shuffle", shuffle_inputs, shuffle_params},
    {"curve", "curve", input1, none()},
    {"dirmotionblur", "directional_blur", input1, dirblur_params},
    {"directionalwarp", "directional_warp", dirwarp_inputs, dirwarp_params},
    {"distance", "distance", distance_inputs, distance_params},
    {"passthrough", "dot", dot_inputs, none()},
    {"emboss", "emboss", emboss_inputs, emboss_params},
    {"fxmaps", "fx_map", fxmap_inputs, fxmap_params},
    {"dyngradient", "gradient_dynamic", dyngradient_inputs, dyngradient_params},
    {"gradient", "gradient_map", input1, color_switch},
    {"grayscaleconversion", "grayscale_conversion", input1, grayscale_params},
    {"hsl", "hsl", input1, hsl_params},
    {"levels", "levels", input1, levels_params},
    {"normal", "normal", input1, normal_params},
    {"pixelprocessor", "pixel_processor", processor_inputs, pixelprocessor_params},
    {"sharpen", "sharpen", input1, intensity},
    {"svg", "svg", background_inputs, svg_params},
    {"text", "text", background_inputs, text_params},
    {"transformation", "transformation", input1, transformation_params},
    {"uniform", "uniform", none(), uniform_params},
    {"valueprocessor", "value_processor", processor_inputs, valueprocessor_params},
    {"warp", "warp", warp_inputs, intensity},
}};

// Compares the whole name exactly, case included, and gives nullptr for an unknown one.
// `passthrough` finds the row of the `dot` filter, while `dot` itself finds nothing here. The
// pointer refers to the static table, so it stays valid and must not be freed.
const SbsFilterDescriptor* sbs_filter_for_node(std::string_view node_def) noexcept {
  for (const SbsFilterDescriptor& d : kSbsFilterTable)
    if (d.node_def == node_def) return &d;
  return nullptr;
}

// The opposite direction, with the same rules: `channels_shuffle` finds the row whose node name is
// `shuffle`, and `shuffle` finds nothing. Names such as `blur`, equal on both sides, work in
// either lookup, so mixing up the two functions shows only with the others.
const SbsFilterDescriptor* sbs_filter_for_name(std::string_view filter_name) noexcept {
  for (const SbsFilterDescriptor& d : kSbsFilterTable)
    if (d.filter_name == filter_name) return &d;
  return nullptr;
}

}  // namespace olv
