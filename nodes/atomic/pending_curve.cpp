// Placeholder: delete this file when cook_curve is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_curve(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
