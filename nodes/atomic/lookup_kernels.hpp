#pragma once
// Row kernels of the gradient map and the channels shuffle.
#include <array>
#include <cstddef>

#include "core/numeric.hpp"

namespace olv::lookup_detail {

// 513 gradient samples at i / 512, as RGBA, and their luma.
struct GradientTable {
  std::array<float, 513 * 4> rgba;
  std::array<float, 513> luma;
};

// Index of the table entry for an input value: the value clamped to 0..1
// (NaN gives 0), times 512, rounded half away from zero.
inline std::size_t gradient_index(float v) {
  const float p = fclamp_num(v, 0.0f, 1.0f) * 512.0f;
  const int i = static_cast<int>(p);  // p is in 0..512
  return static_cast<std::size_t>(i + (p - static_cast<float>(i) >= 0.5f ? 1 : 0));
}

inline void gradient_row_color(const float* in, float* out, std::size_t width,
                               const GradientTable& t) {
  for (std::size_t x = 0; x < width; ++x) {
    const float* e = t.rgba.data() + 4 * gradient_index(in[x]);
    float* d = out + 4 * x;
    d[0] = e[0];
    d[1] = e[1];
    d[2] = e[2];
    d[3] = e[3];
  }
}

inline void gradient_row_grey(const float* in, float* out, std::size_t width,
                              const GradientTable& t) {
  for (std::size_t x = 0; x < width; ++x) out[x] = t.luma[gradient_index(in[x])];
}

// Where one output channel of the shuffle comes from: element x of the row
// is src[x * stride]; a constant source has stride 0.
struct ChannelSource {
  const float* src;
  std::size_t stride;
};

inline void shuffle_row(const std::array<ChannelSource, 4>& s, float* out, std::size_t width) {
  const float* r = s[0].src;
  const float* g = s[1].src;
  const float* b = s[2].src;
  const float* a = s[3].src;
  const std::size_t sr = s[0].stride, sg = s[1].stride, sb = s[2].stride, sa = s[3].stride;
  for (std::size_t x = 0; x < width; ++x) {
    float* d = out + 4 * x;
    d[0] = r[x * sr];
    d[1] = g[x * sg];
    d[2] = b[x * sb];
    d[3] = a[x * sa];
  }
}

}  // namespace olv::lookup_detail
