// Hosts without SSE: the vector set is the plain set.
#include "gfx/math_local.h"

namespace math_local {
void fill_vector_set(math_dispatch *) {}
}  // namespace math_local
