#pragma once
// The graphical editor above the parameter rows of a "levels" node: the
// histogram of the image feeding its "input" port, the transfer curve of
// its settings, a black-to-white ramp and five triangular handles ("Level
// in low", "Level in mid", "Level in high", "Level out low", "Level out
// high") that set in_low, in_mid, in_high, out_low and out_high by
// dragging. Each drag step that moves a value by more than 1e-5 runs
// "graph.node.param" {"id", "param", "value"} at once. Handles of a
// parameter with a binding or a function only show their hover text.
//
// Drag rules: in low stops at max(in_low, in_high) − 0.004 (and 0); in
// high at min(in_low, in_high) + 0.004 (and 1); in mid is stored relative
// to the input range, clamped to 0.01..0.99 (0.5 while the ends are
// equal); the outputs take the pointer's value.
//
// Without an image on the input the histogram area reads "Connect an input
// to see its histogram". Histograms are kept (the latest 8) in the
// toolkit's memory under the source's cook record key and output index, so
// an image is binned once per cook.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/graph.hpp"
#include "gui/shell/app_shell.hpp"
#include "image/image.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

struct LevelsValues {
  float in_low = 0.f;
  float in_mid = 0.5f;
  float in_high = 1.f;
  float out_low = 0.f;
  float out_high = 1.f;
  bool operator==(const LevelsValues&) const = default;
};

// The five values from the node's parameters; a missing, unsupported or
// non-finite entry gives the default. float..float4 and color give their
// first component, int the integer, bool 1 or 0, enum its index.
LevelsValues read_levels(const Node& node);

struct Histogram {
  std::uint32_t channels = 1;  // 1 greyscale, 3 colour (alpha is not counted)
  std::array<std::array<std::uint32_t, 256>, 3> bins{};
  bool operator==(const Histogram&) const = default;
};

// The bin of one value: round(clamp(v, 0, 1) × 255), halves away from zero;
// not-finite values count in bin 0.
std::uint32_t level_bin(float value) noexcept;

// Counts every pixel (saturating at the largest 32-bit count) on the
// parallel loops; the counts do not depend on the number of threads.
Histogram compute_histogram(const Image& image);

// The transfer curve at x in 0..1 (non-finite results give 0).
float levels_transfer(const LevelsValues& levels, float x) noexcept;

// The handles' names, in processing order: in low, in high, out low, out
// high, in mid.
inline constexpr std::array<std::string_view, 5> kLevelHandleNames{"Level in low", "Level in high", "Level out low",
                                                                   "Level out high", "Level in mid"};

void levels_editor(AppShell& app, vrell::tk::Ui& ui, const Node& node);

}  // namespace olv::gui
