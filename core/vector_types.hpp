#pragma once
// Small fixed-size vectors shared by the document model and the layers above.
// Plain arrays: trivially copyable, compared component by component (floats
// by IEEE equality, so a NaN component never equals itself).
#include <array>
#include <cstdint>

namespace olv {

using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;
using Int2 = std::array<std::int32_t, 2>;
using Int3 = std::array<std::int32_t, 3>;
using Int4 = std::array<std::int32_t, 4>;

}  // namespace olv
