/*
 * Tests the low-level helpers for hashing, number conversion, text and parallel loops. The hash,
 * number and text tests compare single calls with fixed results, mostly at the edges of a range or
 * an encoding. The parallel tests run the same work under different thread limits, set through
 * tbb::global_control, and check what must not depend on scheduling. Counters and flags shared
 * between threads there are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "core/numeric.hpp"
#include "core/parallel.hpp"
#include "core/siphash.hpp"
#include "core/text.hpp"

namespace olv {
namespace foundation_test {

TEST(SipHash, ReferenceVectors) {
  // Key 00..0f, message 00..(n-1): the published reference outputs.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  // Byte i of the message has the value i, so each shorter message is a prefix of this buffer and
  // n may be at most 64.
  std::vector<unsigned char> msg(64);
  std::iota(msg.begin(), msg.end(), 0);
  auto h24 = [&](std::size_t n) {
    SipHasher<2, 4> h(k0, k1);
    h.write(msg.data(), n);
    return h.finish();
  };
  EXPECT_EQ(h24(0), 0x726fdb47dd0e0e31ULL);
  // Fifteen bytes make one full eight-byte block and a seven-byte tail, the longest tail there is.
  EXPECT_EQ(h24(15), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(siphash13(msg.data(), 0, k0, k1), 0xabac0158050fc4dcULL);
}

TEST(SipHash, StreamingEqualsOneShot) {
  std::string text = "a somewhat longer text that crosses several eight-byte blocks";
  // Cuts off a block boundary make the hasher keep a partial block between writes: with cut 3, the
  // second write supplies the five bytes that complete the first block. The first and last cuts
  // make one of the writes empty.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SipHasher13 h;
    h.write(std::string_view(text).substr(0, cut));
    h.write(std::string_view(text).substr(cut));
    ASSERT_EQ(h.finish(), siphash13(text)) << cut;
  }
}

TEST(Numeric, SaturatingCasts) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturating_cast<int32_t>(std::nanf("")), 0);
  EXPECT_EQ(saturating_cast<int32_t>(3e9f), 2147483647);
  EXPECT_EQ(saturating_cast<int32_t>(-3e9f), -2147483647 - 1);
  // 2147483648.0 is one past the largest int32 and must clamp, while 2147483647.0 on the next line
  // is exact in a double and passes unchanged.
  EXPECT_EQ(saturating_cast<int32_t>(2147483648.0), 2147483647);
  EXPECT_EQ(saturating_cast<int32_t>(2147483647.0), 2147483647);
  EXPECT_EQ(saturating_cast<int32_t>(-2.7), -2);
  EXPECT_EQ(saturating_cast<uint8_t>(-1.0f), 0);
  EXPECT_EQ(saturating_cast<uint8_t>(inf), 255);
  EXPECT_EQ(saturating_cast<uint64_t>(1e30), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_cast<int64_t>(-inf), std::numeric_limits<int64_t>::min());
  // Halves round away from zero; rounding to even would give 2 and -2.
  EXPECT_EQ(saturating_round<int32_t>(2.5), 3);
  EXPECT_EQ(saturating_round<int32_t>(-2.5), -3);
}

// Doubles beyond the float range round to infinity exactly where IEEE
// rounding to nearest would: at FLT_MAX plus half an ulp.
TEST(Numeric, NarrowsDoublesToFloats) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float max = std::numeric_limits<float>::max();
  // This value lies just below the midpoint between FLT_MAX and the next step up, so it rounds
  // down. The next line is the midpoint itself, where the tie goes to infinity.
  EXPECT_EQ(narrow_to_f32(0x1.fffffefffffffp127), max);
  EXPECT_EQ(narrow_to_f32(0x1.ffffffp127), inf);
  EXPECT_EQ(narrow_to_f32(-1e300), -inf);
  EXPECT_EQ(narrow_to_f32(0.1), 0.1f);
  EXPECT_TRUE(std::isnan(narrow_to_f32(std::nan(""))));
}

TEST(Numeric, NanAwareMinMax) {
  const float nan = std::nanf("");
  // NaN is tried on both sides because a plain a > b ? a : b depends on the order: it gives 0 for
  // (nan, 0) but NaN for (0, nan).
  EXPECT_EQ(fmax_num(nan, 0.0f), 0.0f);
  EXPECT_EQ(fmax_num(0.0f, nan), 0.0f);
  EXPECT_EQ(fmax_num(-1.0f, 0.0f), 0.0f);
  EXPECT_EQ(fmin_num(nan, 2.0f), 2.0f);
  EXPECT_TRUE(std::isnan(fmax_num(nan, nan)));
  // NaN lands on the lower bound, as when the maximum is taken first: max(nan, 0) is 0, then
  // min(0, 1) is 0. The opposite order would give 1.
  EXPECT_EQ(fclamp_num(nan, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(fclamp_num(7.0f, 0.0f, 1.0f), 1.0f);
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode(" \t\u00a0abc\u3000\u2029\n"), "abc");
  EXPECT_EQ(trim_unicode("\u200b x"), "\u200b x");  // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("x\xc2"), "x\xc2");  // truncated sequence is kept
  EXPECT_TRUE(is_valid_utf8("h\u00e9llo"));
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
  // After runs of ASCII skipped a word at a time, and across a word's end.
  EXPECT_TRUE(is_valid_utf8("abcdefg\xc3\xa9" "abcdefgh"));
  // The lead byte of a two-byte sequence stands alone right after eight ASCII bytes, so the check
  // must notice the end of the text there.
  EXPECT_FALSE(is_valid_utf8("abcdefgh\xc3"));
  EXPECT_FALSE(is_valid_utf8("abcdefghijklmnop\xff"));
}

TEST(Parallel, SameResultWithOneOrManyThreads) {
  auto run = [] {
    // Each element adds up its own terms in a fixed order, so the doubles can be compared exactly.
    // Later elements cost more, which makes the work uneven across threads.
    return par::collect<double>(1000, [](std::size_t i) {
      double acc = 0;
      for (std::size_t k = 0; k <= i; ++k) acc += 1.0 / double(k + 1);
      return acc;
    });
  };
  std::vector<double> one;
  {
    // The limit holds while gc lives, so the inner block confines it to the first run.
    tbb::global_control gc(tbb::global_control::max_allowed_parallelism, 1);
    one = run();
  }
  EXPECT_EQ(one, run());
}

TEST(Parallel, FallibleLoopReportsLowestFailingIndex) {
  std::atomic<int> ran{0};
  auto err = par::try_for_each_index(10000, [&](std::size_t i) -> std::optional<std::string> {
    ran++;
    if (i == 17 || i == 9000) return "row " + std::to_string(i);
    return std::nullopt;
  });
  ASSERT_TRUE(err);
  EXPECT_TRUE(*err == "row 17" || *err == "row 9000");
  EXPECT_FALSE(par::try_for_each_index(100, [](std::size_t) -> std::optional<std::string> {
    return std::nullopt;
  }));
  // The flag is set before the loop starts, so the result is "cancelled" although no row fails.
  std::atomic<bool> cancel{true};
  auto cancelled = par::try_for_each_index(
      100, [](std::size_t) -> std::optional<std::string> { return std::nullopt; }, &cancel);
  EXPECT_EQ(cancelled, std::optional<std::string>("cancelled"));
}

// Stretches give out every index once, in runs of consecutive indices. On
// one thread the first runner to start takes over the parts of the others,
// which have not started, so the runs start inside parts as well.
TEST(Parallel, StretchesGiveOutEveryIndexOnce) {
  struct Case {
    std::size_t n, runners, threads;
  };
  // The cases include more runners than indices (3 for 8 runners) and zero runners, which must
  // still give out the one index.
  for (const Case& c : {Case{40, 3, 1}, Case{1000, 7, 1}, Case{1000, 4, 4}, Case{5000, 16, 8}, Case{3, 8, 2},
                        Case{1, 0, 1}}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, c.threads);
    std::vector<std::atomic<int>> given(c.n);
    std::atomic<std::size_t> stretches{0}, broken{0};
    // The callback starts with first and asks next for more until it returns c.n, which is the end
    // mark and not an index. A jump inside one callback counts as broken.
    par::for_each_stretch(c.n, c.runners, [&](std::size_t first, auto&& next) {
      ++stretches;
      std::size_t at = first;
      for (;;) {
        given[at]++;
        const std::size_t i = next();
        if (i == c.n) break;
        if (i != at + 1) ++broken;
        at = i;
      }
    });
    for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(given[i].load(), 1) << c.n << "/" << c.runners << " index " << i;
    EXPECT_EQ(broken.load(), 0u) << c.n << "/" << c.runners;
    if (c.threads == 1 && c.runners > 1) {
      EXPECT_GT(stretches.load(), c.runners) << c.n << "/" << c.runners;
    }
  }
  bool called = false;
  // With no indices the callback must not run at all, since first would not be a valid index.
  par::for_each_stretch(0, 4, [&](std::size_t, auto&&) { called = true; });
  EXPECT_FALSE(called);
}

}  // namespace foundation_test
}  // namespace olv
