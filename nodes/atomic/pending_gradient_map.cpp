// Placeholder: delete this file when cook_gradient_map is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_gradient_map(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
