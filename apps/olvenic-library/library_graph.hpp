#pragma once
// The few words library graphs are written in: a graph with its exposed
// inputs, atomic nodes added in data-flow order, and per-pixel functions
// written as text (the function expression language of
// formats/library/builtin_function_dsl.hpp), with a small helper to build
// that text from reusable pieces (hashes, lattice noises).
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "core/pattern_graph.hpp"
#include "formats/library/builtin_function_dsl.hpp"

namespace olv::library {

// A graph of the library: what the generator writes as one package.
struct LibraryGraph {
  std::string file;  // path in the library folder, e.g. "noises/perlin_noise.sbs"
  PackageDocument package;
};

// A float input a user tunes: identifier, label, default, slider range,
// description. `integer` gives a whole-number slider (the value stays a
// float, read as such by the functions).
struct FloatInput {
  std::string id;
  std::string label;
  float value = 0.0f;
  float min = 0.0f;
  float max = 1.0f;
  std::string description;
  bool integer = false;
};

// Text of a per-pixel function being written: `let` binds an expression to a
// fresh name and returns the name, so pieces can be composed without their
// names clashing.
//
// A name `let` returns is a placeholder, not yet the name the text will
// have: `body` writes the bindings the result reads (and those they read),
// each before its first use, named t1, t2 ... in the order the result reads
// them. The text thus depends only on what the result is made of, never on
// the order in which the lets ran (C++ leaves the order of a call's
// arguments open, and `f(e.let(a), e.let(b))` runs them either way).
// Bindings the result never reads are left out. A placeholder of another
// Expr stays in the text as it is, and the GraphBuilder refuses any function
// text that holds a placeholder (`has_placeholder`).
class Expr {
 public:
  Expr();
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;

  std::string let(const std::string& expression);
  // The bindings the result reads, then the result expression.
  std::string body(const std::string& result) const;

 private:
  std::vector<std::string> bindings_;
  std::uint32_t serial_;  // tells this Expr's placeholders from another's
};

// Whether `text` holds a name handed out by Expr::let that no body() wrote:
// a name used outside its Expr, or a text that did not go through body().
bool has_placeholder(std::string_view text);

// One wire into a node: the source node and the input port it enters.
struct Wire {
  NodeId from = 0;
  std::string port;
};

// The variables a function of an FX-map pattern node reads besides the
// graph's inputs: a Quadrant's centre ($pos), the image size, its level and
// side, the Iterate's number and `seed` (see GraphBuilder::fx_map).
extern const std::vector<std::pair<std::string, TypeCode>> kPatternVariables;

class GraphBuilder {
 public:
  // `file`: path in the folder; `name`: the graph identifier; `category` a
  // library category such as "Texture generators/Noises"; `keywords`
  // separated by commas.
  GraphBuilder(std::string file, std::string name, std::string label, std::string category,
               std::string description, std::string keywords);

  void input(FloatInput in);

  // An atomic node of the catalogue with parameter values and input wires.
  NodeId node(std::string_view definition, std::initializer_list<std::pair<std::string, Value>> params,
              std::initializer_list<Wire> inputs = {});
  // Makes node `id` 2^log2 times the size of the graph (a negative log2
  // for a smaller image) instead of the size of its input.
  void relative_size(NodeId id, int log2);
  // The graph's random seed as a value: a value processor giving a float2
  // of two random whole numbers below 1000, made once per graph.
  NodeId seed();
  // A greyscale pixel processor computing `function` (expression text) at
  // every pixel; the function reads $pos, $size, the graph's inputs by
  // identifier and `seed` (wired from seed()), and samples the wired images
  // with samplelum(pos) as input 0. With `color` the node's output is a
  // colour image of the function's float2..float4 result.
  NodeId pixels(const std::string& function, std::initializer_list<Wire> images = {}, bool color = false);
  // Drives parameter `parameter` of node `node` by the graph input `input`.
  void bind(NodeId node, const std::string& parameter, const std::string& input);
  // Drives parameter `parameter` of node `node` by a function (expression
  // text) of the graph's inputs and the image size $size (a float2), e.g.
  // "radius * 0.5".
  void drive(NodeId node, const std::string& parameter, const std::string& expression);
  // A function of a node parameter (an FX-map pattern's, say) written as
  // expression text over the graph's inputs and `extra` variables; a
  // function that does not compile is recorded as the builder's failure.
  Value function(const std::string& text, const std::vector<std::pair<std::string, TypeCode>>& extra = {});
  // A function of an FX-map pattern node: function() over kPatternVariables.
  Value pattern_function(const std::string& text) { return function(text, kPatternVariables); }
  // An FX-map drawing `pattern` (greyscale), its inputs wired by `inputs`.
  // A seeding Iterate goes above the pattern's root: it sets `seed` once per
  // walk, a float2 of whole numbers below 1000 made from an integer hash of
  // the walk's $randomseed, which its functions read as the pixel functions
  // read theirs. (The seed an FX-map sees may be any 32-bit value, whose
  // float loses the bits that vary from seed to seed, so no function of the
  // library reads $randomseed itself: the builder refuses one that does.)
  NodeId fx_map(PatternGraph pattern, std::initializer_list<Wire> inputs);
  // The graph's greyscale output, named `id`.
  void output(NodeId from, std::string id = "output");

  // For filters and materials. An image input of the graph (greyscale or
  // colour), its image read by the nodes wired from the returned node; left
  // unwired it gives `fill` in every channel (mid-grey by default).
  NodeId image_input(std::string id, std::string label, bool color, float fill = 0.5f);
  // pixels() with `color` set: a colour (RGBA) per pixel.
  NodeId color_pixels(const std::string& function, std::initializer_list<Wire> images = {});
  // An output with a material usage (0 base colour, 1 normal, 2 roughness,
  // 3 metallic, 4 height, 5 ambient occlusion, 9 any).
  void output(NodeId from, std::string id, std::uint32_t usage);
  // The node's output size: `log2` steps from its input's (-1 half as large),
  // or, `absolute`, 2^log2 pixels.
  void size(NodeId node, int log2, bool absolute = false);
  // Makes node `node` (a generator: a pixel processor without images) the
  // graph's size `log2` steps down (0 the graph's size) while the expression
  // `on` over the graph's inputs is 1, and one pixel while it is 0: a mode
  // the inputs do not choose costs nothing. Whoever reads the node's image
  // weighs it by the same expression.
  void only_when(NodeId node, const std::string& on, int log2 = 0);
  // Makes node `node` twice the graph's size while the graph is narrower
  // than `side` pixels, and the smallest image otherwise: detail that only
  // small sizes need costs nothing at large ones. In a pixel program,
  // small_size(side) is 1 while the graph is that small and 0 otherwise.
  void twice_below(NodeId node, int side);
  static std::string small_size(int side);

  // How the library panel pictures the graph where the defaults show
  // nothing of what it does: the sample picture an image input is fed
  // ({"input", "shapes"}), the value an exposed input takes ({"radius",
  // "16"}) and the output pictured ({"output", "normal"}). Written into the
  // graph's user data as "thumbnail: input=shapes radius=16", which the
  // program reads; finish() refuses a key that names none of these.
  void thumbnail(std::initializer_list<std::pair<std::string, std::string>> settings);

  // The finished package. A function that does not compile is a fault of
  // the library's source and fails here with its message.
  std::expected<LibraryGraph, std::string> finish();

 private:
  // Node `node` sized relative to the graph by 2^k in both directions, k
  // the whole number of expression `steps` over `inputs` (2^log2 as
  // stored, where nothing evaluates it).
  void size_by_function(NodeId node, const std::string& steps, const std::vector<DslInput>& inputs, int log2);
  std::string file_;
  Graph graph_;
  // `text` compiled over `inputs`, or nothing with the failure recorded.
  std::optional<FunctionGraph> compile(const std::string& text, const std::vector<DslInput>& inputs);

  std::vector<std::string> errors_;
  NodeId seed_ = 0;
  std::vector<std::pair<std::string, std::string>> thumbnail_;
};

// A float holder for parameters.
Value f1(float v);

}  // namespace olv::library
