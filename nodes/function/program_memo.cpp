/*
 * Stores compiled programs in an unordered vector that lookups scan linearly, with a running tick
 * as the measure of recency. A hit restamps its entry with a fresh tick; an insertion first
 * removes an entry of the same key, then evicts the smallest tick until the newcomer fits both
 * limits. Each removal and insertion adjusts the running instruction total.
 */
#include "nodes/function/program_memo.hpp"

#include <algorithm>

namespace olv {

ProgramMemo::ProgramMemo(std::size_t entry_limit, std::size_t instruction_limit)
    : entry_limit_(entry_limit), instruction_limit_(instruction_limit) {}

std::shared_ptr<const FunctionProgram> ProgramMemo::find(std::uint64_t key) {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_)
    if (e.key == key) {
      e.last_use = ++tick_;
      return e.program;
    }
  return nullptr;
}

void ProgramMemo::keep(std::uint64_t key, std::shared_ptr<const FunctionProgram> program) {
  if (!program) return;
  const std::size_t instructions = program_instruction_count(*program);
  // The dropped programs are released outside the lock (a cook may still
  // hold them; the last holder frees them).
  std::vector<std::shared_ptr<const FunctionProgram>> dropped;
  // Declared after `dropped` on purpose: locals are destroyed in reverse order, so the mutex
  // unlocks before the vector releases its programs.
  std::lock_guard lock(mutex_);
  auto drop_at = [&](std::size_t i) {
    instructions_ -= entries_[i].instructions;
    dropped.push_back(std::move(entries_[i].program));
    // The last entry fills the hole, so indices past `i` are not stable.
    entries_[i] = std::move(entries_.back());
    entries_.pop_back();
  };
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].key == key) {
      drop_at(i);
      break;
    }
  // An oversized program stops here after its key's old entry has gone, so that key then finds
  // nothing.
  if (instructions > instruction_limit_ || entry_limit_ == 0) return;
  while (!entries_.empty() &&
         (entries_.size() >= entry_limit_ || instructions_ + instructions > instruction_limit_)) {
    const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
    drop_at(static_cast<std::size_t>(oldest - entries_.begin()));
  }
  entries_.push_back({key, std::move(program), instructions, ++tick_});
  instructions_ += instructions;
}

std::size_t program_instruction_count(const FunctionProgram& program) noexcept {
  std::size_t n = program.instructions.size();
  for (const FunctionInstruction& ins : program.instructions)
    if (ins.sub) n += program_instruction_count(*ins.sub);
  return n;
}

ProgramMemo& pixel_program_memo() {
  static ProgramMemo memo;
  return memo;
}

}  // namespace olv
