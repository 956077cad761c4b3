/*
 * Prints the broken condition with its file and line to stderr, then aborts the process.
 */
#include "core/precondition.hpp"

#include <cstdio>
#include <cstdlib>

namespace olv {

void precondition_failed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: precondition failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace olv
