// Placeholder: delete this file when cook_grayscale_conversion is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_grayscale_conversion(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
