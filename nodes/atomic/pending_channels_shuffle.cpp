// Placeholder: delete this file when cook_channels_shuffle is defined elsewhere.
#include "nodes/atomic/cooks.hpp"

namespace olv {
CookResult cook_channels_shuffle(const CookContext& context) { return cook_not_built(context); }
}  // namespace olv
