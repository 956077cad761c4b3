/*
 * Describes the node types as data: ports, parameters with defaults and ranges, and the function
 * that cooks each one. Definitions are assembled by chaining builder methods that consume a
 * temporary and hand it on, so the order of the calls becomes the order of ports and parameters.
 * Two catalogues, one for image and graph nodes and one for pattern nodes, are built on first use
 * and stay constant afterwards. Lookups by id go through an index of pointers into those lists,
 * and cook_node runs a definition's function and turns a lack of memory into an error result.
 */
#include "nodes/catalogue.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "nodes/atomic/cooks.hpp"

namespace olv {
namespace {

// The category does more than group nodes for display: entry compares it with kPatternNodes to set
// image_node.
constexpr std::string_view kAtomic = "Atomic nodes";
constexpr std::string_view kGraphItems = "Graph items";
constexpr std::string_view kPatternNodes = "Pattern nodes";

// The 48 material usages in usage-table order.
constexpr std::array<std::string_view, 48> kUsageOptions = {
    "Base color", "Normal", "Roughness", "Metallic", "Height", "Ambient occlusion",
    "Emissive", "Opacity", "Specular", "Any", "Diffuse", "Glossiness", "Specular level",
    "Specular edge color", "Anisotropy level", "Anisotropy angle", "Index of refraction",
    "Scattering", "Scattering color", "Scattering distance", "Scattering distance scale",
    "Transmissive", "Translucency", "Absorption color", "Absorption distance", "Coat opacity",
    "Coat color", "Coat roughness", "Coat specular level", "Coat normal",
    "Coat index of refraction", "Sheen opacity", "Sheen color", "Sheen roughness",
    "Reflection", "Displacement", "Ambient", "Mask", "Blending mask", "Bump", "User 0",
    "User 1", "User 2", "User 3", "User 4", "User 5", "User 6", "User 7"};
// Index of "Any" in kUsageOptions, counted from zero; inserting or moving a label before it means
// changing this number too.
constexpr std::uint32_t kUsageAny = 9;

// For this and the option lists below, an enum parameter holds the position of a label, so
// "Linear" is 1. Reordering a list changes what existing values and the defaults in the catalogue
// refer to.
constexpr std::array<std::string_view, 2> kColourSpaces = {"sRGB", "Linear"};
constexpr std::array<std::string_view, 16> kBlendModes = {
    "Copy", "Add (Linear dodge)", "Subtract", "Multiply", "Add Sub", "Max (Lighten)",
    "Min (Darken)", "Switch", "Divide", "Overlay", "Screen", "Soft light", "Difference",
    "Color dodge", "Color burn", "Hard light"};
// Positions 0 to 3 are the channels of input 1, 4 to 7 those of input 2, and 8 and 9 the
// constants; the shuffle node's defaults rely on this order.
constexpr std::array<std::string_view, 10> kChannelSources = {
    "Input 1 red", "Input 1 green", "Input 1 blue", "Input 1 alpha", "Input 2 red",
    "Input 2 green", "Input 2 blue", "Input 2 alpha", "Black", "White"};
constexpr std::array<std::string_view, 2> kOrientations = {"Horizontal", "Vertical"};
constexpr std::array<std::string_view, 3> kAlignments = {"Left", "Center", "Right"};
constexpr std::array<std::string_view, 2> kFilterings = {"Bilinear", "Nearest"};

// Short names for the port kinds; the last is ValuePort because Value is already the type of
// parameter values.
constexpr PortKind Gray = PortKind::Gray;
constexpr PortKind Color = PortKind::Color;
constexpr PortKind Any = PortKind::Any;
constexpr PortKind ValuePort = PortKind::Value;

// Common starting point of the definitions in both catalogues. Ports and parameters are left for
// the builder methods to append, and generator stays false unless the caller says otherwise.
NodeDefinition entry(std::string_view id, std::string_view label, std::string_view category,
                     std::string_view description, CookFn cook, bool generator = false) {
  NodeDefinition d;
  d.id = id;
  d.label = label;
  d.category = category;
  d.description = description;
  d.cook = cook;
  d.generator = generator;
  // Derived from the category rather than passed in, by comparing the text: nodes in "Atomic
  // nodes" and "Graph items" get true, pattern nodes false.
  d.image_node = category != kPatternNodes;
  return d;
}

NodeDefinition atomic(std::string_view id, std::string_view label, std::string_view description,
                      CookFn cook, bool generator = false) {
  return entry(id, label, kAtomic, description, cook, generator);
}

// Shorthands for the scalar parameter shapes of the tables.
Value vfloat(float v) { return Value::of_float(v); }
// The components arrive separately and are packed in argument order, so a matrix default of (1, 0,
// 0, 1) is the identity read row by row.
Value vfloat2(float x, float y) { return Value::of_float2({x, y}); }
Value vfloat4(float x, float y, float z, float w) { return Value::of_float4({x, y, z, w}); }
Value vint(std::int32_t v) { return Value::of_int(v); }
Value vbool(bool v) { return Value::of_bool(v); }

// Takes the definition by value and returns it, so calls can be nested around a chain. The
// innermost call runs first, and its parameter therefore comes earlier in the list than the one
// added by the outer call.
NodeDefinition with_float(NodeDefinition d, std::string_view id, std::string_view label, float def,
                          float lo, float hi) {
  return std::move(d).with_parameter(id, label, vfloat(def), lo, hi);
}
// The range of 0 to 1 mirrors false and true, the same bounds that are written out where a boolean
// is added through with_parameter directly.
NodeDefinition with_bool(NodeDefinition d, std::string_view id, std::string_view label, bool def) {
  return std::move(d).with_parameter(id, label, vbool(def), 0.0f, 1.0f);
}

// Adds the two parameters shared by graph items that carry a name and a usage. They come before
// anything chained onto the result, so "default" on the input nodes is third.
NodeDefinition graph_item_parameters(NodeDefinition d, std::string_view identifier,
                                     std::uint32_t usage) {
  // The usage argument is an index into kUsageOptions: kUsageAny selects "Any", and the 0 given by
  // the output node selects "Base color".
  return std::move(d)
      .with_text_parameter("identifier", "Identifier", identifier)
      .with_enum_parameter("usage", "Component Usage", kUsageOptions, usage);
}

}  // namespace

// The returned views point at string literals, so they stay valid for the whole run.
std::string_view port_kind_name(PortKind kind) noexcept {
  switch (kind) {
    case PortKind::Gray: return "Gray";
    case PortKind::Color: return "Color";
    case PortKind::Any: return "Any";
    case PortKind::Value: return "Value";
  }
  // Reached only when the value matches none of the enumerators above, for example after a cast
  // from an unexpected integer; the switch has no default label, which lets compilers warn when a
  // new kind isn't handled.
  return "Any";
}

// A linear search that returns the first match, or null when the id is unknown. The pointer refers
// into the parameters vector, so adding parameters or destroying the definition invalidates it.
const ParameterDefinition* NodeDefinition::parameter(std::string_view parameter_id) const noexcept {
  for (const ParameterDefinition& p : parameters)
    if (p.id == parameter_id) return &p;
  return nullptr;
}

// Gives the position of the port in declaration order. For the blend node "foreground" is 0 and
// "mask" is 2, so a result of 0 is a real match and absence is signalled only by the empty
// optional.
std::optional<std::size_t> NodeDefinition::input_index(std::string_view port_id) const noexcept {
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].id == port_id) return i;
  return std::nullopt;
}

// The base of the other parameter builders. It can be called only on a temporary or a moved
// definition, whose contents it extends and then moves into the result; the source object
// shouldn't be read afterwards. No check is made for a repeated id or for a default outside the
// range.
NodeDefinition NodeDefinition::with_parameter(std::string_view pid, std::string_view plabel,
                                              Value def, float pmin, float pmax) && {
  ParameterDefinition p;
  p.id = pid;
  p.label = plabel;
  p.default_value = std::move(def);
  p.min = pmin;
  p.max = pmax;
  parameters.push_back(std::move(p));
  // *this is an lvalue even in a method qualified with &&, so without the move the whole
  // definition, vectors included, would be copied at each step of a chain.
  return std::move(*this);
}

// Text has no numeric bounds, so both limits are zero, as they are for function, resource and
// pattern graph parameters; a zero range here doesn't mean that the value is fixed at zero.
NodeDefinition NodeDefinition::with_text_parameter(std::string_view pid, std::string_view plabel,
                                                   std::string_view def) && {
  return std::move(*this).with_parameter(pid, plabel, Value::of_text(std::string(def)), 0.0f,
                                         0.0f);
}

// An ordinary float parameter with a range of -1 to 1, told apart only by its angle flag.
NodeDefinition NodeDefinition::with_angle_parameter(std::string_view pid, std::string_view plabel,
                                                    float def) && {
  NodeDefinition d = std::move(*this).with_parameter(pid, plabel, vfloat(def), -1.0f, 1.0f);
  // This relies on with_parameter appending at the end, so that back() is the parameter just
  // added; the enum and resource builders depend on the same thing.
  d.parameters.back().angle = true;
  return d;
}

// One pair of bounds serves the four components. The value is made with of_color rather than
// of_float4, which keeps colours distinct from plain vectors such as a matrix.
NodeDefinition NodeDefinition::with_color_parameter(std::string_view pid, std::string_view plabel,
                                                    float r, float g, float b, float a) && {
  return std::move(*this).with_parameter(pid, plabel, Value::of_color({r, g, b, a}), 0.0f, 1.0f);
}

// The upper bound is the last valid index, so the 16 blending modes give a range of 0 to 15. An
// empty list needs its own case because size() - 1 would wrap around to a huge unsigned number.
// The default isn't checked against the list, so callers have to pass an index that exists.
NodeDefinition NodeDefinition::with_enum_parameter(std::string_view pid, std::string_view plabel,
                                                   std::span<const std::string_view> option_labels,
                                                   std::uint32_t def) && {
  NodeDefinition d = std::move(*this).with_parameter(
      pid, plabel, Value::of_enum(def), 0.0f,
      option_labels.empty() ? 0.0f : static_cast<float>(option_labels.size() - 1));
  // The labels are put into the definition's own options list, so the span has to be valid only
  // during this call.
  d.parameters.back().options.assign(option_labels.begin(), option_labels.end());
  return d;
}

// The id is always "function", so a definition can usefully hold just one such parameter:
// parameter() would find only the first.
NodeDefinition NodeDefinition::with_function_parameter(std::string_view plabel,
                                                       FunctionGraph graph) && {
  return std::move(*this).with_parameter("function", plabel, Value::of_function(std::move(graph)),
                                         0.0f, 0.0f);
}

// Stored as an empty text under the fixed id "resource"; the flag set below is what separates it
// from an ordinary text parameter.
NodeDefinition NodeDefinition::with_resource_parameter(std::string_view plabel) && {
  NodeDefinition d = std::move(*this).with_parameter("resource", plabel,
                                                     Value::of_text(std::string()), 0.0f, 0.0f);
  d.parameters.back().resource = true;
  return d;
}

// The order of these calls fixes the numbers that input_index returns, so inserting a port before
// others shifts their positions.
NodeDefinition NodeDefinition::with_input(std::string_view pid, std::string_view plabel,
                                          PortKind kind) && {
  inputs.push_back(PortDefinition{pid, plabel, kind});
  return std::move(*this);
}

// Outputs have a list of their own, so an output may share its id with an input or a parameter.
NodeDefinition NodeDefinition::with_output(std::string_view pid, std::string_view plabel,
                                           PortKind kind) && {
  outputs.push_back(PortDefinition{pid, plabel, kind});
  return std::move(*this);
}

namespace {

// The builders behind the two accessors (each accessor calls its builder once).
std::vector<NodeDefinition> build_node_catalogue() {
  std::vector<NodeDefinition> c;
  // The 24 atomic nodes and 5 graph items below make 29. The number only spares reallocations
  // while the list grows; a different count would still give a correct catalogue.
  c.reserve(29);

  // A generator without input ports: the true after the cook function is what marks it. The color
  // space default of 0 selects "sRGB".
  c.push_back(atomic("bitmap", "Bitmap",
                     "A bitmap resource of the package, resampled to the node size.", cook_bitmap,
                     true)
                  .with_output("output", "Output", Any)
                  .with_resource_parameter("Bitmap resource")
                  .with_enum_parameter("colour_space", "Color space", kColourSpaces, 0)
                  .with_parameter("color_mode", "Color output", vbool(true), 0.0f, 1.0f));

  {
    NodeDefinition d =
        atomic("blend", "Blend",
               "Blends a foreground over a background with a blending mode, weighted by "
               "opacity and an optional mask.",
               cook_blend)
            .with_input("foreground", "Foreground", Any)
            .with_input("background", "Background", Any)
            .with_input("mask", "Opacity", Gray)
            .with_output("output", "Output", Any)
            .with_parameter("opacity", "Opacity", vfloat(1.0f), 0.0f, 1.0f)
            .with_enum_parameter("mode", "Blending mode", kBlendModes, 0)
            .with_parameter("alpha", "Use source alpha", vbool(true), 0.0f, 1.0f);
    // No builder method sets this field, so the definition is held in a local variable and moved
    // in afterwards. The text has to match the id of an input port, here the second one, and must
    // change along with it.
    d.size_input = "background";
    c.push_back(std::move(d));
  }

  // The ports are chained inside with_float, which then receives the finished definition and
  // appends the parameter.
  c.push_back(with_float(atomic("blur", "Blur", "Gaussian blur.", cook_blur)
                             .with_input("input", "Input", Any)
                             .with_output("output", "Output", Any),
                         "intensity", "Intensity", 2.0f, 0.0f, 32.0f));

  // The defaults 0 to 3 name the red, green, blue and alpha of input 1 in that order, so an
  // untouched node selects nothing from input 2.
  c.push_back(atomic("channels_shuffle", "Channels shuffle",
                     "Builds a color image from any channels of two inputs.",
                     cook_channels_shuffle)
                  .with_input("input1", "Input 1", Any)
                  .with_input("input2", "Input 2", Any)
                  .with_output("output", "Output", Color)
                  .with_enum_parameter("red", "Red", kChannelSources, 0)
                  .with_enum_parameter("green", "Green", kChannelSources, 1)
                  .with_enum_parameter("blue", "Blue", kChannelSources, 2)
                  .with_enum_parameter("alpha", "Alpha", kChannelSources, 3));

  // The default curve is the identity, so a new node starts from a neutral setting; the bounds are
  // 0 and 1.
  c.push_back(atomic("curve", "Curve", "Remaps values through a tone curve.", cook_curve)
                  .with_input("input", "Input", Any)
                  .with_output("output", "Output", Any)
                  .with_parameter("curve", "Curve", Value::of_curve(Curve::default_identity()),
                                  0.0f, 1.0f));

  // The angle is chained after with_float returns, so "intensity" precedes "angle" in the
  // parameter list. The directional warp below is built in the same way.
  c.push_back(with_float(atomic("directional_blur", "Directional blur",
                                "Blurs along one direction.", cook_directional_blur)
                             .with_input("input", "Input", Any)
                             .with_output("output", "Output", Any),
                         "intensity", "Intensity", 10.0f, 0.0f, 64.0f)
                  .with_angle_parameter("angle", "Angle", 0.0f));

  c.push_back(with_float(atomic("directional_warp", "Directional warp",
                                "Offsets the input along a direction, by an intensity map.",
                                cook_directional_warp)
                             .with_input("input", "Input", Any)
                             .with_input("intensity_input", "Intensity input", Gray)
                             .with_output("output", "Output", Any),
                         "intensity", "Intensity", 10.0f, 0.0f, 64.0f)
                  .with_angle_parameter("angle", "Warp angle", 0.0f));

  // Nested helpers read from the inside out: "distance" is added first and "combine" second,
  // although with_bool is the first name on the line.
  c.push_back(with_bool(with_float(atomic("distance", "Distance",
                                          "Grows white areas of a mask into a distance gradient; "
                                          "with a source, spreads its colors outward.",
                                          cook_distance)
                                       .with_input("mask", "Mask input", Gray)
                                       .with_input("source", "Source input", Any)
                                       .with_output("output", "Output", Any),
                                   "distance", "Maximum distance", 10.0f, 0.0f, 256.0f),
                        "combine", "Combine distance with source", false));

  // Parameters end up in the order intensity, light_angle, highlight, shadow. The two colours
  // default to opaque white and opaque black.
  c.push_back(with_float(atomic("emboss", "Emboss",
                                "Lights the input with the relief of a height map.", cook_emboss)
                             .with_input("input", "Input", Any)
                             .with_input("height", "Intensity input", Gray)
                             .with_output("output", "Output", Any),
                         "intensity", "Intensity", 5.0f, 0.0f, 32.0f)
                  .with_angle_parameter("light_angle", "Light angle", 0.375f)
                  .with_color_parameter("highlight", "Highlight color", 1.0f, 1.0f, 1.0f, 1.0f)
                  .with_color_parameter("shadow", "Shadow color", 0.0f, 0.0f, 0.0f, 1.0f));

  // "background" is the id of both an input port and a colour parameter. They live in separate
  // lists, so input_index and parameter() each find their own. The graph parameter starts as a
  // single Paramset node, and opacity may go up to 10 although its default is 1.
  c.push_back(with_bool(with_float(atomic("fx_map", "FX-Map",
                                          "Places patterns using Quadrant, Switch and Iterate "
                                          "nodes.",
                                          cook_fx_map, true)
                                       .with_input("background", "Background", Any)
                                       .with_input("pattern0", "Input image 0", Any)
                                       .with_output("output", "Output", Any)
                                       .with_parameter("pattern", "FX-Map graph",
                                                       Value::of_pattern_graph(
                                                           PatternGraph::single(PatternNodeKind::Paramset)),
                                                       0.0f, 0.0f),
                                   "opacity", "Opacity", 1.0f, 0.0f, 10.0f),
                        "color_mode", "Color output", false)
                  .with_color_parameter("background", "Background color", 0.0f, 0.0f, 0.0f, 1.0f));

  // The gradient port accepts any kind while the input is grey only. Orientation 0 selects
  // "Horizontal".
  c.push_back(with_float(atomic("gradient_dynamic", "Gradient (Dynamic)",
                                "Maps a grayscale input through the colors of a row of a gradient "
                                "image.",
                                cook_gradient_dynamic)
                             .with_input("input", "Grayscale input", Gray)
                             .with_input("gradient", "Gradient input", Any)
                             .with_output("output", "Output", Any),
                         "position", "Position", 0.5f, 0.0f, 1.0f)
                  .with_enum_parameter("orientation", "Orientation", kOrientations, 0));

  // Three steps in one expression: ports, then the gradient with its black to white default, then
  // the color_mode switch added by the outer helper.
  c.push_back(with_bool(atomic("gradient_map", "Gradient map",
                               "Maps grayscale values to colors along a gradient.",
                               cook_gradient_map)
                            .with_input("input", "Input", Gray)
                            .with_output("output", "Output", Any)
                            .with_parameter("gradient", "Gradient",
                                            Value::of_gradient(Gradient::default_black_white()),
                                            0.0f, 1.0f),
                        "color_mode", "Color output", true));

  {
    NodeDefinition d = atomic("grayscale_conversion", "Grayscale conversion",
                              "Weighted sum of the RGBA channels.", cook_grayscale_conversion)
                           .with_input("input", "Input", Color)
                           .with_output("output", "Output", Gray);
    // Moving d into the call and assigning the result back is the statement form of the nested
    // helpers; d isn't read between the two. The parameters keep the order of these lines.
    d = with_float(std::move(d), "red", "Red weight", 0.333f, 0.0f, 1.0f);
    d = with_float(std::move(d), "green", "Green weight", 0.333f, 0.0f, 1.0f);
    d = with_float(std::move(d), "blue", "Blue weight", 0.333f, 0.0f, 1.0f);
    d = with_float(std::move(d), "alpha", "Alpha weight", 0.0f, 0.0f, 1.0f);
    d = with_bool(std::move(d), "flatten_alpha", "Flatten alpha", false);
    d = with_float(std::move(d), "matte", "Matte level", 0.0f, 0.0f, 1.0f);
    c.push_back(std::move(d));
  }

  {
    NodeDefinition d = atomic("hsl", "HSL", "Hue, saturation and lightness adjustments (0.5 = unchanged).",
                              cook_hsl)
                           .with_input("input", "Input", Color)
                           .with_output("output", "Output", Color);
    // The three defaults sit in the middle of the 0 to 1 range, leaving equal room to lower or
    // raise each property.
    d = with_float(std::move(d), "hue", "Hue", 0.5f, 0.0f, 1.0f);
    d = with_float(std::move(d), "saturation", "Saturation", 0.5f, 0.0f, 1.0f);
    d = with_float(std::move(d), "lightness", "Lightness", 0.5f, 0.0f, 1.0f);
    c.push_back(std::move(d));
  }

  // Each level holds four components, and the single pair of bounds applies to them alike. The
  // defaults are neutral: 0 to 1 in, 0 to 1 out, with the midpoint at 0.5.
  c.push_back(atomic("levels", "Levels", "Remaps the input range, midtones and output range.",
                     cook_levels)
                  .with_input("input", "Input", Any)
                  .with_output("output", "Output", Any)
                  .with_parameter("in_low", "Level in low", vfloat4(0, 0, 0, 0), 0.0f, 1.0f)
                  .with_parameter("in_mid", "Level in mid", vfloat4(0.5f, 0.5f, 0.5f, 0.5f), 0.0f,
                                  1.0f)
                  .with_parameter("in_high", "Level in high", vfloat4(1, 1, 1, 1), 0.0f, 1.0f)
                  .with_parameter("out_low", "Level out low", vfloat4(0, 0, 0, 0), 0.0f, 1.0f)
                  .with_parameter("out_high", "Level out high", vfloat4(1, 1, 1, 1), 0.0f, 1.0f));

  // Unwound from the inside, the parameters are intensity, opengl and height_alpha; the two
  // trailing defaults, true and false, belong to opengl and height_alpha in that order.
  c.push_back(with_bool(with_bool(with_float(atomic("normal", "Normal",
                                                    "Converts a height map to a tangent-space "
                                                    "normal map.",
                                                    cook_normal)
                                                 .with_input("input", "Input", Gray)
                                                 .with_output("output", "Output", Color),
                                             "intensity", "Intensity", 1.0f, 0.0f, 10.0f),
                                  "opengl", "OpenGL normals", true),
                        "height_alpha", "Height in alpha", false));

  // The node starts with a default-constructed function graph and declares a single image input,
  // "input0".
  c.push_back(with_bool(atomic("pixel_processor", "Pixel processor",
                               "Computes every pixel with a function graph ($pos, $size; sample "
                               "the inputs).",
                               cook_processor)
                            .with_input("input0", "Input image 0", Any)
                            .with_output("output", "Output", Any)
                            .with_function_parameter("Per pixel function", FunctionGraph()),
                        "color_mode", "Color output", true));

  // Marked as a generator although it has a background input, so that flag doesn't mean that a
  // node has no inputs. Its background colour defaults to fully transparent, unlike the opaque
  // ones of the FX-Map and text nodes.
  c.push_back(with_bool(atomic("svg", "SVG", "Renders an SVG resource from the package.", cook_svg,
                               true)
                            .with_input("background", "Background", Any)
                            .with_output("output", "Output", Any)
                            .with_resource_parameter("SVG resource"),
                        "color_mode", "Color output", true)
                  .with_color_parameter("background", "Background color", 0.0f, 0.0f, 0.0f, 0.0f));

  c.push_back(with_float(atomic("sharpen", "Sharpen", "Unsharp mask.", cook_sharpen)
                             .with_input("input", "Input", Any)
                             .with_output("output", "Output", Any),
                         "intensity", "Intensity", 1.0f, 0.0f, 10.0f));

  // The \xE2\x80\x93 bytes are an en dash in UTF-8. The literal is split before the 9 because a
  // hexadecimal escape takes in every hex digit that follows and would swallow it; Z and z aren't
  // hex digits, so no split is needed there. The doubled backslash keeps \n as two visible
  // characters in the description.
  c.push_back(with_float(with_bool(atomic("text", "Text",
                                          "Draws text with a built-in single-stroke font (A\xE2\x80\x93Z, "
                                          "a\xE2\x80\x93z, 0\xE2\x80\x93" "9, punctuation). \\n starts a new "
                                          "line.",
                                          cook_text, true)
                                       .with_input("background", "Background", Any)
                                       .with_output("output", "Output", Any),
                                   "color_mode", "Color output", false)
                             .with_color_parameter("background", "Background color", 0.0f, 0.0f,
                                                   0.0f, 1.0f)
                             .with_text_parameter("text", "Text", "Olvenic")
                             .with_text_parameter("fontdata", "Font reference", ""),
                         "fontsize", "Font size", 0.09f, 0.0f, 1.0f)
                  .with_parameter("position", "Position", vfloat2(0, 0), -1.0f, 1.0f)
                  .with_parameter("matrix", "Transform matrix", vfloat4(1, 0, 0, 1), -10.0f, 10.0f)
                  .with_enum_parameter("alignment", "Alignment", kAlignments, 1));

  // The defaults agree with those of TransformParams: no offset, the identity matrix, bilinear
  // filtering as option 0 and a transparent black matte.
  c.push_back(atomic("transformation", "Transformation 2D",
                     "Transforms the input with an offset and a 2 by 2 matrix.",
                     cook_transformation)
                  .with_input("input", "Input", Any)
                  .with_output("output", "Output", Any)
                  .with_parameter("offset", "Offset", vfloat2(0, 0), -1.0f, 1.0f)
                  .with_parameter("matrix", "Transform matrix", vfloat4(1, 0, 0, 1), -10.0f, 10.0f)
                  .with_enum_parameter("filtering", "Filtering", kFilterings, 0)
                  .with_color_parameter("matte", "Matte color", 0.0f, 0.0f, 0.0f, 0.0f));

  // With no inputs at all, this node depends on its two parameters; the default colour is an
  // opaque mid grey.
  c.push_back(with_bool(atomic("uniform", "Uniform color", "A single color or gray value.",
                               cook_uniform, true)
                            .with_output("output", "Output", Any)
                            .with_color_parameter("color", "Color", 0.5f, 0.5f, 0.5f, 1.0f),
                        "color_mode", "Color output", true));

  // The output is a ValuePort instead of an image kind, and the node uses cook_by_evaluator, as do
  // the value input and the pattern nodes.
  c.push_back(atomic("value_processor", "Value processor",
                     "Computes a typed value with a function graph.", cook_by_evaluator)
                  .with_input("input0", "Input image 0", Any)
                  .with_output("output", "Value", ValuePort)
                  .with_function_parameter("Function", FunctionGraph()));

  // The gradient port takes grey images only, while the input and output accept any kind.
  c.push_back(with_float(atomic("warp", "Warp",
                                "Distorts the input along the slopes of a gradient map.", cook_warp)
                             .with_input("input", "Input", Any)
                             .with_input("gradient", "Gradient input", Gray)
                             .with_output("output", "Output", Any),
                         "intensity", "Intensity", 1.0f, 0.0f, 32.0f));

  // Graph items.
  c.push_back(graph_item_parameters(entry("input_color", "Input color", kGraphItems,
                                          "A color image input of the graph.", cook_input_color,
                                          true)
                                        .with_output("output", "Output", Color),
                                    "input", kUsageAny)
                  .with_color_parameter("default", "Default color", 0.5f, 0.5f, 0.5f, 1.0f));
  // Even for grey the default is a four-component colour parameter, so both image inputs store it
  // in the same form under the same id and only the label differs.
  c.push_back(graph_item_parameters(entry("input_grayscale", "Input grayscale", kGraphItems,
                                          "A grayscale image input of the graph.",
                                          cook_input_grayscale, true)
                                        .with_output("output", "Output", Gray),
                                    "input", kUsageAny)
                  .with_color_parameter("default", "Default value", 0.5f, 0.5f, 0.5f, 1.0f));
  // Unlike the two image inputs it isn't marked as a generator, and its default is a float with
  // both bounds at zero, so no useful range can be read from them.
  c.push_back(graph_item_parameters(entry("input_value", "Input value", kGraphItems,
                                          "A typed value input of the graph.", cook_by_evaluator)
                                        .with_output("output", "Value", ValuePort),
                                    "value", kUsageAny)
                  .with_parameter("default", "Default", vfloat(0.0f), 0.0f, 0.0f));
  // This node ends a graph: it has an input port and no output port. It differs from the input
  // items in its usage default too, 0 instead of kUsageAny.
  c.push_back(graph_item_parameters(entry("output", "Output", kGraphItems,
                                          "An output of the graph: a material channel (usage) or "
                                          "any image.",
                                          cook_passthrough)
                                        .with_input("input", "Input", Any),
                                    "output", 0));
  // Built with entry alone, so a dot has no identifier or usage parameter; like the output node it
  // cooks with cook_passthrough.
  c.push_back(entry("dot", "Dot", kGraphItems, "A reroute point for wires.", cook_passthrough)
                  .with_input("input", "Input", Any)
                  .with_output("output", "Output", Any));
  return c;
}

std::vector<NodeDefinition> build_pattern_node_catalogue() {
  // Appends the two seed parameters after those the node already has. It takes the definition by
  // value and is applied to three of the four nodes; the dot goes without.
  auto seed_parameters = [](NodeDefinition d) {
    return std::move(d)
        .with_parameter("randomseed", "Random seed", vint(0), 0.0f, 10000.0f)
        .with_parameter("randominherited", "Inherit random seed", vbool(true), 0.0f, 1.0f);
  };
  std::vector<NodeDefinition> c;
  c.reserve(4);
  // Pattern nodes declare no ports and have empty descriptions. The label "Dot" also appears in
  // the other catalogue, but under the id "dot", so code has to tell nodes apart by id.
  c.push_back(entry("passthrough", "Dot", kPatternNodes, "", cook_by_evaluator));
  c.push_back(seed_parameters(
      entry("paramset", "Quadrant", kPatternNodes, "", cook_by_evaluator)
          .with_parameter("patterntype", "Pattern", vint(0), 0.0f, 511.0f)
          .with_parameter("opacity", "Color / luminosity", vfloat4(1, 1, 1, 1), 0.0f, 1.0f)
          .with_parameter("branchoffset", "Branch offset", vfloat2(0, 0), -1.0f, 1.0f)
          .with_parameter("frameoffset", "Pattern offset", vfloat2(0, 0), -1.0f, 1.0f)
          .with_parameter("patternsize", "Pattern size", vfloat2(1, 1), 0.0f, 2.0f)
          .with_angle_parameter("patternrotation", "Pattern rotation", 0.0f)
          .with_parameter("patternsuppl", "Pattern variation", vfloat(0), 0.0f, 1.0f)
          .with_parameter("blendingmode", "Blending", vint(0), 0.0f, 2.0f)
          .with_parameter("imagefiltering", "Image filtering", vint(1), 0.0f, 1.0f)
          .with_parameter("imagepremul", "Premultiplied image", vbool(false), 0.0f, 1.0f)
          .with_parameter("imageindex", "Image input", vint(1), 1.0f, 256.0f)));
  // The ids and labels differ widely here, "markov2" for "Switch" and "addnode" for "Iterate";
  // lookups use the id, never the label.
  c.push_back(seed_parameters(entry("markov2", "Switch", kPatternNodes, "", cook_by_evaluator)
                                  .with_parameter("switch", "Right branch", vbool(false), 0.0f,
                                                  1.0f)));
  c.push_back(seed_parameters(entry("addnode", "Iterate", kPatternNodes, "", cook_by_evaluator)
                                  .with_parameter("numberadded", "Iterations", vint(1), 0.0f,
                                                  10000.0f)));
  return c;
}

}  // namespace

// The reference stays valid until the program's static objects are destroyed, and the const vector
// never reallocates, so pointers to its elements can be kept.
const std::vector<NodeDefinition>& node_catalogue() {
  // A function-local static is initialised once under the compiler's
  // one-time guard; later calls only check the completed state.
  static const std::vector<NodeDefinition> catalogue = build_node_catalogue();
  return catalogue;
}

// A separate static, so using one catalogue doesn't build the other.
const std::vector<NodeDefinition>& pattern_node_catalogue() {
  static const std::vector<NodeDefinition> catalogue = build_pattern_node_catalogue();
  return catalogue;
}

namespace {
// Definitions by id, built once over a catalogue that never changes: a graph
// walk looks every node's definition up.
class DefinitionIndex {
 public:
  // The index holds pointers to the elements, so the list must outlive it and mustn't be resized;
  // a temporary vector would leave them dangling.
  explicit DefinitionIndex(const std::vector<NodeDefinition>& list) {
    by_id_.reserve(list.size());
    // try_emplace leaves an existing entry alone, so if two definitions shared an id the earlier
    // one would be found, in line with the first-match rule of parameter().
    for (const NodeDefinition& d : list) by_id_.try_emplace(d.id, &d);
  }
  // Returns null for an unknown id and doesn't insert anything, so lookups leave the map
  // unchanged.
  const NodeDefinition* find(std::string_view id) const {
    const auto it = by_id_.find(id);
    return it != by_id_.end() ? it->second : nullptr;
  }

 private:
  std::unordered_map<std::string_view, const NodeDefinition*> by_id_;
};
}  // namespace

// Building the index calls node_catalogue() first, so the catalogue is complete before its
// elements are indexed, and it is destroyed after the index because statics go in reverse order of
// construction. The result is null for an unknown id, including ids found only among the pattern
// nodes.
const NodeDefinition* node_definition(std::string_view id) {
  static const DefinitionIndex index(node_catalogue());
  return index.find(id);
}

// Searches the pattern list alone: "paramset" is found here and not by node_definition.
const NodeDefinition* pattern_node_definition(std::string_view id) {
  static const DefinitionIndex index(pattern_node_catalogue());
  return index.find(id);
}

// Reports a failure through the result instead of crashing on a null function pointer. The
// definition's own errors are passed back unchanged.
CookResult cook_node(const NodeDefinition& definition, const CookContext& context) {
  if (definition.cook == nullptr)
    return std::unexpected("node `" + std::string(definition.id) + "` has no cook");
  // Only a failed allocation is converted into an error; any other exception a cook throws travels
  // on to the caller.
  try {
    return definition.cook(context);
  } catch (const std::bad_alloc&) {
    return std::unexpected("not enough memory to cook `" + std::string(definition.id) + "`");
  }
}

}  // namespace olv
