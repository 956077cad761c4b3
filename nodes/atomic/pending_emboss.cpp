// Placeholder: delete this file when cook_emboss is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_emboss(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
