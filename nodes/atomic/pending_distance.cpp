// Placeholder: delete this file when cook_distance is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_distance(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
