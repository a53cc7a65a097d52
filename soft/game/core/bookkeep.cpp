// Bookkeeping (minimal until the bookkeeping lands).
#include "core/bookkeep.h"

void bookkeep_init() {}
void bookkeep_update() {}
