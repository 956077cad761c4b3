// Placeholder: delete this file when cook_blend is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_blend(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
