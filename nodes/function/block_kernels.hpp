#pragma once
// The passes of function blocks (block.cpp) over whole columns of
// `function_block_lanes` floats: a pass reads its columns in `in` and
// writes those in `out`, and returns whether what it computed stays on the
// common path (finite results, ordered operands).
//
// The checked build compiles them without a check at every access, which
// keeps their loops from running on vectors (cooks of function graphs took
// six times as long there); each pass checks its columns once instead (see
// check_range in core/sanitizers.hpp).
#include <cstdint>

#include "nodes/function/block.hpp"

namespace olv::block_kernels {

using Runner = bool (*)(const FunctionBlockPass&, const FunctionContext&);

// A float whose bits are all ones: the mask of a true test.
extern const float all_ones;

// `v` in every lane of the column at `p`.
void fill_column(float* p, float v) noexcept;
// Copies a column, telling whether it is finite; the second with AVX2.
bool copy_finite(float* to, const float* from) noexcept;
bool copy_finite_wide(float* to, const float* from) noexcept;

// out[0] filled with `number`; in[0] copied to out[0]; whether in[0] is
// finite; atan2(in[1], in[0]); in[0] times cos and sin of in[1] into
// out[0] and out[1]; in[0] times `number`; whether each column in in[1..]
// is finite where the mask in in[0] is true.
bool fill_pass(const FunctionBlockPass& p, const FunctionContext&);
bool copy_pass(const FunctionBlockPass& p, const FunctionContext&);
bool finite_pass(const FunctionBlockPass& p, const FunctionContext&);
bool atan2_pass(const FunctionBlockPass& p, const FunctionContext&);
bool cartesian_pass(const FunctionBlockPass& p, const FunctionContext&);
bool scale_pass(const FunctionBlockPass& p, const FunctionContext&);
bool guarded_finite_pass(const FunctionBlockPass& p, const FunctionContext&);

// A per-component float operation of in[0..2] (null for the others);
// `finite_operands` lets one that keeps finite values skip its check.
Runner componentwise_kernel(FunctionOp op, bool finite_operands);
// The dot product of `components` columns of in[0..3] and in[4..7].
Runner dot_product_kernel(int components);
// A binary operation with one side the pass's `number` (`uniform_a`: the
// first); null for operations without one.
Runner uniform_operand_kernel(FunctionOp op, bool uniform_a);
// Masks of an ordered test (gt, gteq, lr, lreq) of in[0] and in[1]; false
// where a NaN is met.
Runner order_kernel_for(FunctionOp op);
// Masks of the equality of component columns in[0] and in[1], and'ed with
// the masks already in out[0] unless `first`.
Runner equal_kernel_for(bool first);

// Operations on masks; `choose` takes the bits of in[1] where in[0] is
// true and those of in[2] elsewhere.
enum class Bits : std::uint8_t { both, either, negate, same, differ, choose, but };
Runner bits_kernel_for(Bits b);

}  // namespace olv::block_kernels
