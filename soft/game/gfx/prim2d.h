// 2D primitives: the per-screen vertex buffer, the three 2D layers and the overlay-model queue.
#pragma once

int prim2d_create_buffers();   // 1 ok, 0 failed (current screen)
void prim2d_release_buffers();
void prim2d_flush_layer(int layer);  // layer 0, 1 or 2
void prim2d_draw_model_queue();
void prim2d_clear_model_queue();
