/*
 * Turns grey values into gradient colours and builds colour images from chosen channels, a row at
 * a time. The fixed gradient map takes two steps: gradient_samples reads 513 points of a gradient,
 * then gradient_map_image lays them out as a table that the row kernels index. The dynamic
 * gradient is read from an image instead and interpolated at each pixel. The shuffle settles the
 * source of its four output channels once per image, so its row kernel has only pointers and
 * strides to follow.
 */
#include "nodes/atomic/lookup.hpp"

#include <optional>
#include <span>

#include "core/numeric.hpp"
#include "image/sampling.hpp"
#include "nodes/atomic/lookup_kernels.hpp"

namespace olv {

GradientSamples gradient_samples(const Gradient& gradient) {
  GradientSamples s;
  // With 513 samples the last one falls at 512 / 512, exactly 1, so both ends of the gradient are
  // in the table.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = gradient.sample(static_cast<float>(i) / 512.0f);
  return s;
}

Image gradient_map_image(const Image& grey, const GradientSamples& samples, bool color) {
  using namespace lookup_detail;
  GradientTable table;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) table.rgba[4 * i + c] = samples[i][c];
    // Luma is worked out once per sample here, so a grey result costs one table read per pixel.
    table.luma[i] = luma(samples[i]);
  }
  const std::uint32_t w = grey.width();
  if (color) {
    return Image::from_row_fn(w, grey.height(), true, [&](std::uint32_t y, std::span<float> out) {
      gradient_row_color(grey.row(y), out.data(), w, table);
    });
  }
  return Image::from_row_fn(w, grey.height(), false, [&](std::uint32_t y, std::span<float> out) {
    gradient_row_grey(grey.row(y), out.data(), w, table);
  });
}

Image default_gradient_strip() {
  return Image::from_row_fn(256, 1, false, [](std::uint32_t, std::span<float> out) {
    // Values sit at pixel centres: the first is 0.5 / 256, the last 255.5 / 256, so neither 0 nor
    // 1 occurs.
    for (std::size_t x = 0; x < out.size(); ++x) out[x] = (static_cast<float>(x) + 0.5f) / 256.0f;
  });
}

namespace {
// Both flags are compile-time, which keeps the choice of axis and channel count out of the pixel
// loop. Color must equal gradient.color(), as gradient_dynamic_image ensures.
template <bool Vertical, bool Color>
Image gradient_dynamic_rows(const Image& grey, const Image& gradient, float position) {
  const std::uint32_t w = grey.width();
  return Image::from_row_fn(w, grey.height(), Color, [&](std::uint32_t y, std::span<float> out) {
    const float* in = grey.row(y);
    float* d = out.data();
    for (std::uint32_t x = 0; x < w; ++x) {
      const float v = fclamp_num(in[x], 0.0f, 1.0f);
      // The sample is written straight into the output pixel.
      float* px = d + (Color ? 4 * std::size_t{x} : x);
      if constexpr (Vertical) detail::read_bilinear<Color ? 4 : 1>(gradient, position, v, false, px);
      else detail::read_bilinear<Color ? 4 : 1>(gradient, v, position, false, px);
    }
  });
}
}  // namespace

Image gradient_dynamic_image(const Image& grey, const Image& gradient, float position,
                             bool vertical) {
  if (vertical) {
    return gradient.color() ? gradient_dynamic_rows<true, true>(grey, gradient, position)
                            : gradient_dynamic_rows<true, false>(grey, gradient, position);
  }
  return gradient.color() ? gradient_dynamic_rows<false, true>(grey, gradient, position)
                          : gradient_dynamic_rows<false, false>(grey, gradient, position);
}

Image channels_shuffle_image(const Image* input1, const Image* input2,
                             const std::array<std::int32_t, 4>& sources, std::uint32_t width,
                             std::uint32_t height) {
  using lookup_detail::ChannelSource;
  // Static, so their addresses can stand in for a row; read with stride 0 they give the same value
  // at each x.
  static const float kZero = 0.0f, kOne = 1.0f;
  const std::uint32_t w = clamp_image_side(width), h = clamp_image_side(height);
  // The rows are read in place: an input of another size is brought to the
  // output size first (the cook's inputs already have it and stay shared).
  std::optional<Image> sized1, sized2;
  // The optional owns the resized image until the function returns, and the pointer is moved onto
  // it. A null input stays null and is handled below.
  if (input1 != nullptr) input1 = &sized1.emplace(resample_image(*input1, w, h, false));
  if (input2 != nullptr) input2 = &sized2.emplace(resample_image(*input2, w, h, false));
  // Per output channel: which image (or none) and which channel of it.
  struct Pick {
    const Image* image;
    std::size_t channel;
    const float* constant;
  };
  std::array<Pick, 4> picks;
  for (std::size_t c = 0; c < 4; ++c) {
    const std::int32_t s = sources[c];
    // Source 6, for example, gives input 2 and channel 6 % 4 = 2, its blue.
    if (s >= 0 && s <= 7) {
      const Image* im = s < 4 ? input1 : input2;
      const auto ch = static_cast<std::size_t>(s % 4);
      if (im == nullptr) picks[c] = {nullptr, 0, ch == 3 ? &kOne : &kZero};
      else if (!im->color() && ch == 3) picks[c] = {nullptr, 0, &kOne};
      else picks[c] = {im, im->color() ? ch : 0, nullptr};
    } else {
      picks[c] = {nullptr, 0, s == 9 ? &kOne : &kZero};
    }
  }
  return Image::from_row_fn(w, h, true, [&](std::uint32_t y, std::span<float> out) {
    std::array<ChannelSource, 4> src;
    for (std::size_t c = 0; c < 4; ++c) {
      const Pick& p = picks[c];
      if (p.image == nullptr) src[c] = {p.constant, 0};
      else src[c] = {p.image->row(y) + p.channel, p.image->channels()};
    }
    lookup_detail::shuffle_row(src, out.data(), w);
  });
}

}  // namespace olv
