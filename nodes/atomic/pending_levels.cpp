// Placeholder: delete this file when cook_levels is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_levels(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
