// Placeholder: delete this file when cook_transformation is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_transformation(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
