// Placeholder: delete this file when cook_warp is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_warp(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
