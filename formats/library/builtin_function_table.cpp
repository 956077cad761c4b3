// The networks of the built-in functions, one row per function in document
// order. Angles given in turns are multiplied by 6.2831855 (2π).
#include "formats/library/builtin_functions.hpp"

namespace olv {

namespace {

// Hue sectors: with h6 in [0, 6), c the chroma and x the second largest
// component, the rgb before the lightness offset.
#define HUE_SECTORS                                                                     \
  "if(h6 < 1, vec3(c, x, 0), if(h6 < 2, vec3(x, c, 0), if(h6 < 3, vec3(0, c, x), "      \
  "if(h6 < 4, vec3(0, x, c), if(h6 < 5, vec3(x, 0, c), vec3(c, 0, x))))))"
#define HUE_FROM(h) "hw = " h " - floor(" h "); h6 = hw * 6; "

// The base of the AgX curve: inset, log2 encoding, contrast polynomial.
#define AGX_BASE                                                                             \
  "v = max(input, f3(0.0000000001));"                                                       \
  "ins = vec3(dot(v, f3(0.856627153, 0.0951212405, 0.0482516061)),"                         \
  "           dot(v, f3(0.137318973, 0.761241991, 0.101439036)),"                           \
  "           dot(v, f3(0.111898213, 0.0767994186, 0.811302368)));"                         \
  "l = (min(max(log2(ins), f3(-12.47393)), f3(4.026069)) - f3(-12.47393)) / f3(16.499999);" \
  "p = scale(l, 15.5) + f3(-40.14); p = p * l + f3(31.96); p = p * l + f3(-6.868);"        \
  "p = p * l + f3(0.4298); p = p * l + f3(0.1191); p = p * l + f3(-0.00232);"
// Closes an AgX body: a matrix on the vector named by the argument, then the power 2.2. It ends in
// an expression without ";", the result of the body, so nothing may bind after it. The argument is
// "p" straight from AGX_BASE, or "q" once the look has been applied. The coefficients of each row
// add up to 1 within rounding, so greys stay grey: (0.5, 0.5, 0.5) passes the matrix unchanged and
// becomes about 0.218. The negative coefficients can push strong colours below 0, and the max
// keeps such values out of the fractional power.
#define AGX_END(x)                                                                  \
  "o = vec3(dot(" x ", f3(1.12710058, -0.110606643, -0.0164939387)),"               \
  "         dot(" x ", f3(-0.141329763, 1.1578237, -0.0164939387)),"                \
  "         dot(" x ", f3(-0.141329763, -0.110606643, 1.25193641)));"               \
  "pow(max(o, f3(0)), f3(2.2))"

// The smallest switch, on which the larger ones are built. The test is "at most 1", not "equal to
// 1", so a selection of 0 or -3 gives value_1 and one of 7 gives value_2; no selection is without
// a result. The larger switches rely on this when they pass on a selection that is out of range.
// The constant is written 1i because input_selection is an integer and a plain 1 would compile to
// a float constant.
#define SWITCH2(T) "if(input_selection <= 1i, value_1, value_2)"
// Splits four values into two halves and leaves the choice within a half to the 2-input function
// of the same type. The second half counts from 1 again, hence the minus 2: selection 3 becomes 1
// and gives value_3, 4 becomes 2 and gives value_4. Out-of-range selections still end at the
// edges: 9 becomes 7, which gives value_4, and -5 stays in the first half and gives value_1. F is
// the identifier without its "_2_inputs" ending, so the names here must stay those that SWITCHES
// builds.
#define SWITCH4(G, F) \
  "if(input_selection <= 2i, @switch/" G "/" F "_2_inputs(input_selection, value_1, value_2), " \
  "@switch/" G "/" F "_2_inputs(input_selection - 2i, value_3, value_4))"
// The same halving one step up, over the 4-input functions, which in turn call the 2-input ones.
// Selection 6 is above 4, so the second call receives 2 with value_5 to value_8; there 2 lies in
// the first half, and the 2-input switch gives its second value, value_6. Selection 7 becomes 3,
// then 1, and gives value_7. Arguments are matched by position, so the selection comes first and
// the values follow in the order of the SW_IN4 ports. Changing that order in one macro alone would
// silently return other values.
#define SWITCH8(G, F)                                                                         \
  "if(input_selection <= 4i, @switch/" G "/" F "_4_inputs(input_selection, value_1, value_2, " \
  "value_3, value_4), @switch/" G "/" F "_4_inputs(input_selection - 4i, value_5, value_6, "   \
  "value_7, value_8))"
// The ports of a 2-input switch, as "name:type" items parted by blanks: for "f3" it reads
// "input_selection:i1 value_1:f3 value_2:f3". The selection is an integer whatever the type of the
// values. The names are the ones the SWITCH bodies read, so a port renamed here alone would leave
// an "unknown name" error when the body is compiled. The order matters as well, because the larger
// switches pass their arguments by position.
#define SW_IN2(T) "input_selection:i1 value_1:" T " value_2:" T
// Extends the 2-input list, so the selection and the first two values keep their places. The blank
// that opens the added text is needed: without it the joined literals would read
// "value_2:f3value_3:f3" and the two ports would run together. The type must be a string literal
// for this joining to work.
#define SW_IN4(T) SW_IN2(T) " value_3:" T " value_4:" T
// Nine ports in all, the selection and eight values. SWITCH8 hands value_1 to value_4 to one
// 4-input call and value_5 to value_8 to the other, each behind a selection, which is the five
// ports of SW_IN4. The compiler checks an @ call's argument count against the ports of the called
// function, so a port added to one list needs the matching argument in the bodies.
#define SW_IN8(T) SW_IN4(T) " value_5:" T " value_6:" T " value_7:" T " value_8:" T
// Makes the three rows of one value type, with T as the result type and as the type of the values.
// SWITCHES with "Float1" and "switch_float1" gives the functions switch_float1_2_inputs,
// switch_float1_4_inputs and switch_float1_8_inputs in "switch/Float1", the very paths that
// SWITCH4 and SWITCH8 write after "@". G and F must therefore agree between the rows and the
// bodies, which is why both come from the same arguments. TAG4 and TAG8 fill the fourth column of
// the two larger rows, while the smallest has a fixed text there. The last row has no comma after
// it; the place of use adds it.
#define SWITCHES(G, F, T, L, TAG4, TAG8)                                                     \
  {"switch/" G, F "_2_inputs", "Switch " L " 2 inputs", "Various", T, SW_IN2(T), SWITCH2(T)}, \
  {"switch/" G, F "_4_inputs", "Switch " L " 4 inputs", TAG4, T, SW_IN4(T), SWITCH4(G, F)},   \
  {"switch/" G, F "_8_inputs", "Switch " L " 8 inputs", TAG8, T, SW_IN8(T), SWITCH8(G, F)}

// Makes the in, out and in-out rows of one easing family in "easings/" G. The bodies hold commas,
// but inside string literals, so each is still one macro argument. The in-out bodies run the in
// curve at double speed up to 0.5 and its mirror image after it: for quad, 0.25 gives 2 * 0.0625 =
// 0.125, and 0.75 has t = 0.5 and gives 0.875. Both halves meet at 0.5. The expo bodies test the
// ends apart because pow2(-10) is about 0.001, not 0. In the circ bodies the max keeps the root's
// argument from going negative for inputs outside [0, 1].
#define EASE(G, L, IN, OUT, INOUT)                                               \
  {"easings/" G, "ease_in_" G, "Ease in " L, "Easing", "f1", "input:f1", IN},    \
  {"easings/" G, "ease_out_" G, "Ease out " L, "Easing", "f1", "input:f1", OUT}, \
  {"easings/" G, "ease_in_out_" G, "Ease in out " L, "Easing", "f1", "input:f1", INOUT}

// Binds the channels, the largest, the smallest and their difference c for the colour functions.
// It reads an input called rgb, so the row must have a port of that name, and it ends in ";", so
// the body goes on straight after it. For (0.2, 0.6, 0.4), mx is 0.6, mn 0.2 and c 0.4; the green
// branch of RGB_hue_hexagonal then gives ((0.4 - 0.2) / 0.4 + 2) / 6, about 0.417. A grey has c =
// 0, which is why the hue tests it before dividing. Rebinding one of these short names later in a
// body hides the value from here on.
#define RGB_STATS "r = rgb.x; g = rgb.y; b = rgb.z; mx = max(max(r, g), b); mn = min(min(r, g), b); c = mx - mn;"

// The first two texts of a row form the path of its function, so "Math" and "saturate" are called
// as @Math/saturate; renaming a row breaks the bodies that call it. Bodies also call rows further
// down, as RGBtoHSL does with RGB_hue_hexagonal, so a lookup that knew only the rows above would
// fail with "no function". Call arguments go by position: tonemap_AgX passes offset before slope
// because tonemap_AgX_look lists them so, unlike its own ports. Integer operands need the "i"
// suffix and ":x" swizzles, as in output_size:x. Port names must match the names the body reads.
const BuiltinFunctionSpec specs[] = {
    // Tone mappers.
    {"Tonemappers", "tonemap_Hejl", "Hejl tonemapper", "Color", "f3", "input:f3",
     "x = max(input - f3(0.004), f3(0));"
     "(x * (scale(x, 6.2) + f3(0.5))) / (x * (scale(x, 6.2) + f3(1.7)) + f3(0.06))"},
    {"Tonemappers", "tonemap_ACES", "ACES tonemapper", "Color", "f3", "input:f3",
     "x = input; min(max((x * (scale(x, 2.51) + f3(0.03))) / (x * (scale(x, 2.43) + f3(0.59)) + f3(0.14)), f3(0)), f3(1))"},
    {"Tonemappers", "tonemap_AgX", "AgX tonemapper", "Color", "f3",
     "input:f3 slope:f3=1 power:f3=1 offset:f3 saturation:f1=1",
     AGX_BASE "q = @Tonemappers/tonemap_AgX_look(p, offset, slope, power, saturation);" AGX_END("q")},
    {"Tonemappers", "tonemap_AgX_look", "", "", "f3",
     "input:f3 offset:f3 slope:f3=1 power:f3=1 saturation:f1=1",
     "v = pow(max(input * slope + offset, f3(0)), power); l = dot(v, f3(0.2126, 0.7152, 0.0722));"
     "lerp(vec3(l, l, l), v, saturation)"},
    {"Tonemappers", "tonemap_AgX_approx", "", "Color", "f3", "input:f3", AGX_BASE AGX_END("p")},

    // Easings.
    EASE("circ", "circ", "1 - sqrt(max(1 - input * input, 0))",
         "t = input - 1; sqrt(max(1 - t * t, 0))",
         "t = -2 * input + 2; if(input < 0.5, (1 - sqrt(max(1 - 4 * input * input, 0))) / 2, "
         "(sqrt(max(1 - t * t, 0)) + 1) / 2)"),
    EASE("expo", "expo", "if(input == 0, 0, pow2(10 * input - 10))",
         "if(input == 1, 1, 1 - pow2(-10 * input))",
         "if(input == 0, 0, if(input == 1, 1, if(input < 0.5, pow2(20 * input - 10) / 2, "
         "(2 - pow2(-20 * input + 10)) / 2)))"),
    EASE("quint", "quint", "input * input * input * input * input",
         "t = 1 - input; 1 - t * t * t * t * t",
         "t = -2 * input + 2; if(input < 0.5, 16 * input * input * input * input * input, "
         "1 - t * t * t * t * t / 2)"),
    EASE("quart", "quart", "input * input * input * input", "t = 1 - input; 1 - t * t * t * t",
         "t = -2 * input + 2; if(input < 0.5, 8 * input * input * input * input, 1 - t * t * t * t / 2)"),
    EASE("cubic", "cubic", "input * input * input", "t = 1 - input; 1 - t * t * t",
         "t = -2 * input + 2; if(input < 0.5, 4 * input * input * input, 1 - t * t * t / 2)"),
    EASE("quad", "quad", "input * input", "t = 1 - input; 1 - t * t",
         "t = -2 * input + 2; if(input < 0.5, 2 * input * input, 1 - t * t / 2)"),
    EASE("sine", "sine", "1 - cos(input * 1.5707964)", "sin(input * 1.5707964)",
         "(1 - cos(input * 3.1415927)) / 2"),

    // Switches: value_k for input_selection k (below 1 the first, above N the last).
    SWITCHES("Integer4", "switch_integer4", "i4", "integer4", "Various", "Various"),
    SWITCHES("Integer3", "switch_integer3", "i3", "integer3", "Various", "Various"),
    SWITCHES("Integer2", "switch_integer2", "i2", "integer2", "Various", "Various"),
    SWITCHES("Integer1", "switch_integer1", "i1", "integer", "Various", "Various"),
    SWITCHES("Float4", "switch_float4", "f4", "float4", "Various", "Various"),
    SWITCHES("Float3", "switch_float3", "f3", "float3", "Various", "Various"),
    SWITCHES("Float2", "switch_float2", "f2", "float2", "Various", "Various"),
    SWITCHES("Float1", "switch_float1", "f1", "float", "", ""),

    // Various.
    {"Various", "disorder", "Disorder", "", "f2", "disorder_radius:f1 disorder_angle:f1",
     "cartesian(rand(disorder_radius), rand(disorder_angle * 6.2831855))"},
    {"Various", "disorder_v2", "", "", "f2", "disorder_radius:f1 disorder_angle:f1",
     "cartesian(disorder_radius * sqrt(rand(1)), disorder_angle * 6.2831855 + rand(6.2831855))"},
    {"Various", "disorder_anim", "", "", "f2", "disorder_angle:f1 speed:f1",
     "cartesian(1, (rand(1) + disorder_angle + $time * speed) * 6.2831855)"},
    {"Various", "non_square_output_size", "Non square output size", "Various", "i2",
     "scale:i1 output_size:i2 non_square:b",
     "if(non_square, output_size + ivec2(scale, scale), "
     "ivec2(output_size:x + scale, output_size:x + scale))"},
    {"Various", "non_square_output_size_v2", "Non square output size v2", "Various", "i2",
     "scale:f1=1 output_size:i2 non_square:b tile_offset:f2",
     "base = if(non_square, output_size, ivec2(output_size:x, output_size:x));"
     "base + toint2(floor(log2(max(scale(f2(1) + abs(tile_offset), scale), f2(0.0001)))))"},
    {"Various", "non_square_expansion_uv_scale", "Non square expansion UV scale", "Various", "f2",
     "position:f2 non_square_expansion:b",
     "if(non_square_expansion, (position - f2(0.5)) * f2(2) + f2(0.5), position)"},
    {"Various", "compute_total_number", "", "", "i1", "tile_multiplier:i1=1",
     "tile_multiplier * tile_multiplier"},

    // Colour values.
    {"colorValues", "directionToNormal", "Direction to normal", "Color", "f4",
     "Direction:f1 slopeAngle:f1 yUp:b",
     "a = Direction * 6.2831855; s = slopeAngle * 6.2831855; sn = sin(s);"
     "y = sin(a) * sn; n = vec3(cos(a) * sn, if(yUp, y, -y), cos(s));"
     "vec4(scale(n, 0.5) + f3(0.5), 1)"},
    {"colorValues", "RGBtoHSL", "RGB to HSL", "Color", "f3", "rgb:f3",
     RGB_STATS "vec3(@colorValues/RGB_hue_hexagonal(rgb), @colorValues/RGB_saturation_HSL(rgb), (mx + mn) / 2)"},
    {"colorValues", "HSLtoRGB", "HSL to RGB", "Color", "f3", "hsl:f3",
     HUE_FROM("hsl.x") "l = hsl.z; c = (1 - abs(2 * l - 1)) * hsl.y; x = c * (1 - abs(h6 % 2 - 1)); m = l - c / 2;"
     HUE_SECTORS " + vec3(m, m, m)"},
    {"colorValues", "Random_Color", "Random color", "Color", "f3", "", "vec3(rand(1), rand(1), rand(1))"},
    {"colorValues", "Random_Luminosity", "Random luminosity", "Color", "f1", "", "rand(1)"},
    {"colorValues", "RGBtoHSV", "RGB to HSV", "Color", "f3", "rgb:f3",
     RGB_STATS "vec3(@colorValues/RGB_hue_hexagonal(rgb), @colorValues/RGB_saturation_HSV(rgb), mx)"},
    {"colorValues", "RGBtoHSI", "RGB to HSI", "Color", "f3", "rgb:f3",
     "vec3(@colorValues/RGB_hue_hexagonal(rgb), @colorValues/RGB_saturation_HSI(rgb), "
     "@colorValues/RGB_lightness_average(rgb))"},
    {"colorValues", "RGBtoHCL", "RGB to HCL", "Color", "f3", "rgb:f3",
     "vec3(@colorValues/RGB_hue_hexagonal(rgb), @colorValues/RGB_chroma_hexagonal(rgb), "
     "@colorValues/RGB_lightness_luma_rec601(rgb))"},
    {"colorValues", "RGB_lightness_average", "RGB lightness average", "Color", "f1", "rgb:f3",
     "(rgb.x + rgb.y + rgb.z) / 3"},
    {"colorValues", "RGB_lightness_hexcone", "RGB lightness hexcone", "Color", "f1", "rgb:f3",
     "max(max(rgb.x, rgb.y), rgb.z)"},
    {"colorValues", "RGB_lightness_bihexcone", "RGB lightness bi-hexcone", "Color", "f1", "rgb:f3",
     RGB_STATS "(mx + mn) / 2"},
    {"colorValues", "RGB_lightness_luma_rec601", "RGB lightness luma Rec. 601", "Color", "f1", "rgb:f3",
     "dot(rgb, f3(0.299, 0.587, 0.114))"},
    {"colorValues", "RGB_lightness_luma_rec709", "RGB lightness luma Rec. 709", "Color", "f1", "rgb:f3",
     "dot(rgb, f3(0.2126, 0.7152, 0.0722))"},
    {"colorValues", "RGB_chroma_hexagonal", "RGB chroma hexagonal", "Color", "f1", "rgb:f3",
     RGB_STATS "c"},
    {"colorValues", "RGB_chroma_2_polar", "RGB chroma polar", "Color", "f1", "rgb:f3",
     "al = rgb.x - (rgb.y + rgb.z) / 2; be = 0.8660254 * (rgb.y - rgb.z); sqrt(al * al + be * be)"},
    {"colorValues", "RGB_hue_hexagonal", "RGB hue hexagonal", "Color", "f1", "rgb:f3",
     RGB_STATS
     "if(c == 0, 0, if(mx == r, ((g - b) / c + 6) % 6 / 6, if(mx == g, ((b - r) / c + 2) / 6, ((r - g) / c + 4) / 6)))"},
    {"colorValues", "RGB_hue_2_polar", "RGB hue polar", "Color", "f1", "rgb:f3",
     "al = rgb.x - (rgb.y + rgb.z) / 2; be = 0.8660254 * (rgb.y - rgb.z);"
     "h = atan2(vec2(al, be)) / 6.2831855; if(h < 0, h + 1, h)"},
    {"colorValues", "RGB_saturation_HSV", "RGB saturation HSV", "Color", "f1", "rgb:f3",
     RGB_STATS "if(mx > 0, c / mx, 0)"},
    {"colorValues", "RGB_saturation_HSL", "RGB saturation HSL", "Color", "f1", "rgb:f3",
     RGB_STATS "d = 1 - abs(mx + mn - 1); if(c == 0 || d <= 0, 0, c / d)"},
    {"colorValues", "RGB_saturation_HSI", "RGB saturation HSI", "Color", "f1", "rgb:f3",
     RGB_STATS "i = (r + g + b) / 3; if(i > 0, 1 - mn / i, 0)"},
    {"colorValues", "HSItoRGB", "HSI to RGB", "Color", "f3", "hsi:f3",
     HUE_FROM("hsi.x") "s = hsi.y; i = hsi.z; z = 1 - abs(h6 % 2 - 1); c = 3 * i * s / (1 + z); x = c * z;"
     "m = i * (1 - s);" HUE_SECTORS " + vec3(m, m, m)"},
    {"colorValues", "HSVtoRGB", "HSV to RGB", "Color", "f3", "hsv:f3",
     HUE_FROM("hsv.x") "c = hsv.z * hsv.y; x = c * (1 - abs(h6 % 2 - 1)); m = hsv.z - c;"
     HUE_SECTORS " + vec3(m, m, m)"},
    {"colorValues", "HCLtoRGB", "HCL to RGB", "Color", "f3", "hcl:f3",
     HUE_FROM("hcl.x") "c = hcl.y; x = c * (1 - abs(h6 % 2 - 1)); p = " HUE_SECTORS ";"
     "m = hcl.z - dot(p, f3(0.299, 0.587, 0.114)); p + vec3(m, m, m)"},
    {"colorValues", "linear_to_sRGB_luminance", "Linear to sRGB luminance", "Color", "f1", "input:f1",
     "if(input <= 0.0031308, input * 12.92, 1.055 * pow(input, 0.41666667) - 0.055)"},
    {"colorValues", "linear_to_sRGB_rgb", "Linear to sRGB", "Color", "f3", "rgb:f3",
     "vec3(@colorValues/linear_to_sRGB_luminance(rgb.x), @colorValues/linear_to_sRGB_luminance(rgb.y), "
     "@colorValues/linear_to_sRGB_luminance(rgb.z))"},
    {"colorValues", "sRGB_to_linear_rgb", "sRGB to linear", "Color", "f3", "rgb:f3",
     "vec3(@colorValues/sRGB_to_linear_luminance(rgb.x), @colorValues/sRGB_to_linear_luminance(rgb.y), "
     "@colorValues/sRGB_to_linear_luminance(rgb.z))"},
    {"colorValues", "sRGB_to_linear_luminance", "sRGB to linear luminance", "Color", "f1", "input:f1",
     "if(input <= 0.04045, input / 12.92, pow((input + 0.055) / 1.055, 2.4))"},
    {"colorValues", "temperature_to_rgb", "Temperature to RGB", "Color", "f3", "temperature:f1=6500",
     "t = max(temperature, 1000) / 100;"
     "r = if(t <= 66, 255, 329.698727446 * pow(t - 60, -0.1332047592));"
     "g = if(t <= 66, 99.4708025861 * log(t) - 161.1195681661, 288.1221695283 * pow(t - 60, -0.0755148492));"
     "b = if(t >= 66, 255, if(t <= 19, 0, 138.5177312231 * log(max(t - 10, 1)) - 305.0447927307));"
     "scale(min(max(vec3(r, g, b), f3(0)), f3(255)), 0.003921569)"},
    {"colorValues", "temperature_to_rgb_fit", "Temperature to RGB (fit)", "", "f3", "temperature:f1=6500",
     "t = min(max(temperature, 1667), 25000); u = 1000 / t; u2 = u * u; u3 = u2 * u;"
     "x = if(t <= 4000, -0.2661239 * u3 - 0.2343589 * u2 + 0.8776956 * u + 0.17991,"
     "                  -3.0258469 * u3 + 2.1070379 * u2 + 0.2226347 * u + 0.24039);"
     "x2 = x * x; x3 = x2 * x;"
     "y = if(t <= 2222, -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683,"
     "    if(t <= 4000, -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867,"
     "                   3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483));"
     "xyz = vec3(x / y, 1, (1 - x - y) / y);"
     "rgb = max(vec3(dot(xyz, f3(3.2406, -1.5372, -0.4986)), dot(xyz, f3(-0.9689, 1.8758, 0.0415)),"
     "               dot(xyz, f3(0.0557, -0.204, 1.057))), f3(0));"
     "scale(rgb, 1 / max(max(rgb.x, rgb.y), rgb.z))"},
    {"colorValues", "acescg_to_linear_srgb", "ACEScg to linear sRGB", "Color", "f3", "rgb:f3",
     "vec3(dot(rgb, f3(1.705051, -0.6217921, -0.0832589)), dot(rgb, f3(-0.1302564, 1.1408048, -0.0105484)),"
     "     dot(rgb, f3(-0.0240034, -0.128969, 1.1529724)))"},
    {"colorValues", "linear_srgb_to_acescg", "Linear sRGB to ACEScg", "Color", "f3", "rgb:f3",
     "vec3(dot(rgb, f3(0.6130974, 0.3395231, 0.0473795)), dot(rgb, f3(0.0701937, 0.9163539, 0.0134524)),"
     "     dot(rgb, f3(0.0206156, 0.1095698, 0.8698146)))"},
    {"colorValues", "hsl_offset", "HSL offset", "Color", "f3",
     "rgb:f3 hue:f1 saturation:f1 lightness:f1",
     "hsl = @colorValues/RGBtoHSL(rgb); h = hsl.x + hue;"
     "@colorValues/HSLtoRGB(vec3(h - floor(h), @Math/saturate(hsl.y + saturation), @Math/saturate(hsl.z + lightness)))"},

    // Type converters.
    {"typeConverters", "booleanToFloat1", "Boolean to float", "Conversion", "f1", "input:b",
     "if(input, 1, 0)"},
    {"typeConverters", "turnsToDegrees", "Turns to degrees", "Conversion", "f1", "input:f1", "input * 360"},

    // Ranges.
    {"Ranges", "[-1_1]_to_[0_1]", "[-1, 1] to [0, 1]", "Conversion", "f1", "input:f1", "input * 0.5 + 0.5"},
    {"Ranges", "[0_1]_to_[-1_1]", "[0, 1] to [-1, 1]", "Conversion", "f1", "input:f1", "input * 2 - 1"},
    {"Ranges", "[0_1]_to_[1_0]", "[0, 1] to [1, 0]", "Conversion", "f1", "input:f1", "1 - input"},
    {"Ranges", "negateFloat", "Negate float", "Conversion", "f1", "input:f1", "-input"},
    {"Ranges", "Height_Balance_Fn", "Height balance", "Conversion", "f4", "Depth_Balance:f1",
     "d = Depth_Balance; vec4(max(-d, 0), min(1 - d, 1), max(d, 0), min(1 + d, 1))"},
    {"Ranges", "[0,1]_to_[0,1,0]", "[0, 1] to [0, 1, 0]", "Conversion", "f1", "input:f1",
     "1 - abs(2 * input - 1)"},
    {"Ranges", "[a,b]_to_[0,1]", "[a, b] to [0, 1]", "Conversion", "f1", "X:f1 A:f1 B:f1=1",
     "(X - A) / (B - A)"},
    {"Ranges", "triangle_wave", "Triangle wave", "Various", "f1", "input:f1",
     "1 - abs(2 * (input - floor(input)) - 1)"},
    {"Ranges", "sawtooth_wave", "Sawtooth wave", "Various", "f1", "input:f1", "input - floor(input)"},

    // Cycles.
    {"Cycles", "Wave", "Wave", "Various", "f1", "Amplitude:f1=1 Frequency:f1=1 greaterThanZero:b",
     "w = Amplitude * sin($time * Frequency * 6.2831855); if(greaterThanZero, (w + Amplitude) / 2, w)"},

    // Transforms. A Float4 matrix holds the rows (x y) and (z w).
    {"Transforms", "Directional_Offset", "Directional offset", "Transformation", "f2",
     "Direction:f1 Distance:f1", "cartesian(Distance, Direction * 6.2831855)"},
    {"Transforms", "MatrixMultiply", "Matrix multiply", "Transformation", "f4",
     "MatrixA:f4 MatrixB:f4",
     "a = MatrixA; b = MatrixB;"
     "vec4(a.x * b.x + a.y * b.z, a.x * b.y + a.y * b.w, a.z * b.x + a.w * b.z, a.z * b.y + a.w * b.w)"},
    {"Transforms", "RotationMatrix", "Rotation matrix", "Transformation", "f4", "RotationW:f1",
     "a = RotationW * 6.2831855; c = cos(a); s = sin(a); vec4(c, -s, s, c)"},
    {"Transforms", "ScaleMatrix", "Scale matrix", "Transformation", "f4", "ScaleUV:f2=1",
     "vec4(ScaleUV.x, 0, 0, ScaleUV.y)"},
    {"Transforms", "TileMatrix", "Tile matrix", "Transformation", "f4", "tiles_xy:f2=1",
     "vec4(1 / tiles_xy.x, 0, 0, 1 / tiles_xy.y)"},
    {"Transforms", "rotate_vec2", "Rotate vector2", "Transformation", "f2",
     "vec2:f2 angle:f1 pivot:f2=0.5",
     "p = vec2 - pivot; a = angle * 6.2831855; c = cos(a); s = sin(a);"
     "vec2(c * p.x - s * p.y, s * p.x + c * p.y) + pivot"},
    {"Transforms", "rotate_vec2_rad", "Rotate vector2 (radians)", "Transformation", "f2",
     "vec2:f2 angle:f1",
     "c = cos(angle); s = sin(angle); vec2(c * vec2.x - s * vec2.y, s * vec2.x + c * vec2.y)"},
    {"Transforms", "matrix_invert", "Matrix invert", "Transformation", "f4", "matrix22:f4",
     "m = matrix22; d = m.x * m.w - m.y * m.z; scale(vec4(m.w, -m.y, -m.z, m.x), 1 / d)", true},
    {"Transforms", "polar_to_carthesian", "Polar to cartesian", "Transformation", "f3", "input:f2",
     "vec3(cartesian(input.x, input.y), 0)", true},
    {"Transforms", "carthesian_to_polar", "Cartesian to polar", "Transformation", "f2", "input:f3",
     "p = input.xy; vec2(sqrt(dot(p, p)), atan2(p))", true},

    // Random.
    {"Random", "Uniform_[A,B[", "Random uniform [a, b[", "Random", "f1", "A:f1 B:f1=1", "A + rand(B - A)"},
    {"Random", "Discrete_[A,B]", "Random discrete [a, b]", "Random", "f1",
     "A:f1 B:f1=1 Probability:f1=0.5", "if(rand(1) < Probability, B, A)"},
    {"Random", "Uniform_[-1,1[", "Random uniform [-1, 1[", "Random", "f1", "", "rand(2) - 1"},
    {"Random", "Uniform_F2_[A,B[", "Random uniform float2 [a, b[", "Random", "f2", "A2:f2 B2:f2=1",
     "A2 + rand(B2 - A2)"},
    {"Random", "Uniform_F3_[A,B[", "Random uniform float3 [a, b[", "Random", "f3", "A:f3 B:f3=1",
     "A + rand(B - A)"},
    {"Random", "Uniform_F4_[A,B[", "Random uniform float4 [a, b[", "Random", "f4", "A:f4 B:f4=1",
     "A + rand(B - A)"},
    {"Random", "Degrees_to_Turn", "Degrees to turns", "Conversion", "f1", "input:f1", "input / 360"},
    {"Random", "GlobalRandom", "Global random", "Random", "f1", "Input:f1 Seed:i1",
     "h = sin(Input * 12.9898 + tofloat(Seed) * 78.233) * 43758.547; h - floor(h)"},
    {"Random", "normal_distribution", "Normal distribution", "Random", "f2",
     "radius:f1=1 uniform_random:f2=0.5",
     "u = uniform_random; cartesian(radius * sqrt(-2 * log(max(u.x, 0.0000001))), u.y * 6.2831855)"},

    // Maths.
    {"Math", "Ln", "Ln", "Maths", "f1", "input:f1=1", "log(input)"},
    {"Math", "Pi", "Pi", "Constant", "f1", "", "3.1415927"},
    {"Math", "2Pi", "2 Pi", "Constant", "f1", "", "6.2831855"},
    {"Math", "Pow", "Pow (Deprecated)", "Maths", "f1", "input:f1 power:f1=1", "pow(input, power)"},
    {"Math", "Roughness", "Roughness", "Maths", "f1",
     "Roughness:f1=0.5 CurrentLevel:i1 TotalLevel:i1=1 GlobalOpacity:f1=1",
     "r = Roughness; n = tofloat(max(TotalLevel, 1i));"
     "total = if(r == 1, n, (1 - pow(r, n)) / (1 - r));"
     "GlobalOpacity * pow(r, tofloat(CurrentLevel)) / total"},
    {"Math", "Equality_Float2", "Equality float2", "Comparison", "b", "A:f2 B:f2", "A == B"},
    {"Math", "Equality_Float3", "Equality float3", "Comparison", "b", "A:f3 B:f3", "A == B"},
    {"Math", "Equality_Boolean", "Equality boolean", "Comparison", "b", "A:b B:b", "A == B"},
    {"Math", "Equality_Float4", "Equality float4", "Comparison", "b", "A:f4 B:f4", "A == B"},
    {"Math", "NotEqual_Float2", "Not equal float2", "Comparison", "b", "A:f2 B:f2", "A != B"},
    {"Math", "NotEqual_Float3", "Not equal float3", "Comparison", "b", "A:f3 B:f3", "A != B"},
    {"Math", "NotEqual_Float4", "Not equal float4", "Comparison", "b", "A:f4 B:f4", "A != B"},
    {"Math", "NotEqual_Boolean", "Not equal boolean", "Comparison", "b", "A:b B:b", "A != B"},
    {"Math", "Curve_Function", "Curve function", "Maths", "f1", "curve:f1=1 input:f1",
     "pow(max(input, 0), curve)"},
    {"Math", "merge_float4", "Merge float4", "Conversion", "f4", "x:f1 y:f1 z:f1 w:f1", "vec4(x, y, z, w)"},
    {"Math", "merge_float3", "Merge float3", "Conversion", "f3", "x:f1 y:f1 z:f1", "vec3(x, y, z)"},
    {"Math", "distance_vec3", "Distance vector3", "Maths", "f1", "A:f3 B:f3",
     "@Math/length_vec3(A - B)"},
    {"Math", "distance_vec2", "Distance vector2", "Maths", "f1", "A:f2 B:f2",
     "@Math/length_vec2(A - B)"},
    {"Math", "length_vec2", "Length vector2", "Maths", "f1", "input:f2", "sqrt(dot(input, input))"},
    {"Math", "length_vec3", "Length vector3", "Maths", "f1", "input:f3", "sqrt(dot(input, input))"},
    {"Math", "sign", "Sign", "Maths", "f1", "input:f1", "if(input > 0, 1, if(input < 0, -1, 0))"},
    {"Math", "reflect", "Reflect", "Maths", "f3", "I:f3 N:f3=0", "I - scale(N, 2 * dot(N, I))"},
    {"Math", "oneminus", "One minus", "Maths", "f1", "input:f1", "1 - input"},
    {"Math", "fmod", "Fmod", "Maths", "f1", "A:f1 B:f1=1", "A % B"},
    {"Math", "frac", "Frac", "Maths", "f1", "input:f1", "input - floor(input)"},
    {"Math", "cross_product", "Cross product", "Maths", "f3", "A:f3 B:f3",
     "vec3(A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x)"},
    {"Math", "cross_product_vec2", "Cross product vector2", "Maths", "f1", "A:f2 B:f2",
     "A.x * B.y - A.y * B.x", true},
    {"Math", "step", "Step", "Maths", "f1", "edge:f1=0.5 input:f1", "if(input < edge, 0, 1)"},
    {"Math", "divide_float4", "Divide float4", "Maths", "f4", "A:f4 B:f1=1", "scale(A, 1 / B)"},
    {"Math", "divide_float3", "Divide float3", "Maths", "f3", "A:f3 B:f1=1", "scale(A, 1 / B)"},
    {"Math", "divide_float2", "Divide float2", "Maths", "f2", "A:f2 B:f1=1", "scale(A, 1 / B)"},
    {"Math", "clamp", "Clamp", "Maths", "f1", "input:f1 min:f1 max:f1=1", "min(max(input, min), max)"},
    {"Math", "normalize_vec2", "Normalize vector2", "Maths", "f2", "input:f2",
     "scale(input, 1 / sqrt(dot(input, input)))"},
    {"Math", "normalize_vec3", "Normalize vector3", "Maths", "f3", "input:f3",
     "scale(input, 1 / sqrt(dot(input, input)))"},
    {"Math", "normalize_vec4", "Normalize vector4", "Maths", "f4", "input:f4",
     "scale(input, 1 / sqrt(dot(input, input)))"},
    {"Math", "smoothstep", "Smoothstep", "Maths", "f1", "low:f1 high:f1=1 input:f1",
     "t = @Math/saturate((input - low) / (high - low)); t * t * (3 - 2 * t)"},
    {"Math", "saturate_float2", "Saturate float2", "Maths", "f2", "input:f2",
     "min(max(input, f2(0)), f2(1))"},
    {"Math", "average_float1", "Average float", "Maths", "f1", "A:f1 B:f1", "(A + B) / 2", true},
    {"Math", "average_float2", "Average float2", "Maths", "f2", "A:f2 B:f2", "scale(A + B, 0.5)", true},
    {"Math", "average_float3", "Average float3", "Maths", "f3", "A:f3 B:f3", "scale(A + B, 0.5)", true},
    {"Math", "average_float4", "Average float4", "Maths", "f4", "A:f4 B:f4", "scale(A + B, 0.5)", true},
    {"Math", "orthogonal_vec2", "Orthogonal vector2", "Maths", "f2", "input:f2", "vec2(-input.y, input.x)", true},
    {"Math", "saturate", "Saturate", "Maths", "f1", "input:f1", "min(max(input, 0), 1)"},
    {"Math", "truncate_float1_decimals", "Truncate decimals", "Maths", "f1", "input:f1 decimals:i1=2",
     "k = pow(10, tofloat(decimals)); v = input * k; if(v < 0, ceil(v), floor(v)) / k"},
    {"Math", "round_float1", "Round", "Maths", "f1", "input:f1", "floor(input + 0.5)"},

    // Parity of whole numbers.
    {"Math/Parity", "EvenCount", "Even count", "Parity", "f1", "Input:f1",
     "floor(max(Input, 0) / 2)"},
    {"Math/Parity", "OddCount", "Odd count", "Parity", "f1", "Input:f1",
     "floor((max(Input, 0) + 1) / 2)"},
    {"Math/Parity", "ParityTest", "Parity test", "Parity", "b", "Input:f1", "abs(Input % 2) < 0.5"},

    // Trigonometry.
    {"Math/Trigo", "deg_to_rad", "Degrees to radians", "Conversion", "f1", "input:f1",
     "input * 0.017453292"},
    {"Math/Trigo", "asin", "", "Maths", "f1", "input:f1",
     "x = min(max(input, -1), 1); atan2(vec2(sqrt(1 - x * x), x))"},
    {"Math/Trigo", "acos", "", "Maths", "f1", "input:f1",
     "x = min(max(input, -1), 1); atan2(vec2(x, sqrt(1 - x * x)))"},
};

// The folders of the functions above, each with a text that may be empty. A parent comes before
// what it holds: "easings" before "easings/circ", "Math" before "Math/Parity". "easings" and
// "switch" hold no function directly, only further folders. The first column of each function row
// has its path here, in the same order, but the two tables are joined by spelling alone. The paths
// of the easings and switches are put together in EASE and SWITCHES, so a new family needs its own
// entry here as well as its line above.
const BuiltinFunctionGroup groups[] = {
    {"Tonemappers", ""},        {"easings", ""},          {"easings/circ", ""},
    {"easings/expo", ""},       {"easings/quint", ""},    {"easings/quart", ""},
    {"easings/cubic", ""},      {"easings/quad", ""},     {"easings/sine", ""},
    {"switch", ""},             {"switch/Integer4", ""},  {"switch/Integer3", ""},
    {"switch/Integer2", ""},    {"switch/Integer1", ""},  {"switch/Float4", ""},
    {"switch/Float3", ""},      {"switch/Float2", ""},    {"switch/Float1", ""},
    {"Various", ""},
    {"colorValues", "Colors convertions functions"},
    {"typeConverters", "Types convertions functions"},
    {"Ranges", "Ranges functions"},
    {"Cycles", "Cycles functions"},
    {"Transforms", "Transforms functions"},
    {"Random", "Random functions"},
    {"Math", "Math functions"},
    {"Math/Parity", ""},
    {"Math/Trigo", ""},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count changed, and the array
// lives as long as the program, so callers may keep the span. The bodies are handed out as plain
// text: a mistake in one passes the C++ build and shows only when compile_function_dsl reads it.
// The position in its message then counts characters of the joined text, after the macros are
// expanded, not columns of a row.
std::span<const BuiltinFunctionSpec> builtin_function_specs() { return specs; }
// Like the functions, a view of a constant array in table order, so a caller that walks it from
// the front meets a parent folder before its children. Nothing here compares these paths with
// those of the functions.
std::span<const BuiltinFunctionGroup> builtin_function_groups() { return groups; }

}  // namespace olv
