#pragma once
// Preconditions: contracts between two pieces of this program that a
// caller must keep, such as keys already sorted, an index inside its table
// or a pointer that is not null. A broken one is a programming error, not
// bad input: bad input gets an error message, never this.
//
//   OLV_EXPECTS(index < table.size());
//
// Debug and sanitizer builds check them and abort with the condition and
// its place; release builds do not evaluate the condition at all.
#if !defined(NDEBUG) || defined(OLV_CHECK_PRECONDITIONS)
#define OLV_PRECONDITIONS_CHECKED 1
#define OLV_EXPECTS(condition) \
  ((condition) ? static_cast<void>(0) : ::olv::precondition_failed(#condition, __FILE__, __LINE__))
#else
#define OLV_PRECONDITIONS_CHECKED 0
#define OLV_EXPECTS(condition) static_cast<void>(0)
#endif

namespace olv {

// Reports the broken precondition on stderr and aborts.
[[noreturn]] void precondition_failed(const char* condition, const char* file, int line) noexcept;

}  // namespace olv
