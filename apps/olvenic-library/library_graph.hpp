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
class Expr {
 public:
  std::string let(const std::string& expression);
  // The body so far followed by the result expression.
  std::string body(const std::string& result) const { return text_ + result; }

 private:
  std::string text_;
  int count_ = 0;
};

// One wire into a node: the source node and the input port it enters.
struct Wire {
  NodeId from = 0;
  std::string port;
};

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
  // text) of the graph's inputs, e.g. "radius * 0.5".
  void drive(NodeId node, const std::string& parameter, const std::string& expression);
  // A function of a node parameter (an FX-map pattern's, say) written as
  // expression text over the graph's inputs and `extra` variables; a
  // function that does not compile is recorded as the builder's failure.
  Value function(const std::string& text, const std::vector<std::pair<std::string, TypeCode>>& extra = {});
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

  // The finished package. A function that does not compile is a fault of
  // the library's source and fails here with its message.
  std::expected<LibraryGraph, std::string> finish();

 private:
  std::string file_;
  Graph graph_;
  std::vector<std::string> errors_;
  float x_ = 0.0f;
  NodeId seed_ = 0;
};

// A float holder for parameters.
Value f1(float v);

}  // namespace olv::library
