#pragma once
// The midtone power over many values, for the levels tests. These run in a
// unit of their own that is optimised (see nodes/CMakeLists.txt): inlined
// into the unoptimised test code, the power's vector code would take most of
// the suite's time.
#include <cstddef>
#include <vector>

namespace olv::lanes {
struct PowTable;
}

namespace olv::atomic_tone_test {

// Distance in units in the last place between two non-negative floats.
int ulps(float a, float b);

// The four-lane power of ts (a multiple of 12 long) by the table, three
// vectors at a time, into out; false if a vector alone ever gives other bits
// than it does in its group of three.
bool pow_narrow(const std::vector<float>& ts, const lanes::PowTable& table, std::vector<float>& out);

// The first i where got[i] is more than one unit in the last place from
// std::pow of the doubles (ts.size() if none).
std::size_t first_unfaithful(const std::vector<float>& ts, float e, const std::vector<float>& got);

#if defined(__x86_64__)
// The power of three vectors of t by the table into out, as the eight-lane
// kernels inline it (24 values; call only where the processor has AVX2 and
// FMA), and as the sixteen-lane ones do (48; AVX-512).
void pow_wide(const float* t, const lanes::PowTable& table, float* out);
void pow_widest(const float* t, const lanes::PowTable& table, float* out);
#endif

}  // namespace olv::atomic_tone_test
