// Placeholder: delete this file when cook_normal is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_normal(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
