// 2D primitives (the batches and the overlay queue come with their own work).
#include "gfx/prim2d.h"

int prim2d_create_buffers() { return 1; }
void prim2d_release_buffers() {}
void prim2d_flush_layer(int) {}
void prim2d_draw_model_queue() {}
void prim2d_clear_model_queue() {}
