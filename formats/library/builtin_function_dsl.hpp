#pragma once
// A small expression language for writing function-graph networks as text,
// used by the built-in functions table. A body is a list of bindings
// "name = expr;" followed by the result expression:
// - numbers give float constants ("2i" an integer constant), true / false
//   boolean constants; f2(..) f3(..) f4(..) i2(..) i3(..) i4(..) are vector
//   constants (one number is repeated);
// - input identifiers read the function's inputs (a "$" name not among
//   them reads that float variable);
// - + - * / % and unary -, comparisons < <= > >= == !=, && || !, each one
//   node of the matching operation; ".xy" swizzles floats, ":xy" integers;
// - op(args) is the operation `op` of the function catalogue; besides:
//   vec2..vec4 / ivec2..ivec4 build vectors from components, scale(v, s) is
//   the scalar multiplication, if(c, a, b) the if-else; samplelum1(pos) and
//   samplecol1(pos) sample input image 1 (any digit), as samplelum(pos)
//   samples image 0, and samplelum1n(pos) the nearest pixel of image 1;
// - @group/identifier(args) instantiates another function of the package.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_graph.hpp"
#include "core/graph_instance.hpp"

namespace olv {

struct DslInput {
  std::string identifier;
  std::uint32_t type_code = 0;
};

// What a call needs of the function it calls: its input ports and result type.
struct DslSignature {
  std::vector<GraphPort> inputs;
  std::uint32_t result = 0;
};

// The signature of the function at "Functions/" + path, or nothing.
using DslSignatureLookup = std::function<std::optional<DslSignature>(std::string_view path)>;

std::expected<FunctionGraph, std::string> compile_function_dsl(std::string_view body,
                                                               const std::vector<DslInput>& inputs,
                                                               const DslSignatureLookup& lookup);

}  // namespace olv
