// Placeholder: delete this file when cook_hsl is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_hsl(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
