/*
 * Blends a foreground over a background row by row. blend_images brings the inputs to one size,
 * reduces their channel counts to a Layout and gets a single kernel from pick_row, which it then
 * runs on each output row. pick_row turns the run-time mode into a template argument through a
 * table, and row_for settles layout and vector width, so these choices are made once per call, not
 * per pixel.
 */
#include "nodes/atomic/blend.hpp"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "nodes/atomic/blend_kernels.hpp"

namespace olv {
namespace {

using RowFn = void (*)(const float*, const float*, const float*, float*, std::size_t, float);

// Channel layouts of the inputs and the output.
enum class Layout { Grey, Color44, Color44Alpha, Color41, Color41Alpha, Color14 };

// Entry points of the kernels: four lanes for any x86-64, eight lanes for
// processors with AVX2.
template <int Mode, int F, int B, bool A>
void color4(const float* fg, const float* bg, const float* m, float* out, std::size_t n, float op) {
  blend_detail::blend_row_color<Mode, F, B, A, lanes::v4f>(fg, bg, m, out, n, op);
}
template <int Mode>
void grey4(const float* fg, const float* bg, const float* m, float* out, std::size_t n, float op) {
  blend_detail::blend_row_grey<Mode, lanes::v4f>(fg, bg, m, out, n, op);
}
#if defined(__x86_64__)
template <int Mode, int F, int B, bool A>
[[gnu::target("avx2")]] void color8(const float* fg, const float* bg, const float* m, float* out,
                                     std::size_t n, float op) {
  blend_detail::blend_row_color<Mode, F, B, A, lanes::v8f>(fg, bg, m, out, n, op);
}
template <int Mode>
[[gnu::target("avx2")]] void grey8(const float* fg, const float* bg, const float* m, float* out,
                                    std::size_t n, float op) {
  blend_detail::blend_row_grey<Mode, lanes::v8f>(fg, bg, m, out, n, op);
}
#endif

template <int Mode>
RowFn row_for(Layout layout, bool wide) {
#if defined(__x86_64__)
  // An eight-lane pointer may be handed out only when wide is true: calling it on a processor
  // without AVX2 would hit an illegal instruction.
  if (wide) {
    switch (layout) {
      case Layout::Grey: return &grey8<Mode>;
      case Layout::Color44: return &color8<Mode, 4, 4, false>;
      case Layout::Color44Alpha: return &color8<Mode, 4, 4, true>;
      case Layout::Color41: return &color8<Mode, 4, 1, false>;
      case Layout::Color41Alpha: return &color8<Mode, 4, 1, true>;
      case Layout::Color14: return &color8<Mode, 1, 4, false>;
    }
  }
#else
  (void)wide;
#endif
  switch (layout) {
    case Layout::Grey: return &grey4<Mode>;
    case Layout::Color44: return &color4<Mode, 4, 4, false>;
    case Layout::Color44Alpha: return &color4<Mode, 4, 4, true>;
    case Layout::Color41: return &color4<Mode, 4, 1, false>;
    case Layout::Color41Alpha: return &color4<Mode, 4, 1, true>;
    case Layout::Color14: return &color4<Mode, 1, 4, false>;
  }
  return &grey4<Mode>;
}

template <std::size_t... Modes>
RowFn pick_row(int mode, Layout layout, bool wide, std::index_sequence<Modes...>) {
  // Entry i is row_for instantiated for mode i. The lookup has no bounds check, so mode must lie
  // in 0..sizeof...(Modes) - 1.
  static constexpr std::array<RowFn (*)(Layout, bool), sizeof...(Modes)> table = {&row_for<int(Modes)>...};
  return table[static_cast<std::size_t>(mode)](layout, wide);
}

}  // namespace

Image blend_images(const std::optional<Image>& foreground, const std::optional<Image>& background,
                   const std::optional<Image>& mask, const BlendParams& params,
                   std::uint32_t width, std::uint32_t height, bool tiling) {
  const std::uint32_t w = clamp_image_side(width), h = clamp_image_side(height);
  const bool fg_color = foreground && foreground->color();
  const bool bg_color = background && background->color();
  // A missing foreground has alpha 0, so over a colour background with use_alpha the weight is 0
  // and the colour channels keep their values. Mode 0 at opacity 1 without a mask still takes the
  // alpha to 0.
  const Image fg = foreground ? resample_image(*foreground, w, h, tiling)
                              : new_filled_image(w, h, bg_color, {0.f, 0.f, 0.f, 0.f});
  const Image bg = background ? resample_image(*background, w, h, tiling)
                              : new_filled_image(w, h, fg_color, {0.f, 0.f, 0.f, 1.f});
  std::optional<Image> m;
  // One row of w ones serves every y when there is no mask, as the kernels read one mask value per
  // pixel.
  std::vector<float> ones;
  if (mask) m = resample_image(*mask, w, h, tiling).to_grayscale();
  else ones.assign(w, 1.0f);

  const bool out_color = fg.color() || bg.color();
  // A grey foreground is read with alpha 1, so weighting by it would change nothing; Color14
  // therefore needs no alpha variant.
  const bool alpha = params.use_alpha && fg.color();
  Layout layout = Layout::Grey;
  if (out_color) {
    if (!fg.color()) layout = Layout::Color14;
    else if (bg.color()) layout = alpha ? Layout::Color44Alpha : Layout::Color44;
    else layout = alpha ? Layout::Color41Alpha : Layout::Color41;
  }
  // A number outside 0..15, such as 20 or -1, becomes 16, the last entry of the 17-mode table
  // built below. The sequence length and kCopyKeepAlpha must change together.
  const int mode = params.mode >= 0 && params.mode <= 15 ? params.mode : blend_detail::kCopyKeepAlpha;
  const RowFn row = pick_row(mode, layout, lanes::wide_lanes(), std::make_index_sequence<17>{});
  const float opacity = params.opacity;
  return Image::from_row_fn(w, h, out_color, [&](std::uint32_t y, std::span<float> out) {
    row(fg.row(y), bg.row(y), m ? m->row(y) : ones.data(), out.data(), w, opacity);
  });
}

}  // namespace olv
