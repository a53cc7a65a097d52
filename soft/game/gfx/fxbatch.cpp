// Effect polygon batcher (the batches come with the effects work).
#include "gfx/fxbatch.h"

int fxbatch_init_screen() { return 1; }
void fxbatch_release_screen() {}
void fxbatch_reset() {}
void fxbatch_flush() {}
