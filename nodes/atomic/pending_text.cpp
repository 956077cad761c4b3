// Placeholder: delete this file when cook_text is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_text(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
