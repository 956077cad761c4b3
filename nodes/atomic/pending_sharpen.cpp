// Placeholder: delete this file when cook_sharpen is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_sharpen(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
