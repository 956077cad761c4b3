#pragma once
// The two-column form in the middle of the Expose Parameter dialog: a label
// in the first column, its editor in the second, 16 points between the
// columns and 10 between the rows. The grid's id is the surrounding region's
// id with a fixed salt, the same in every frame, so the column widths
// measured in one frame place the cells of the next: editors do not jump
// sideways when a row's content changes. The rows themselves (and their
// `end_row`) belong to `rows`, which is called with the grid's region.
#include <string_view>
#include <utility>

#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

inline constexpr std::string_view kExposeFormGridSalt = "expose-parameter-form";
inline constexpr vrell::tk::Vec2 kExposeFormGridSpacing{16.f, 10.f};

template <class Rows>
void expose_parameter_form_grid(vrell::tk::Ui& ui, Rows&& rows) {
  vrell::tk::Grid(kExposeFormGridSalt)
      .num_columns(2)
      .spacing(kExposeFormGridSpacing)
      .show(ui, [&](vrell::tk::Ui& grid) { std::forward<Rows>(rows)(grid); });
}

}  // namespace olv::gui
