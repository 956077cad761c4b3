#pragma once
// Programs kept from cook to cook: compiling a function graph and folding
// what every position computes alike cost more than a small image's pixels,
// and a graph is cooked again and again unchanged (every edit elsewhere,
// every preview size). A program is kept under a 64-bit key that covers
// everything it was made from (the caller hashes the graph's content, the
// seed and, for a folded program, the context the fold read); the programs
// are shared read-only with the cooks that run them.
//
// Bounded: at most `entry_limit` programs and `instruction_limit`
// instructions (counting called programs) are kept; the least recently used
// go first, and a program larger than the whole limit is not kept. One mutex
// guards each call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "nodes/function/program.hpp"

namespace olv {

class ProgramMemo {
 public:
  static constexpr std::size_t kEntryLimit = 64;
  static constexpr std::size_t kInstructionLimit = std::size_t{1} << 16;

  explicit ProgramMemo(std::size_t entry_limit = kEntryLimit, std::size_t instruction_limit = kInstructionLimit);
  ProgramMemo(const ProgramMemo&) = delete;
  ProgramMemo& operator=(const ProgramMemo&) = delete;

  // The program kept under `key` (marked as just used), or null.
  std::shared_ptr<const FunctionProgram> find(std::uint64_t key);
  // Keeps `program` under `key` (replacing a program of the same key), then
  // drops the least recently used ones while over a limit.
  void keep(std::uint64_t key, std::shared_ptr<const FunctionProgram> program);

 private:
  // Reads the counts in tests.
  friend struct ProgramMemoProbe;

  struct Entry {
    std::uint64_t key = 0;
    std::shared_ptr<const FunctionProgram> program;
    std::size_t instructions = 0;
    std::uint64_t last_use = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::size_t instructions_ = 0;
  std::uint64_t tick_ = 0;
  std::size_t entry_limit_;
  std::size_t instruction_limit_;
};

// Instructions of the program and of every program it calls.
std::size_t program_instruction_count(const FunctionProgram& program) noexcept;

// The memo the pixel processor's cooks share, for the whole process.
ProgramMemo& pixel_program_memo();

}  // namespace olv
