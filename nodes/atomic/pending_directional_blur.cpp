// Placeholder: delete this file when cook_directional_blur is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_directional_blur(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
