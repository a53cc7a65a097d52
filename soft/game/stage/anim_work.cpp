// Clearing of the animation work areas.
#include "stage/anim_work.h"

#include "gfx/matrix_stack.h"

void obj_reset_anim_work() { mtx_stack4_reset(); }
