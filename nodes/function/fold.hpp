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
// result or failure as `program` and spends the same budget, and that has a
// straight plan (see FunctionProgram):
// - an instruction whose value does not depend on "$pos" becomes a constant
//   of that value (random draws, "isdefined" and what reads them excepted);
// - an if-else whose condition does not depend on it becomes a passthrough
//   of the branch it takes, and the other branch goes;
// - instructions no run reaches go.
// Nothing when no such program is made: `program` has a function instance,
// a variable set, a loop or a sequence, an if-else on the position, or a
// run at context.position fails (every run then is as it was).
std::optional<FunctionProgram> fold_position_free(const FunctionProgram& program,
                                                  const FunctionContext& context);

}  // namespace olv
