#pragma once
// What every position of a function computes alike, worked out once before
// the positions run: the pixel processor's function graphs read the graph's
// inputs, the image size and modes chosen with if-else far more than the
// position, and without this each block of pixels would compute that part
// again, and an if-else of a mode would keep the function off the block path.
#include <optional>

#include "nodes/function/program.hpp"

namespace olv {

// A program that, run under `context` at any position (runs that differ only
// in context.position, each starting with no user variables), gives the same
// result or failure as `program`, draws the same random numbers and spends
// the same budget (failing it where `program` would), and that has a
// straight plan (see FunctionProgram). The user variables a run leaves set
// may differ. Whatever a run computes without reading "$pos" or drawing a
// random number is the same at every position:
// - such an instruction becomes a constant of its value;
// - an if-else whose condition is such becomes the branch it takes, and a
//   sequence whose first operand is such becomes its second, at any depth
//   (a condition may read a value folded before it, a variable set from one,
//   or the branch an outer if-else took);
// - a loop whose start, tests and passes are all such becomes the constant
//   it ends with;
// - instructions no run reaches go.
// Nothing when no such program is made: a run reaches a function instance,
// another loop, an if-else whose condition depends on the position, a sequence
// whose first operand does, or a reader of a variable whose setting went; or
// a run at context.position fails (every run then is as it was).
std::optional<FunctionProgram> fold_position_free(const FunctionProgram& program,
                                                  const FunctionContext& context);

}  // namespace olv
