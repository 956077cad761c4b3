#pragma once
// One parameter row of the node property sections: a value cell on the
// left and the binding control on the right.
//
// Reserved for the binding cell: 32 points, 26 more while driven, 26 more
// for a base parameter; the value cell takes the rest of the row but never
// less than 40 points. The value cell shows the parameter's label as stored
// (accent colour while driven, text colour otherwise) for a base parameter
// or a driven one, else the host's editor.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "gui/property/parameter_control/parameter_control.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"

namespace olv::gui {

inline constexpr float kBindingActionsWidth = 32.f;
inline constexpr float kBindingButtonWidth = 26.f;
inline constexpr float kMinValueCellWidth = 40.f;

// A borrowed callable that draws the host's editor into the value cell.
class HostEditor {
 public:
  HostEditor() = default;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, HostEditor>)
  HostEditor(F& f) : object_(&f), call_([](void* o, vrell::tk::Ui& ui) { (*static_cast<F*>(o))(ui); }) {}
  explicit operator bool() const { return call_ != nullptr; }
  void operator()(vrell::tk::Ui& ui) const {
    if (call_) call_(object_, ui);
  }

 private:
  void* object_ = nullptr;
  void (*call_)(void*, vrell::tk::Ui&) = nullptr;
};

struct ParameterRowContext {
  ParameterBindingContext binding;
  vrell::tk::Color32 plain_colour;
  vrell::tk::Color32 driven_colour;
};

// The binding cell's reserved width and the value cell's width in a row
// `available` points wide.
float binding_cell_width(std::uint8_t driven, std::uint8_t base_kind);
float value_cell_width(float available, std::uint8_t driven, std::uint8_t base_kind);

// Draws the row in the left-to-right area the host opened. A base
// parameter's host passes no editor.
void parameter_row(vrell::tk::Ui& ui, const ParameterRowContext& context, HostEditor host_editor);

}  // namespace olv::gui
