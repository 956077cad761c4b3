// Placeholder: delete this file when cook_svg is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_svg(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
