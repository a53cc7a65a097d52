// The effect polygon batcher: per-screen buffers, reset after every frame.
#pragma once

int fxbatch_init_screen();  // 1 ok
void fxbatch_release_screen();
void fxbatch_reset();
void fxbatch_flush();  // draws what is batched on the current screen; empties nothing
