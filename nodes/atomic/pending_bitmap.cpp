// Placeholder: delete this file when cook_bitmap is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_bitmap(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
