#pragma once
// Runs of one function program at a block of positions at once, along its
// straight or its blended plan (see FunctionProgram).
// Each step of the program's plan is applied to every position of the block
// before the next step, on columns of floats (one per component), so that
// choosing what a step does is paid once per block instead of once per
// position. A step whose operands are the same at every position runs once,
// on values, exactly as a single run runs it.
//
// Every position goes through the same operations in the same order as its
// own run would, so the results are the same bits. A blended plan also runs
// the branch of an if-else a position does not take, which computes nothing
// that position's run would need, and each position takes the bits of its
// own branch; a step in a branch that fails, or gives a non-finite number,
// only at positions not taking the branch does not stop the block, as no
// run of those positions reads what it gave there. Where a position would
// leave the common path (a failure, a non-finite number, an operation the
// columns do not cover), the block reports it and the caller runs each
// position on its own, which gives every run's own result or failure.
//
// A block's values share its columns: a column is free again once the
// last reader of the value in it has run. The passes a block made over its
// columns are kept, and the next blocks of the same plan on the same
// machine make them again without looking at the steps, where every value
// the same at every position came from constants (not from the context's
// variables, random seed or images).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "nodes/function/program.hpp"

namespace olv {

// Positions per block.
inline constexpr std::size_t function_block_lanes = 256;

// The results of a block: `components` columns of function_block_lanes
// floats, the value of kind float (1) .. float4 (4) of each run.
struct FunctionBlockResult {
  std::array<const float*, 4> lanes{};
  int components = 0;
};

// One pass of a block over its columns (a kernel over N lanes, a fill, a
// copy, a check that a column is finite), as a block's run laid it out:
// false when a lane leaves the common path.
struct FunctionBlockPass {
  bool (*run)(const FunctionBlockPass&, const FunctionContext&) = nullptr;
  std::array<const float*, 8> in{};
  std::array<float*, 4> out{};
  float number = 0.0f;    // an operand the same at every position
  std::int32_t index = 0;  // a sampler's image
  std::uint8_t n = 0;      // a sampler's components
  bool flag = false;       // a sampler's filtering
  // A failure of this pass is the next check's to judge: the check fails
  // only where positions that reach the pass's step fail it.
  bool checked = false;
};

// State reused from block to block; one per thread.
struct FunctionBlockMachine {
  // Runs values that are the same at every position, and serves the
  // caller's single runs.
  FunctionMachine machine;
  // Set once a block met an operation the columns do not cover: the same
  // holds for every block of the program, which then runs position by
  // position.
  bool refused = false;

  struct Column {
    std::array<const float*, 4> c{};
    std::uint8_t n = 0;     // components; 0: the same value at every position
    bool finite = false;    // every lane of every component is known finite
    bool boolean = false;   // one column of a test's masks (see block.cpp)
  };
  std::vector<Column> slots;  // per value-stack slot
  std::vector<Column> kept;   // per instruction, the columns of a kept result
  // The columns: the scratch area, the constants', then the steps' own,
  // each taken while a value lives in it and free again once its last
  // reader has run.
  std::unique_ptr<float[]> storage;
  std::vector<std::uint32_t> readers;  // per own column, the values held in it
  std::vector<std::uint32_t> free;     // own columns no value holds
  std::uint32_t fresh = 0;             // own columns ever taken
  // The constants' columns, each filled once with one number: by its bits.
  std::unordered_map<std::uint32_t, std::uint32_t> constants;
  // The masks of the branches of a blended plan worked out in this block
  // (see FunctionGuard), innermost last.
  struct Guard {
    std::uint32_t id = 0;
    std::uint32_t slot = 0;
    const float* mask = nullptr;
    float* own = nullptr;  // the column taken for the mask, if any
  };
  std::vector<Guard> guards;
  std::vector<std::uint32_t> guard_chain;

  // The passes of the last block that answered, for the next blocks of the
  // same plan: where every value the same at every position comes from
  // constants, each block makes the same passes over the same columns, and
  // only the positions differ. `plan` is the program's `plan_id`, 0 for none.
  std::vector<FunctionBlockPass> passes;
  std::uint64_t plan = 0;
  bool replay = false;  // false: `plan` was found to depend on the context
  FunctionEvalKind kind = FunctionEvalKind::value;
  bool wide = false;
  FunctionBlockResult result;

  // Makes the machine a new one for any program but for its column store
  // (over a megabyte, which a new machine would map and fault in again).
  void reuse();
};

// Runs `program` (which must have a straight or a blended plan: see
// FunctionProgram) at
// the positions (xs[i], ys[i]), i < function_block_lanes, each run under
// `context` at its position, starting with no user variables and charged
// `budget` steps. True with every run's result in `out` (valid until the
// next block); false when the caller must run the positions one by one.
bool run_function_block(const FunctionProgram& program, const FunctionContext& context,
                        const float* xs, const float* ys, std::uint64_t budget,
                        FunctionBlockMachine& machine, FunctionBlockResult& out);

}  // namespace olv
