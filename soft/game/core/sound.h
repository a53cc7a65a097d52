// The game's sound interface over the sound library.
#pragma once
struct task_node;

#include <cstdint>
int32_t task_sound_step(task_node *node);  // the SOUND task
