// Placeholder: delete this file when cook_processor is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_processor(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
