// Placeholder: delete this file when cook_fx_map is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_fx_map(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
